#include "magma/cache/ImportCache.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "filedriver/FileOp.h"
#include "import/ProgressCallback.h"
#include "magma/cache/CacheLines.h"
#include "magma/cache/PlotCutter.h"
#include "magma/cache/PlotOrderedFile.h"
#include "magma/model/MpvText.h"
#include "meatparser/CsvHandler.h"
#include "zarn/Logger.h"
#include "zarn/WorkerPool.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace magma {

using filedriver::FileDriver;
using namespace magma::cache_lines;

namespace {

constexpr char16_t indexName[] = u"index.num";
constexpr char16_t shapeName[] = u"shape.txt";
constexpr char16_t textsName[] = u"texts.txt";
// What the splitter and the fill pass need of every object added, while the
// objects are added and split: "shape.points", and when that grows beyond
// its size limit, "shape.points2", "shape.points3", ...
constexpr char16_t pointsName[] = u"shape.points";
// The text files in plot order while the sort writes them.
constexpr char16_t sortedShapeName[] = u"shape.sorted";
constexpr char16_t sortedTextsName[] = u"texts.sorted";
// The index as it stood before the sort, and the records' new attribute
// offsets, while the sort runs.
constexpr char16_t unsortedIndexName[] = u"index.unsorted";
constexpr char16_t textOffsetsName[] = u"texts.offsets";
// The staging files of the sort's writers (PlotOrderedFile.h), while it runs.
constexpr char16_t stagedIndexName[] = u"index.staged";
constexpr char16_t stagedOffsetsName[] = u"offsets.staged";
constexpr char16_t stagedShapeName[] = u"shape.staged";
constexpr char16_t stagedTextsName[] = u"texts.staged";

// Records moved through memory at a time when the index is read or rewritten.
constexpr int32_t blockRecords = 4096;
// Bytes of new records or lines collected before they are written.
constexpr size_t appendFlushBytes = 1 << 16;

std::atomic<int> cachesMade{0};

bool isKnownKind(int32_t kind)
{
    return kind == KindIcon || kind == KindLine || kind == KindArea || kind == KindLink
        || kind == KindText || kind == KindMark;
}

// Points an object contributes to the sample, and its weight.
int32_t samplePointCount(const MpvView<int32_t>& object)
{
    return object.base.hasVertices() ? object.usableVertices() : 1;
}

// The step messages reach the receiver through messageV: the cache sits below
// the import library and does not link its helpers.
void stepMessage(import::ProgressCallback* progress, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    progress->messageV(import::MessageKind::Step, false, format, args);
    va_end(args);
}

}  // namespace

ImportCache::ImportCache(import::ProgressCallback* progress, uint16_t importSheet)
    : progress(progress), shapeBlock(LineAtReader::blockSize), textBlock(LineAtReader::blockSize)
{
    identity.sheet = importSheet;
    identity.category = ImportCategory;
    identity.flags = FlagLinked;
    try {
        int n = ++cachesMade;
        std::u16string name = n == 1 ? u"zarn/" : u"zarn" + zarn::toWide(std::to_string(n)) + u"/";
        workFolder = filedriver::appFolder(filedriver::TemporaryFolder) + name;
        if (!filedriver::makeDirectories(workFolder))
            ZARN_THROW("can't create folder '%ls'", workFolder.c_str());
        index.open(workFolder + indexName, filedriver::OpenReadWriteCreate);
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        index.close();
    }
}

ImportCache::~ImportCache()
{
    try {
        removeFiles();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    } catch (...) {
        ZARN_LOG_CAUGHT(zarn::caughtAny, "");
    }
}

void ImportCache::removeFiles()
{
    shapeLines.reset();
    textLines.reset();
    index.close();
    shape.close();
    texts.close();
    if (workFolder.empty())
        return;
    filedriver::removePath(workFolder + indexName);
    filedriver::removePath(workFolder + shapeName);
    filedriver::removePath(workFolder + textsName);
    removePointFiles();
    for (const char16_t* name : {sortedShapeName, sortedTextsName, unsortedIndexName, textOffsetsName,
                                 stagedIndexName, stagedOffsetsName, stagedShapeName, stagedTextsName})
        if (filedriver::exists(workFolder + name, false))
            filedriver::removePath(workFolder + name);
    filedriver::removePath(workFolder);
}

void ImportCache::openFile(FileDriver& file, uint32_t& openMode, const char16_t* name, uint32_t mode)
{
    if (file.isOpen() && openMode == mode)
        return;
    file.close();
    openMode = 0;
    file.open(workFolder + name, mode);
    openMode = mode;
}

void ImportCache::step(const char* message, int32_t total)
{
    if (!progress)
        return;
    stepMessage(progress, "%s", message);
    progress->start(total);
}

// --- Adding ---------------------------------------------------------------

