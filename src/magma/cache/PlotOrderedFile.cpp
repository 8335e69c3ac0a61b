/*
 * Writes items, either text lines or fixed-size records, into one file where each plot owns a
 * contiguous region, while the items arrive in any plot order. `setUp` lays out the regions from
 * the plot sizes and splits the memory budget into buffers. Without staging, each plot buffers its
 * items and flushes them to its region. With many plots and a small budget, items first go, tagged
 * with their plot, into per-group regions of a staging file, and `finish` sorts each group into
 * its plots. `finish` must follow the last `put` or `add`.
 */
#include "magma/cache/PlotOrderedFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "filedriver/FileOp.h"
#include "magma/cache/IndexRecord.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace magma {

namespace {

// Every buffer holds at least this many bytes.
constexpr size_t minimumBuffer = 256;
// Per-plot buffers smaller than this make the items go through the staging
// file: below it the writes of single plots cost more than a second pass.
constexpr size_t stageBelow = 32 << 10;
// Before every staged item: its plot number; before a staged line: its
// length as well (line feed included).
constexpr size_t plotTagSize = 2;
// A line carries its own length; a fixed-size item needs only the plot tag.
constexpr size_t lengthTagSize = 4;

// Offsets are sought as int32_t, so neither the file nor the staging file may pass this.
constexpr uint64_t fileLimit = uint64_t(std::numeric_limits<int32_t>::max());

}  // namespace

PlotOrderedFile::PlotOrderedFile(const std::u16string& path, const std::vector<PlotSize>& sizes, size_t budget,
                                 const std::u16string& stagingPath)
    : name(path), file(&ownFile)
{
    // The layout is built before the file is opened, so a layout error throws without creating the
    // file.
    setUp(sizes, budget, stagingPath);
    ownFile.open(path, filedriver::OpenWriteCreate);
}

PlotOrderedFile::PlotOrderedFile(filedriver::FileDriver& file, const std::u16string& name, size_t itemSize,
                                 const std::vector<PlotSize>& sizes, size_t budget,
                                 const std::u16string& stagingPath)
    : name(name), file(&file), itemSize(itemSize)
{
    setUp(sizes, budget, stagingPath);
}

PlotOrderedFile::~PlotOrderedFile()
{
    try {
        // Exceptions are logged, not rethrown, because they must not leave a destructor; this also
        // removes the staging file when `finish` was never reached.
        closeStaging();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
    }
}