bool ImportCache::add(const MpvView<int32_t>& object, const std::vector<std::u16string>& values)
{
    if (!index.isOpen() || currentState > StateAdding || !isKnownKind(object.base.kind))
        return false;
    if (records == 0 && kindOfFirst == 0)
        kindOfFirst = object.base.kind;
    if (shapeMode != filedriver::OpenWriteCreateBuffered) {
        openFile(shape, shapeMode, shapeName, filedriver::OpenWriteCreateBuffered);
        openFile(texts, textsMode, textsName, filedriver::OpenWriteCreateBuffered);
        removePointFiles();
        pointFiles = 1;
        pointsBytes = 0;
        points.open(pointFileName(0), filedriver::OpenWriteCreate);
        shapeSize = 0;
        textsSize = 0;
    }

    const uint32_t shapeOffset = shapeSize;
    const uint32_t textOffset = values.empty() ? IndexRecord::noAttributes : textsSize;
    lineScratch.clear();
    appendObjectLine(lineScratch, object);
    lineScratch.push_back('\n');
    // Every value as a quoted CSV field followed by a comma; the last comma
    // becomes the line feed.
    rowScratch.clear();
    for (const std::u16string& value : values) {
        appendCsvField(rowScratch, value);
        rowScratch.push_back(',');
    }
    if (!rowScratch.empty())
        rowScratch.back() = '\n';
    const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
    if (uint64_t(shapeSize) + lineScratch.size() > limit || uint64_t(textsSize) + rowScratch.size() > limit)
        ZARN_THROW("the import cache files in '%ls' would exceed 2 GiB", workFolder.c_str());
    if (shape.write(lineScratch.data(), uint32_t(lineScratch.size())) != lineScratch.size()
        || (!rowScratch.empty()
            && texts.write(rowScratch.data(), uint32_t(rowScratch.size())) != rowScratch.size()))
        ZARN_THROW("can't write to the import cache files in '%ls'", workFolder.c_str());
    shapeSize += uint32_t(lineScratch.size());
    textsSize += uint32_t(rowScratch.size());

    // The record is stored once its lines are written, so that a failed
    // write leaves no record without its line.
    IndexRecord record;
    record.style = object.base.style;
    record.shapeOffset = shapeOffset;
    record.textOffset = textOffset;
    size_t at = pendingIndex.size();
    pendingIndex.resize(at + IndexRecord::size);
    record.store(pendingIndex.data() + at);
    ++records;
    if (pendingIndex.size() >= appendFlushBytes)
        flushPendingIndex();
    notePoints(object, std::string_view(lineScratch).substr(0, lineScratch.size() - 1),
               uint32_t(lineScratch.size()));
    total.join(bounds(object));
    totalWeight += uint64_t(samplePointCount(object));
    currentState = StateAdding;
    return true;
}

// Notes in "shape.points" the kind and the points of the object as the
// object's line reads back (scanPoints, or fromText when that does not read
// it), and the bytes of its line: the sample and the fill pass take them from
// there instead of reading "shape.txt". Icons, lines and areas, whose lines
// appendObjectLine writes itself, are taken from the object directly.
// Record: kind (int32; 0 when the line does not read back), the line's bytes
// with its line feed (uint32), the point count (uint32), the points (x and y,
// int32 each); in the machine's byte order, as only this run reads it.
void ImportCache::notePoints(const MpvView<int32_t>& object, std::string_view line, uint32_t lineBytes)
{
    const MpvBase<int32_t>& b = object.base;
    int32_t kind = b.kind;
    std::vector<TmPoint<int32_t>>& list = pointScratch;
    list.clear();
    if (kind == KindIcon) {
        list.push_back(TmPoint<int32_t>{b.icon.x, b.icon.y});
    } else if (kind == KindLine || kind == KindArea) {
        for (int32_t i = 0; i < b.vertexCount(); ++i)
            list.push_back(i < object.pointCount && object.points ? object.points[i] : TmPoint<int32_t>::none());
    } else if (!scanPoints(line, kind, list)) {
        decodeUtf8(line, textScratch);
        MpvObject<int32_t> full;
        if (fromText(textScratch, 0, full)) {
            MpvView<int32_t> view = full.view();
            kind = view.base.kind;
            if (view.base.hasVertices())
                list.assign(view.points, view.points + view.usableVertices());
            else
                list.assign(1, view.base.point());
        } else {
            kind = 0;
            list.clear();
        }
    }
    // The notes gather in a buffer of a fixed size, written whenever the
    // next piece would not fit.
    if (pendingPoints.capacity() < appendFlushBytes)
        pendingPoints.reserve(appendFlushBytes);
    auto put = [&](const void* data, size_t bytes) {
        if (pendingPoints.size() + bytes > appendFlushBytes)
            flushPendingPoints();
        const uint8_t* from = static_cast<const uint8_t*>(data);
        pendingPoints.insert(pendingPoints.end(), from, from + bytes);
    };
    const uint32_t head[3] = {uint32_t(kind), lineBytes, uint32_t(list.size())};
    put(head, sizeof head);
    for (const TmPoint<int32_t>& p : list) {
        const int32_t xy[2] = {p.x, p.y};
        put(xy, sizeof xy);
    }
}

void ImportCache::flushPendingPoints()
{
    if (pendingPoints.empty())
        return;
    if (pointsBytes > 0 && pointsBytes + pendingPoints.size() > pointFileBytes) {
        if (!points.close())
            ZARN_THROW("can't write to the import cache file '%ls'", pointsName);
        points.open(pointFileName(pointFiles++), filedriver::OpenWriteCreate);
        pointsBytes = 0;
    }
    pointsBytes += pendingPoints.size();
    if (points.write(pendingPoints.data(), uint32_t(pendingPoints.size())) != pendingPoints.size())
        ZARN_THROW("can't write to the import cache file '%ls'", pointsName);
    pendingPoints.clear();
}

std::u16string ImportCache::pointFileName(int32_t k) const
{
    return workFolder + pointsName + (k == 0 ? std::u16string() : zarn::toWide(std::to_string(k + 1)));
}

void ImportCache::removePointFiles()
{
    points.close();
    for (int32_t k = 0; k < pointFiles; ++k)
        if (filedriver::exists(pointFileName(k), false))
            filedriver::removePath(pointFileName(k));
    pointFiles = 0;
}

// The records of the "shape.points" files, in the order of the objects added.
class ImportCache::PointNotes {
public:
    // Reads through the caller's block.
    PointNotes(ImportCache& cache, std::vector<char>& block) : cache(cache), block(block)
    {
        cache.points.close();
    }
    ~PointNotes() { cache.points.close(); }

    // The next object's kind (0 when its line does not read back), the bytes
    // of its line and its points; false when the files end before it.
    bool next(int32_t& kind, uint32_t& lineBytes, std::vector<TmPoint<int32_t>>& list)
    {
        uint32_t head[3];
        if (!take(head, sizeof head))
            return false;
        kind = int32_t(head[0]);
        lineBytes = head[1];
        list.resize(head[2]);
        for (TmPoint<int32_t>& p : list) {
            uint8_t raw[8];
            if (!take(raw, 8))
                return false;
            std::memcpy(&p.x, raw, 4);
            std::memcpy(&p.y, raw + 4, 4);
        }
        return true;
    }

private:
    bool take(void* to, size_t bytes)
    {
        uint8_t* out = static_cast<uint8_t*>(to);
        while (bytes > 0) {
            if (begin == end && !fill())
                return false;
            size_t n = std::min(bytes, end - begin);
            std::memcpy(out, block.data() + begin, n);
            begin += n;
            out += n;
            bytes -= n;
        }
        return true;
    }

    bool fill()
    {
        begin = end = 0;
        for (;;) {
            if (!cache.points.isOpen()) {
                if (file >= cache.pointFiles)
                    return false;
                cache.points.open(cache.pointFileName(file++), filedriver::OpenRead);
            }
            end = cache.points.read(block.data(), uint32_t(block.size()));
            if (end > 0)
                return true;
            cache.points.close();
        }
    }

    ImportCache& cache;
    std::vector<char>& block;
    size_t begin = 0, end = 0;
    int32_t file = 0;  // the next file to open
};

void ImportCache::flushPendingIndex()
{
    if (pendingIndex.empty())
        return;
    // The pending records are the last ones counted.
    int64_t slot = int64_t(records) - int64_t(pendingIndex.size() / IndexRecord::size);
    writeIndexBlock(slot, pendingIndex.data(), pendingIndex.size());
    pendingIndex.clear();
}

void ImportCache::writeIndexBlock(int64_t slot, const uint8_t* data, size_t bytes)
{
    int64_t position = slot * IndexRecord::size;
    if (position + int64_t(bytes) > std::numeric_limits<int32_t>::max())
        ZARN_THROW("the import cache file '%ls' would exceed 2 GiB", indexName);
    if (index.seek(int32_t(position), filedriver::FromBegin) != int32_t(position)
        || index.write(data, uint32_t(bytes)) != bytes)
        ZARN_THROW("can't write to the import cache file '%ls'", indexName);
}

void ImportCache::readIndexBlock(int64_t slot, uint8_t* data, size_t bytes)
{
    int64_t position = slot * IndexRecord::size;
    if (index.seek(int32_t(position), filedriver::FromBegin) != int32_t(position))
        ZARN_THROW("can't read the import cache file '%ls'", indexName);
    size_t done = 0;
    while (done < bytes) {
        uint32_t got = index.read(data + done, uint32_t(bytes - done));
        if (got == 0)
            ZARN_THROW("can't read the import cache file '%ls'", indexName);
        done += got;
    }
}

// --- Splitting --------------------------------------------------------------

void ImportCache::split()
{
    if (currentState == StateReading || currentState == StateAtEnd)
        return;  // already split
    if (index.isOpen())
        flushPendingIndex();
    if (points.isOpen()) {
        flushPendingPoints();
        if (!points.close())
            ZARN_THROW("can't write to the import cache file '%ls'", pointsName);
    }
    std::vector<uint8_t>().swap(pendingPoints);
    bool shapeWritten = !shape.isOpen() || shape.close();
    bool textsWritten = !texts.isOpen() || texts.close();
    if (!shapeWritten || !textsWritten)
        ZARN_THROW("can't write the import cache files in '%ls'", workFolder.c_str());
    shapeMode = 0;
    textsMode = 0;

    int levels = kindOfFirst == 0 ? 1 : std::min(plotLevels(kindOfFirst, totalWeight), maxLevels);
    plots.clear();
    stackVotes.clear();
    addedRecords = records;
    addedShapeSize = shapeSize;
    shapeBytesOf.clear();
    textBytesOf.clear();
    if (levels == 1 || !index.isOpen()) {
        tree.setSingle(total);
        if (records > 0)
            plots[0] = records;
    } else {
        std::vector<PlotElement> points;
        step("put map objects to splitter... ", records);
        sample(points);
        if (progress)
            stepMessage(progress, "%s", "split map objects to plots... ");
        tree.build(points, levels, &total, progress, workerThreads);
        std::vector<PlotElement>().swap(points);
        shapeBytesOf.assign(size_t(tree.nodeCount()), 0);
        textBytesOf.assign(size_t(tree.nodeCount()), 0);
        plotCounts.assign(size_t(tree.nodeCount()), 0);
        stackVotes.assign(size_t(tree.nodeCount()), StackVote());
        fillPlots();
        for (size_t plot = 0; plot < plotCounts.size(); ++plot)
            if (plotCounts[plot] > 0)
                plots.emplace_hint(plots.end(), uint16_t(plot), plotCounts[plot]);
        std::vector<int32_t>().swap(plotCounts);
    }
    removePointFiles();
    // Counts become the slots where the plots start, in ascending plot order.
    int32_t start = 0;
    for (auto& [plot, count] : plots) {
        int32_t n = count;
        count = start;
        start += n;
    }
    if (index.isOpen())
        sortPlots();
    std::vector<uint64_t>().swap(shapeBytesOf);
    std::vector<uint64_t>().swap(textBytesOf);
    std::vector<StackVote>().swap(stackVotes);
    currentState = StateAtEnd;
}