void PlotOrderedFile::setUp(const std::vector<PlotSize>& sizes, size_t budget, const std::u16string& staged)
{
    // Maps a plot number to its index in `plots`, or -1 for a number with no plot. The table is
    // sized by the last entry's plot number, so that entry must carry the highest number.
    plotIndex.assign(sizes.empty() ? 0 : size_t(sizes.back().plot) + 1, -1);
    tagSize = plotTagSize + (itemSize == 0 ? lengthTagSize : 0);
    uint64_t offset = 0;
    uint64_t stagedBytes = 0;
    plots.reserve(sizes.size());
    for (const PlotSize& size : sizes) {
        offset += size.bytes;
        if (offset > fileLimit)
            ZARN_THROW("the import cache file '%ls' would exceed 2 GiB", name.c_str());
        // The staged size adds one tag per item, so the staging region is larger than the final
        // region.
        stagedBytes += size.bytes + size.items * tagSize;
        Plot p;
        // Regions follow `sizes` order back to back: for byte counts 10, 0 and 5 they are [0,10),
        // [10,10) and [10,15).
        p.start = uint32_t(offset - size.bytes);
        p.next = p.start;
        p.end = uint32_t(offset);
        plotIndex[size.plot] = int32_t(plots.size());
        plots.push_back(p);
    }
    total = uint32_t(offset);
    const size_t least = std::max(minimumBuffer, tagSize + itemSize);
    const size_t count = std::max<size_t>(1, plots.size());
    // The budget is shared evenly, with a floor that keeps room for one tagged fixed-size item.
    capacity = std::max(least, budget / count);
    // Staging applies only when a staging path is given, there are at least two plots, a per-plot
    // share is under 32 KiB, and the staged bytes fit the limit. For example, 1 MiB over 100 plots
    // gives about 10 KiB each, so staging applies.
    if (staged.empty() || plots.size() < 2 || budget / count >= stageBelow || stagedBytes > fileLimit) {
        buffers.resize(capacity * plots.size());
        return;
    }

    // Groups of about the square root of the plots' number, each of as many
    // plots: the buffers of both passes get about the same size.
    const size_t groupCount = size_t(std::ceil(std::sqrt(double(plots.size()))));
    // Ceiling division. For 10 plots, groupCount is 4 and plotsPerGroup is 3, which gives groups
    // [0,3), [3,6), [6,9) and [9,10).
    plotsPerGroup = (plots.size() + groupCount - 1) / groupCount;
    uint64_t at = 0;
    for (size_t first = 0; first < plots.size(); first += plotsPerGroup) {
        Group g;
        g.first = first;
        g.last = std::min(plots.size(), first + plotsPerGroup);
        g.start = uint32_t(at);
        g.next = g.start;
        for (size_t k = 0; k < g.last - first; ++k) {
            const PlotSize& size = sizes[first + k];
            at += size.bytes + size.items * tagSize;
        }
        g.end = uint32_t(at);
        groups.push_back(g);
    }
    capacity = std::max(least, budget / groups.size());
    finishCapacity = std::max(least, budget / (plotsPerGroup + 1));
    // One allocation serves both passes. The first pass needs one buffer per group. The second
    // pass needs one input buffer plus one buffer per plot of a group. With 100 plots and 1 MiB,
    // that is 10 buffers of about 102 KiB, then 11 of about 93 KiB.
    buffers.resize(std::max(capacity * groups.size(), finishCapacity * (plotsPerGroup + 1)));
    stagingPath = staged;
    staging.open(stagingPath, filedriver::OpenReadWriteCreate);
}

size_t PlotOrderedFile::plotOf(uint16_t plotNumber) const
{
    // Plot numbers past the table, or numbers left without a region, throw rather than index out
    // of range.
    int32_t k = plotNumber < plotIndex.size() ? plotIndex[plotNumber] : -1;
    if (k < 0)
        ZARN_THROW("the import cache file '%ls' has no place for plot %u", name.c_str(), unsigned(plotNumber));
    return size_t(k);
}

// Where the plot's next item of `bytes` bytes goes in a buffer (behind its
// tags when staged), with its offset in the file; null when it is longer
// than a buffer (the buffer it would go to was written out: the caller
// writes the item at once).
char* PlotOrderedFile::place(uint16_t plotNumber, size_t bytes, uint32_t& offset)
{
    // Items past a plot's region end throw here, before anything is buffered.
    const size_t k = plotOf(plotNumber);
    Plot& plot = plots[k];
    if (uint64_t(plot.next) + bytes > plot.end)
        ZARN_THROW("the items of plot %u do not fit their place in the import cache file '%ls'",
                   unsigned(plotNumber), name.c_str());
    offset = plot.next;
    if (!staging.isOpen()) {
        char* buffer = buffers.data() + k * capacity;
        // The buffered bytes always sit just before `plot.next` in the file, which is what
        // `flushPlot` relies on, so the buffer is flushed before the new item moves `next`.
        if (plot.held + bytes > capacity)
            flushPlot(plot, buffer);
        plot.next += uint32_t(bytes);
        // An item larger than the buffer has just forced a flush, so `held` is 0 and the caller
        // may write it directly at `offset`.
        if (bytes > capacity)
            return nullptr;
        char* at = buffer + plot.held;
        plot.held += bytes;
        return at;
    }
    // Group membership follows the position in `sizes`, matching how `setUp` formed the groups.
    const size_t g = k / plotsPerGroup;
    Group& group = groups[g];
    const size_t staged = tagSize + bytes;
    if (uint64_t(group.next) + staged > group.end)
        ZARN_THROW("the items of plot %u do not fit their place in the import cache file '%ls'",
                   unsigned(plotNumber), name.c_str());
    char* buffer = buffers.data() + g * capacity;
    if (group.held + staged > capacity)
        flushGroup(group, buffer);
    plot.next += uint32_t(bytes);
    // Both cursors move: the plot's cursor tracks the final offset returned to the caller, and the
    // group's cursor tracks the staging position.
    group.next += uint32_t(staged);
    if (staged > capacity)
        return nullptr;
    char* at = buffer + group.held;
    IndexRecord::put16(reinterpret_cast<uint8_t*>(at), plotNumber);
    if (itemSize == 0)
        IndexRecord::put32(reinterpret_cast<uint8_t*>(at) + plotTagSize, uint32_t(bytes));
    group.held += staged;
    return at + tagSize;
}