// Every point of icons, texts and marks and every vertex of lines, areas and
// links is a candidate, numbered 1, 2, ... over the whole run. Candidate d is
// taken when round(taken * weight / sampleSize) is below d, which spreads the
// sample evenly over the data.
void ImportCache::sample(std::vector<PlotElement>& points)
{
    uint64_t sampleSize = std::min<uint64_t>(totalWeight, maxSampleSize);
    points.clear();
    points.reserve(size_t(sampleSize));
    if (sampleSize == 0)
        return;
    PointNotes notes(*this, textBlock);
    uint64_t candidate = 0;
    uint64_t taken = 0;
    auto offer = [&](TmPoint<int32_t> p) {
        ++candidate;
        uint64_t due = (2 * taken * totalWeight + sampleSize) / (2 * sampleSize);
        if (due < candidate && points.size() < sampleSize) {
            points.push_back(PlotElement{p.x, p.y, 0});
            ++taken;
        }
    };
    uint32_t lineBytes = 0;
    int32_t kind = 0;
    std::vector<TmPoint<int32_t>>& vertices = pointScratch;
    for (int32_t i = 0; i < records; ++i) {
        if (!notes.next(kind, lineBytes, vertices))
            ZARN_THROW("the import cache file '%ls' ends before object %d", pointsName, i);
        if (kind == 0)
            ZARN_THROW("can't read object %d of the import cache file '%ls'", i, shapeName);
        for (const TmPoint<int32_t>& p : vertices)
            offer(p);
        if (progress)
            progress->step();
    }
    if (progress)
        progress->setPosition(-1);
}

// Gives every record its plot: the leaf reached by going down while the
// object's box fits in one child. An object that straddles a split is cut
// into one piece per leaf it enters: the first piece takes the record's
// place, the others are appended as new records; their lines are appended
// to "shape.txt".
void ImportCache::fillPlots()
{
    step("fill plot indices... ", records);
    // The objects' points come from "shape.points"; the lines of the objects
    // that are cut are read from "shape.txt".
    // Both read through the blocks of the walks, which are not in use yet.
    PointNotes notes(*this, textBlock);
    openFile(shape, shapeMode, shapeName, filedriver::OpenRead);
    LineAtReader lines(shape, shapeSize, shapeBlock);
    const int32_t original = records;
    int64_t nextExtraSlot = original;
    std::vector<uint8_t> extraRecords;
    std::string shapeAppend;
    uint32_t shapeEnd = shapeSize;
    FileDriver appender;

    auto flushAppends = [&](bool all) {
        if (!shapeAppend.empty() && (all || shapeAppend.size() >= appendFlushBytes)) {
            if (!appender.isOpen())
                appender.open(workFolder + shapeName, filedriver::OpenReadWrite);
            int32_t at = int32_t(shapeEnd - shapeAppend.size());
            if (appender.seek(at, filedriver::FromBegin) != at
                || appender.write(shapeAppend.data(), uint32_t(shapeAppend.size())) != shapeAppend.size())
                ZARN_THROW("can't write to the import cache file '%ls'", shapeName);
            shapeAppend.clear();
        }
        if (!extraRecords.empty() && (all || extraRecords.size() >= appendFlushBytes)) {
            int64_t count = int64_t(extraRecords.size() / IndexRecord::size);
            writeIndexBlock(nextExtraSlot - count, extraRecords.data(), extraRecords.size());
            extraRecords.clear();
        }
    };

    // An attribute line ends where the next one begins: its size is added to
    // the plots of the object's pieces once the next object with attribute
    // values (or the end of "texts.txt") is reached.
    uint32_t openText = IndexRecord::noAttributes;
    std::vector<uint16_t> openTextPlots;
    auto closeText = [&](uint32_t nextOffset) {
        if (openText == IndexRecord::noAttributes)
            return;
        if (nextOffset < openText)
            ZARN_THROW("the import cache file '%ls' does not match its index", textsName);
        for (uint16_t plot : openTextPlots)
            textBytesOf[plot] += nextOffset - openText;
    };

    std::vector<uint8_t> block;
    for (int32_t start = 0; start < original; start += blockRecords) {
        int32_t n = std::min(blockRecords, original - start);
        block.resize(size_t(n) * IndexRecord::size);
        readIndexBlock(start, block.data(), block.size());
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* raw = block.data() + size_t(i) * IndexRecord::size;
            IndexRecord record = IndexRecord::load(raw);
            int32_t kind = 0;
            uint32_t lineBytes = 0;
            if (!notes.next(kind, lineBytes, pointScratch))
                ZARN_THROW("the import cache file '%ls' ends before object %d", pointsName, start + i);
            if (record.textOffset != IndexRecord::noAttributes)
                closeText(record.textOffset);
            size_t extrasBefore = extraRecords.size();
            placeRecord(record, kind, lineBytes, lines, uint32_t(start + i), shapeAppend, shapeEnd, extraRecords);
            if (record.textOffset != IndexRecord::noAttributes) {
                openText = record.textOffset;
                openTextPlots.assign(1, record.plot);
                for (size_t at = extrasBefore; at < extraRecords.size(); at += IndexRecord::size)
                    openTextPlots.push_back(IndexRecord::load(extraRecords.data() + at).plot);
            }
            nextExtraSlot += int64_t((extraRecords.size() - extrasBefore) / IndexRecord::size);
            record.store(raw);
            if (progress)
                progress->step();
        }
        writeIndexBlock(start, block.data(), block.size());
        flushAppends(false);
    }
    closeText(textsSize);
    flushAppends(true);
    appender.close();
    if (nextExtraSlot > std::numeric_limits<int32_t>::max() / IndexRecord::size)
        ZARN_THROW("the import cache holds too many objects");
    records = int32_t(nextExtraSlot);
    shapeSize = shapeEnd;
    shape.close();
    shapeMode = 0;
    if (progress)
        progress->setPosition(-1);
}

void ImportCache::placeRecord(IndexRecord& record, int32_t kind, uint32_t lineBytes, LineAtReader& lines,
                              uint32_t slot, std::string& shapeAppend, uint32_t& shapeEnd,
                              std::vector<uint8_t>& extraRecords)
{
    // The object is placed by its point or its vertices (pointScratch, from
    // "shape.points"; house numbers at coordinates do not move it); its line
    // is read only when it is cut.
    if (kind == 0)
        ZARN_THROW("can't read object %u of the import cache file '%ls'", slot, shapeName);
    const std::vector<TmPoint<int32_t>>& points = pointScratch;
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    for (const TmPoint<int32_t>& p : points)
        box.join(p);
    bool hasVertices = kind == KindLine || kind == KindArea || kind == KindLink;
    int node = tree.deepestNodeOf(box);
    if (tree.isLeaf(node) || !hasVertices) {
        while (!tree.isLeaf(node))
            node = 2 * node + 1;
        record.plot = uint16_t(node);
        ++plotCounts[record.plot];
        shapeBytesOf[record.plot] += lineBytes;
        if (points.size() == 1) {
            StackVote& vote = stackVotes[record.plot];
            if (vote.votes == 0)
                vote.at = points[0];
            vote.votes += vote.at == points[0] ? 1 : -1;
        }
        return;
    }

    std::string_view line;
    std::u16string text;
    MpvObject<int32_t> object;
    if (!lines.lineAt(record.shapeOffset, line))
        ZARN_THROW("can't read object %u of the import cache file '%ls'", slot, shapeName);
    decodeUtf8(line, text);
    if (!fromText(text, 0, object))
        ZARN_THROW("can't read object %u of the import cache file '%ls'", slot, shapeName);
    MpvView<int32_t> view = object.view();
    std::vector<TmPoint<int32_t>> vertices(view.points, view.points + view.usableVertices());
    PlotCutter cutter(tree);
    std::vector<CutPiece> pieces = view.base.kind == KindArea ? cutter.cutArea(node, vertices)
                                                              : cutter.cutLine(node, vertices);
    if (pieces.size() <= 1) {
        while (!tree.isLeaf(node))
            node = 2 * node + 1;
        record.plot = uint16_t(pieces.empty() ? node : pieces[0].plot);
        ++plotCounts[record.plot];
        shapeBytesOf[record.plot] += lineBytes;
        return;
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
        MpvObject<int32_t> piece = object;
        piece.setVertices(std::move(pieces[k].vertices));
        std::string bytes;
        appendObjectLine(bytes, piece.view());
        bytes.push_back('\n');
        if (uint64_t(shapeEnd) + bytes.size() > uint64_t(std::numeric_limits<int32_t>::max()))
            ZARN_THROW("the import cache file '%ls' would exceed 2 GiB", shapeName);
        IndexRecord out = record;
        out.plot = uint16_t(pieces[k].plot);
        out.meat = 0;
        out.shapeOffset = shapeEnd;
        shapeAppend += bytes;
        shapeEnd += uint32_t(bytes.size());
        ++plotCounts[out.plot];
        shapeBytesOf[out.plot] += bytes.size();
        if (k == 0) {
            record = out;
        } else {
            size_t at = extraRecords.size();
            extraRecords.resize(at + IndexRecord::size);
            out.store(extraRecords.data() + at);
        }
    }
}

// One plot's numbering in the sort: how many of its records have a number,
// and, for a plot with more than 65535 records, its stack's position, how
// many of the stack may be numbered, and how many were.
struct ImportCache::PlotWriter {
    int32_t first = 0;     // slot of the plot's first record
    int32_t numbered = 0;  // meats given
    TmPoint<int32_t> stack = TmPoint<int32_t>::none();
    int64_t stackBudget = -1;  // -1: no limit
    int64_t stackNumbered = 0;
};

namespace {

// The records as they stood before the sort, read block by block with
// positioned reads (so that the two halves of the sort can read them at once
// through one file).
template <class Take>
void eachRecord(FileDriver& file, int32_t records, const std::atomic<bool>& stop, std::vector<uint8_t>& block,
                Take&& take)
{
    for (int32_t start = 0; start < records && !stop; start += blockRecords) {
        int32_t n = std::min(blockRecords, records - start);
        block.resize(size_t(n) * IndexRecord::size);
        if (file.readAt(start * IndexRecord::size, block.data(), uint32_t(block.size())) != block.size())
            ZARN_THROW("can't read the import cache file '%ls'", unsortedIndexName);
        for (int32_t i = 0; i < n; ++i)
            take(IndexRecord::load(block.data() + size_t(i) * IndexRecord::size), start + i);
    }
}

}  // namespace

// The lines of the records visited in slot order before the sort, of one of
// the text files. The records as added have their lines in that order at the
// front of "shape.txt"; the first pieces of cut objects (in their records'
// slots) and the further pieces (the records after those added) have theirs
// appended behind, each kind in slot order; every piece of a cut object
// shares the object's attribute line. Each of these runs is read front to
// back by a reader of its own.
class ImportCache::SlotOrderLines {
public:
    // The lines of "shape.txt" (shapes true) or of "texts.txt".
    SlotOrderLines(ImportCache& cache, bool shapes)
        : cache(cache),
          shapes(shapes),
          file(shapes ? cache.shape : cache.texts),
          size(shapes ? cache.shapeSize : cache.textsSize),
          added(open(shapes ? cache.shapeMode : cache.textsMode), size),
          firstPieces(file, size),
          furtherPieces(file, size)
    {
    }

    std::string_view shape(int32_t slot, const IndexRecord& record)
    {
        cache_lines::LineAtReader& reader = slot >= cache.addedRecords ? furtherPieces
                                            : record.shapeOffset >= cache.addedShapeSize ? firstPieces
                                                                                         : added;
        std::string_view line;
        if (!reader.lineAt(record.shapeOffset, line))
            ZARN_THROW("can't read object %d of the import cache file '%ls'", slot, shapeName);
        return line;
    }