uint32_t PlotOrderedFile::put(uint16_t plotNumber, std::string_view line)
{
    uint32_t offset = 0;
    // The stored line ends with a line feed, so the size placed is one more than the line.
    if (char* at = place(plotNumber, line.size() + 1, offset)) {
        std::memcpy(at, line.data(), line.size());
        at[line.size()] = '\n';
        return offset;
    }
    // Longer than a buffer: written at once.
    std::string whole(tagSize, '\0');
    whole += line;
    whole.push_back('\n');
    if (!staging.isOpen()) {
        writeOut(*file, name, offset, whole.data() + tagSize, whole.size() - tagSize);
        return offset;
    }
    IndexRecord::put16(reinterpret_cast<uint8_t*>(whole.data()), plotNumber);
    IndexRecord::put32(reinterpret_cast<uint8_t*>(whole.data()) + plotTagSize, uint32_t(line.size() + 1));
    const Group& group = groups[plotOf(plotNumber) / plotsPerGroup];
    // `place` has already moved `group.next` past this item, so stepping back by its staged size
    // gives the item's own staging position.
    writeOut(staging, stagingPath, uint32_t(group.next - whole.size()), whole.data(), whole.size());
    return offset;
}

uint8_t* PlotOrderedFile::add(uint16_t plotNumber)
{
    uint32_t offset = 0;
    // This never returns null: the capacity is at least `tagSize + itemSize`. The caller must fill
    // the record before the next `add`, `put` or `finish`, any of which may flush it.
    return reinterpret_cast<uint8_t*>(place(plotNumber, itemSize, offset));
}

void PlotOrderedFile::writeOut(filedriver::FileDriver& to, const std::u16string& toName, uint32_t at,
                               const char* bytes, size_t count)
{
    if (count == 0)
        return;
    // The seek result is compared so that a short seek is treated as a write failure, like a short
    // write.
    if (to.seek(int32_t(at), filedriver::FromBegin) != int32_t(at) || to.write(bytes, uint32_t(count)) != count)
        ZARN_THROW("can't write to the import cache file '%ls'", toName.c_str());
}

void PlotOrderedFile::flushPlot(Plot& plot, const char* bytes)
{
    writeOut(*file, name, uint32_t(plot.next - plot.held), bytes, plot.held);
    plot.held = 0;
}

void PlotOrderedFile::flushGroup(Group& group, const char* bytes)
{
    writeOut(staging, stagingPath, uint32_t(group.next - group.held), bytes, group.held);
    group.held = 0;
}

void PlotOrderedFile::finish()
{
    if (staging.isOpen()) {
        // All first-pass data reaches disk before `unstage` reuses `buffers` for the second pass.
        for (size_t g = 0; g < groups.size(); ++g)
            flushGroup(groups[g], buffers.data() + g * capacity);
    } else {
        for (size_t k = 0; k < plots.size(); ++k)
            flushPlot(plots[k], buffers.data() + k * capacity);
    }
    // Each plot must have received exactly the bytes declared in its `PlotSize`; fewer leaves a
    // gap in the file.
    for (const Plot& plot : plots)
        if (plot.next != plot.end)
            ZARN_THROW("the items of a plot do not fill their place in the import cache file '%ls'", name.c_str());
    if (staging.isOpen()) {
        for (const Group& group : groups)
            unstage(group);
        closeStaging();
    }
    // Swapping with an empty vector releases the memory, which `clear` would keep.
    std::vector<char>().swap(buffers);
    if (file == &ownFile && !ownFile.close())
        ZARN_THROW("can't write to the import cache file '%ls'", name.c_str());
}