    std::string_view text(int32_t slot, const IndexRecord& record)
    {
        cache_lines::LineAtReader& reader = slot >= cache.addedRecords ? furtherPieces : added;
        std::string_view line;
        if (!reader.lineAt(record.textOffset, line))
            ZARN_THROW("can't read the attributes of object %d of the import cache file '%ls'", slot, textsName);
        return line;
    }

private:
    FileDriver& open(uint32_t& mode)
    {
        cache.openFile(file, mode, shapes ? shapeName : textsName, filedriver::OpenRead);
        return file;
    }

    ImportCache& cache;
    bool shapes;
    FileDriver& file;
    uint32_t size;
    cache_lines::LineAtReader added, firstPieces, furtherPieces;
};

namespace {

// The point of an object that is a single point (icons, texts, marks), read
// from its line; false for anything else.
bool singlePointOf(std::string_view line, std::vector<TmPoint<int32_t>>& scratch, TmPoint<int32_t>& at)
{
    int32_t kind = 0;
    if (!scanPoints(line, kind, scratch) || scratch.size() != 1)
        return false;
    at = scratch[0];
    return true;
}

}  // namespace

// Rewrites "index.num" grouped by ascending plot. Each record goes to the
// next free slot of its plot, with meat = that slot minus the plot's first
// slot, so within a plot the records keep their order and count 0, 1, 2...
// A plot numbers at most 65535 records (0 to 65534): in a plot with more,
// which only a stack of objects at one position gives (no cut separates
// them), the stack's last records get 0xFFFF (not written) so that the rest
// of the plot keeps its numbers; should that not suffice, so do the plot's
// last records.
// After a fill pass the text files are written anew in the records' new
// order (PlotOrderedFile), with the records pointing to their new lines.
// The two text files are independent: "texts.txt" is rewritten on a second
// worker of the pool while the index and "shape.txt" are, and its new
// offsets, gathered in record order in "texts.offsets", go into the index
// in one pass at the end. The files are the same whatever the number of
// workers.
void ImportCache::sortPlots()
{
    step("sort plot indices... ", records);
    const bool rewrite = !shapeBytesOf.empty() && records > 0;
    // The records as they stand are read from "index.unsorted"; "index.num"
    // is written anew.
    index.close();
    if (!filedriver::movePath(workFolder + indexName, workFolder + unsortedIndexName))
        ZARN_THROW("can't replace the import cache file '%ls'", indexName);
    index.open(workFolder + indexName, filedriver::OpenReadWriteCreate);
    FileDriver source(workFolder + unsortedIndexName, filedriver::OpenRead);

    std::vector<int32_t> writerOf(0x10000, -1);
    std::vector<PlotWriter> writers;
    writers.reserve(plots.size());
    for (const auto& [plot, first] : plots) {
        writerOf[plot] = int32_t(writers.size());
        PlotWriter w;
        w.first = first;
        writers.push_back(w);
    }
    std::atomic<bool> stop{false};

    // Plots with more records than numbers: count their stacks first.
    bool overfull = false;
    size_t k = 0;
    for (const auto& entry : plots) {
        PlotWriter& w = writers[k++];
        int32_t end = k < writers.size() ? writers[k].first : records;
        if (end - w.first > 0xFFFF && entry.first < stackVotes.size() && stackVotes[entry.first].votes > 0) {
            w.stack = stackVotes[entry.first].at;
            w.stackBudget = end - w.first;  // the plot's count until the stack is counted
            overfull = true;
        }
    }
    std::unique_ptr<SlotOrderLines> shapeLinesIn;
    if (rewrite || overfull)
        shapeLinesIn = std::make_unique<SlotOrderLines>(*this, true);
    if (overfull) {
        std::vector<int64_t> stackCount(writers.size(), 0);
        TmPoint<int32_t> at;
        std::vector<uint8_t> block;
        eachRecord(source, records, stop, block, [&](const IndexRecord& record, int32_t slot) {
            size_t k = size_t(writerOf[record.plot]);
            if (writers[k].stackBudget >= 0 && singlePointOf(shapeLinesIn->shape(slot, record), pointScratch, at)
                && at == writers[k].stack)
                ++stackCount[k];
        });
        for (size_t k = 0; k < writers.size(); ++k)
            if (writers[k].stackBudget >= 0)
                writers[k].stackBudget = std::max<int64_t>(0, 0xFFFF - (writers[k].stackBudget - stackCount[k]));
    }

    // The sizes of every plot's part in the files written; the memory of
    // the text files' buffers is shared out by their sizes.
    uint64_t shapeTotal = 0, textTotal = 0;
    std::vector<PlotOrderedFile::PlotSize> indexSizes, offsetSizes, shapeSizes, textSizes;
    for (const auto& entry : plots) {
        const uint64_t count = uint64_t(plotRecordCount(entry.first));
        indexSizes.push_back({entry.first, count * IndexRecord::size, count});
        offsetSizes.push_back({entry.first, count * 4, count});
        if (rewrite) {
            shapeSizes.push_back({entry.first, shapeBytesOf[entry.first], count});
            textSizes.push_back({entry.first, textBytesOf[entry.first], count});
            shapeTotal += shapeBytesOf[entry.first];
            textTotal += textBytesOf[entry.first];
        }
    }
    // The memory of the sort's buffers: 3/8 for the index, 1/8 for the new
    // attribute offsets, half for both text files together.
    const size_t indexBudget = sortMemory / 8 * 3;
    const size_t offsetsBudget = sortMemory / 8;
    const size_t linesBudget = sortMemory / 2;
    const size_t shapeBudget = std::clamp<size_t>(
        size_t(double(linesBudget) * double(shapeTotal) / double(std::max<uint64_t>(1, shapeTotal + textTotal))),
        linesBudget / 8, linesBudget - linesBudget / 8);
    const bool textsMoved = rewrite && textTotal > 0;

    // Progress is shown by the first half that runs on the calling thread.
    std::atomic<bool> progressTaken{false};
    auto showsProgress = [&](unsigned worker) { return progress && worker == 0 && !progressTaken.exchange(true); };

    // What both halves hold is made here, on the calling thread, so that its
    // memory comes from the heap that the later steps use again.
    // The index with meats and new shape offsets; "shape.txt" in plot order.
    PlotOrderedFile indexOut(index, indexName, IndexRecord::size, indexSizes, indexBudget,
                             workFolder + stagedIndexName);
    std::unique_ptr<PlotOrderedFile> shapeOut;
    if (rewrite)
        shapeOut = std::make_unique<PlotOrderedFile>(workFolder + sortedShapeName, shapeSizes, shapeBudget,
                                                     workFolder + stagedShapeName);
    std::vector<uint8_t> shapeBlock(size_t(blockRecords) * IndexRecord::size);
    auto sortShapes = [&](unsigned worker) {
        const bool shows = showsProgress(worker);
        bool warnedMeat = false;
        std::vector<TmPoint<int32_t>>& points = pointScratch;
        eachRecord(source, records, stop, shapeBlock, [&](IndexRecord record, int32_t slot) {
            PlotWriter& w = writers[size_t(writerOf[record.plot])];
            int32_t meat = 0xFFFF;
            TmPoint<int32_t> at;
            std::string_view shapeLine = shapeLinesIn ? shapeLinesIn->shape(slot, record) : std::string_view();
            bool inStack = w.stackBudget >= 0 && singlePointOf(shapeLine, points, at) && at == w.stack;
            if (!(inStack && w.stackNumbered >= w.stackBudget) && w.numbered < 0xFFFF) {
                meat = w.numbered++;
                w.stackNumbered += inStack ? 1 : 0;
            }
            if (meat == 0xFFFF && !warnedMeat) {
                zarn::logger().warning("plot %u holds more than 65535 objects; the excess is left out",
                                       unsigned(record.plot));
                warnedMeat = true;
            }
            record.meat = uint16_t(meat);
            if (rewrite)
                record.shapeOffset = shapeOut->put(record.plot, shapeLine);
            record.store(indexOut.add(record.plot));
            if (shows)
                progress->step();
        });
        indexOut.finish();
        if (shapeOut) {
            shapeOut->finish();
            shapeSize = shapeOut->size();
        }
    };

    // "texts.txt" in plot order, and every record's new attribute offset at
    // the record's new slot in "texts.offsets".
    FileDriver offsets;
    std::unique_ptr<SlotOrderLines> textLinesIn;
    std::unique_ptr<PlotOrderedFile> offsetsOut;
    std::unique_ptr<PlotOrderedFile> textsOut;
    std::vector<uint8_t> textBlock;
    if (textsMoved) {
        offsets.open(workFolder + textOffsetsName, filedriver::OpenReadWriteCreate);
        textLinesIn = std::make_unique<SlotOrderLines>(*this, false);
        offsetsOut = std::make_unique<PlotOrderedFile>(offsets, textOffsetsName, 4, offsetSizes,
                                                       offsetsBudget, workFolder + stagedOffsetsName);
        textsOut = std::make_unique<PlotOrderedFile>(workFolder + sortedTextsName, textSizes,
                                                     linesBudget - shapeBudget,
                                                     workFolder + stagedTextsName);
        textBlock.resize(shapeBlock.size());
    }
    auto sortTexts = [&](unsigned worker) {
        const bool shows = showsProgress(worker);
        eachRecord(source, records, stop, textBlock, [&](const IndexRecord& record, int32_t slot) {
            uint32_t offset = record.textOffset;
            if (offset != IndexRecord::noAttributes)
                offset = textsOut->put(record.plot, textLinesIn->text(slot, record));
            IndexRecord::put32(offsetsOut->add(record.plot), offset);
            if (shows)
                progress->step();
        });
        offsetsOut->finish();
        textsOut->finish();
        textsSize = textsOut->size();
    };

    // A failure of either half stops the other at its next block.
    // The first failure is the one reported; the other half's own failure
    // after it stopped early is left unsaid.
    auto half = [&](auto& run, unsigned worker) {
        try {
            run(worker);
        } catch (...) {
            if (!stop.exchange(true))
                throw;
        }
    };
    zarn::WorkerPool pool(textsMoved ? workerThreads : 1);
    pool.forEach(textsMoved ? 2 : 1, [&](size_t which, unsigned worker) {
        if (which == 0)
            half(sortShapes, worker);
        else
            half(sortTexts, worker);
    });
    shapeLinesIn.reset();
    textLinesIn.reset();
    shapeOut.reset();
    textsOut.reset();
    offsetsOut.reset();
    if (textsMoved)
        mergeTextOffsets(offsets);
    source.close();
    filedriver::removePath(workFolder + unsortedIndexName);
    finishLines(rewrite, textsMoved);
    if (progress)
        progress->setPosition(-1);
}

// Puts the attribute offsets of "texts.offsets" (in the order of the sorted
// index) into the records of "index.num".
void ImportCache::mergeTextOffsets(FileDriver& offsets)
{
    std::vector<uint8_t> block, values;
    for (int32_t start = 0; start < records; start += blockRecords) {
        int32_t n = std::min(blockRecords, records - start);
        block.resize(size_t(n) * IndexRecord::size);
        values.resize(size_t(n) * 4);
        readIndexBlock(start, block.data(), block.size());
        if (offsets.readAt(start * 4, values.data(), uint32_t(values.size())) != values.size())
            ZARN_THROW("can't read the import cache file '%ls'", textOffsetsName);
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(block.data() + size_t(i) * IndexRecord::size + IndexRecord::textOffsetAt,
                        values.data() + size_t(i) * 4, 4);
        writeIndexBlock(start, block.data(), block.size());
    }
    offsets.close();
    filedriver::removePath(workFolder + textOffsetsName);
}

// Closes the text files, and puts the files written in plot order in the
// place of the old ones.
void ImportCache::finishLines(bool rewritten, bool textsRewritten)
{
    shapeLines.reset();
    textLines.reset();
    shape.close();
    texts.close();
    shapeMode = 0;
    textsMode = 0;
    if (!rewritten)
        return;
    if (!filedriver::movePath(workFolder + sortedShapeName, workFolder + shapeName)
        || (textsRewritten && !filedriver::movePath(workFolder + sortedTextsName, workFolder + textsName)))
        ZARN_THROW("can't replace the import cache files in '%ls'", workFolder.c_str());
}