// The second pass over what a group staged: every item goes to its plot's
// buffer, and from there to its place.
void PlotOrderedFile::unstage(const Group& group)
{
    char* in = buffers.data();
    const size_t inCapacity = finishCapacity;
    // Layout for this pass: the input buffer first, then one `finishCapacity` slot per plot of the
    // group, in plot order.
    auto bufferOf = [&](size_t k) { return buffers.data() + (1 + k - group.first) * finishCapacity; };
    for (size_t k = group.first; k < group.last; ++k) {
        // The first pass advanced the cursors to each region's end, so they are rewound and filled
        // again in staging order, which is each plot's arrival order.
        plots[k].next = plots[k].start;
        plots[k].held = 0;
    }
    const uint32_t end = group.next;
    uint32_t position = group.start;  // staging offset of in[have]
    size_t have = 0, at = 0;
    auto readIn = [&](char* to, size_t count) {
        size_t done = 0;
        while (done < count) {
            // Reading loops until `count` bytes are read, and a zero-byte read throws so the loop
            // cannot spin.
            uint32_t got = staging.readAt(int32_t(position), to + done, uint32_t(count - done));
            if (got == 0)
                ZARN_THROW("can't read the import cache file '%ls'", stagingPath.c_str());
            done += got;
            position += got;
        }
    };
    // At least n bytes from `at` on in the buffer.
    auto ensure = [&](size_t n) {
        if (have - at >= n)
            return;
        // Unread bytes move to the front before refilling, so an item is never split across the
        // buffer's end.
        std::memmove(in, in + at, have - at);
        have -= at;
        at = 0;
        size_t more = std::min<size_t>(inCapacity - have, end - position);
        if (have + more < n)
            ZARN_THROW("the import cache file '%ls' ends inside an item", stagingPath.c_str());
        readIn(in + have, more);
        have += more;
    };
    while (at < have || position < end) {
        ensure(tagSize);
        const uint8_t* tag = reinterpret_cast<const uint8_t*>(in + at);
        const uint16_t plotNumber = IndexRecord::get16(tag);
        const size_t bytes = itemSize != 0 ? itemSize : IndexRecord::get32(tag + plotTagSize);
        at += tagSize;
        const size_t k = plotOf(plotNumber);
        Plot& plot = plots[k];
        // The tag must name a plot of this group that still has room; otherwise the staging file
        // does not match the layout.
        if (k < group.first || k >= group.last || uint64_t(plot.next) + bytes > plot.end)
            ZARN_THROW("the import cache file '%ls' does not match its plots", stagingPath.c_str());
        char* buffer = bufferOf(k);
        if (bytes <= inCapacity) {
            ensure(bytes);
            if (plot.held + bytes > finishCapacity)
                flushPlot(plot, buffer);
            std::memcpy(buffer + plot.held, in + at, bytes);
            plot.held += bytes;
            plot.next += uint32_t(bytes);
            at += bytes;
            continue;
        }
        // Longer than a buffer: what is read of it, then the rest, a buffer
        // at a time.
        flushPlot(plot, buffer);
        size_t part = std::min(have - at, bytes);
        writeOut(*file, name, plot.next, in + at, part);
        plot.next += uint32_t(part);
        // The input buffer is now used as a bounce buffer for the rest of the long item, so what
        // was read ahead is dropped. `position` is at the item's unread rest, since the bytes left
        // in the buffer all belonged to this item.
        at = have = 0;
        for (size_t left = bytes - part; left > 0;) {
            size_t n = std::min(left, inCapacity);
            if (position + n > end)
                ZARN_THROW("the import cache file '%ls' ends inside an item", stagingPath.c_str());
            readIn(in, n);
            writeOut(*file, name, plot.next, in, n);
            plot.next += uint32_t(n);
            left -= n;
        }
    }
    // Flushes each plot's tail; plots that received nothing write zero bytes.
    for (size_t k = group.first; k < group.last; ++k)
        flushPlot(plots[k], bufferOf(k));
}

void PlotOrderedFile::closeStaging()
{
    // This guard makes the call repeatable: `finish` closes the staging file and the destructor
    // calls again.
    if (!staging.isOpen())
        return;
    staging.close();
    filedriver::removePath(stagingPath);
}

}  // namespace magma