// --- Reading ----------------------------------------------------------------

TmRect<int32_t> ImportCache::plotBox(int32_t plot) const
{
    if (plot < 0 || plot >= tree.nodeCount())
        return TmRect<int32_t>::empty();
    return snappedBox(tree.box(plot));
}

int32_t ImportCache::plotRecordCount(uint16_t plot) const
{
    auto it = plots.find(plot);
    if (it == plots.end())
        return 0;
    auto after = std::next(it);
    int32_t end = after == plots.end() ? records : after->second;
    return end - it->second;
}

bool ImportCache::next()
{
    if (currentState == StateAtEnd) {
        identity.plot = 0xFFFF;
        readSlot = 0;
        readBlockCount = 0;
        currentState = StateReading;
    }
    if (currentState != StateReading)
        return false;
    if (!index.isOpen() || readSlot >= records) {
        currentState = StateAtEnd;
        return false;
    }
    if (readSlot < readBlockStart || readSlot >= readBlockStart + readBlockCount) {
        int32_t n = std::min(blockRecords, records - readSlot);
        readBlock.resize(size_t(n) * IndexRecord::size);
        readIndexBlock(readSlot, readBlock.data(), readBlock.size());
        readBlockStart = readSlot;
        readBlockCount = n;
    }
    currentRecord = IndexRecord::load(readBlock.data() + size_t(readSlot - readBlockStart) * IndexRecord::size);
    ++readSlot;
    identity.plot = currentRecord.plot;
    identity.meat = currentRecord.meat;
    identity.style = currentRecord.style;
    return true;
}

// After the split the records' lines lie in the text files in record order:
// a walk through the records reads them front to back, a block at a time.
bool ImportCache::current(MpvObject<int32_t>& object)
{
    if (currentState != StateReading)
        return false;
    if (!shapeLines) {
        openFile(shape, shapeMode, shapeName, filedriver::OpenRead);
        shapeLines = std::make_unique<LineAtReader>(shape, shapeSize, shapeBlock);
    }
    std::string_view line;
    if (!shapeLines->lineAt(currentRecord.shapeOffset, line))
        ZARN_THROW("can't read object %d of the import cache file '%ls'", readSlot - 1, shapeName);
    if (!readObjectLine(line, object)) {
        std::u16string& text = textScratch;
        decodeUtf8(line, text);
        object = MpvObject<int32_t>();
        if (!fromText(text, 0, object))
            ZARN_THROW("can't read object %d of the import cache file '%ls'", readSlot - 1, shapeName);
    }
    object.base.sheet = identity.sheet;
    object.base.plot = identity.plot;
    object.base.meat = identity.meat;
    object.base.category = ImportCategory;
    object.base.style = identity.style;
    object.base.flags = FlagLinked;
    return true;
}

bool ImportCache::attributes(std::vector<std::u16string>& values)
{
    if (currentState != StateReading || currentRecord.textOffset == IndexRecord::noAttributes) {
        values.clear();
        return currentState == StateReading;
    }
    readAttributes(currentRecord.textOffset, readSlot - 1, values);
    return true;
}

bool ImportCache::attributesAt(uint32_t mark, std::vector<std::u16string>& values)
{
    values.clear();
    if (mark != IndexRecord::noAttributes)
        readAttributes(mark, -1, values);
    return true;
}

void ImportCache::readAttributes(uint32_t offset, int32_t slot, std::vector<std::u16string>& values)
{
    if (!textLines) {
        openFile(texts, textsMode, textsName, filedriver::OpenRead);
        textLines = std::make_unique<LineAtReader>(texts, textsSize, textBlock);
    }
    std::string_view line;
    if (!textLines->lineAt(offset, line)) {
        if (slot < 0)
            ZARN_THROW("can't read attributes of the import cache file '%ls'", textsName);
        ZARN_THROW("can't read the attributes of object %d of the import cache file '%ls'", slot, textsName);
    }
    if (splitQuotedFields(line, values))
        return;
    // Not as the cache writes its lines: read as CSV.
    values.clear();
    std::u16string text;
    decodeUtf8(line, text);
    meatparser::CsvHandler csv{std::move(text)};
    bool more = false;
    do {
        values.push_back(csv.readField(more, u','));
    } while (more);
}

void ImportCache::renumberPlot(uint16_t plot, const std::vector<uint16_t>& meats)
{
    int32_t count = std::min<int32_t>(plotRecordCount(plot), int32_t(meats.size()));
    if (count <= 0 || !index.isOpen())
        return;
    int32_t first = plots.at(plot);
    std::vector<uint8_t> block(size_t(count) * IndexRecord::size);
    readIndexBlock(first, block.data(), block.size());
    for (int32_t i = 0; i < count; ++i)
        IndexRecord::put16(block.data() + size_t(i) * IndexRecord::size + 2, meats[size_t(i)]);
    writeIndexBlock(first, block.data(), block.size());
    // Keep the records read ahead in step with the file.
    int32_t from = std::max(first, readBlockStart);
    int32_t to = std::min(first + count, readBlockStart + readBlockCount);
    for (int32_t slot = from; slot < to; ++slot)
        IndexRecord::put16(readBlock.data() + size_t(slot - readBlockStart) * IndexRecord::size + 2,
                           meats[size_t(slot - first)]);
}

}  // namespace magma
