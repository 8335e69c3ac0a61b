/*
 * Reads a graphic entity file, from disk or from a memory image, section by section. open and
 * openMemory reset all state through close and then call readHeader, which parses the directory,
 * the plot tree and the configuration, and collects the sorted, distinct start offsets of the plot
 * records. readPlot decodes one plot's record, which runs to the next record start or to the end
 * of the entities, and remembers the plot number, so repeated loadPlot or loadObject calls on the
 * same plot decode it only once. Failures set error through fail and return false.
 */
#include "magma/reader/MefReader6.h"

#include <algorithm>

#include "filedriver/FileDriver.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/text.h"

namespace magma {
namespace {

constexpr uint32_t modeRead = 1;

}  // namespace

MefReader6::MefReader6() = default;
MefReader6::~MefReader6() = default;

// Also forgets the decoded plot, so the next readPlot decodes again; error and source are left as
// they are.
void MefReader6::close() {
    file.reset();
    memory.clear();
    inMemory = false;
    fileSize = 0;
    dir = BlockFile6();
    tree = BlockPlot6();
    floorConfig = ConfigFloor6();
    modelConfig = ConfigModel6();
    name.clear();
    recordStarts.clear();
    entityEnd = 0;
    currentPlot = -1;
}

// Always returns false, so callers can write return fail(...).
bool MefReader6::fail(const std::string& reason) {
    error = zarn::format("graphic entity file '%s': %s", source.c_str(), reason.c_str());
    return false;
}

bool MefReader6::open(const std::u16string& path) {
    close();
    source = zarn::toNarrow(path);
    try {
        file = std::make_unique<filedriver::FileDriver>(path, modeRead);
        int32_t size = file->size();
        // A negative size from the driver counts as an empty file, after which every readRange
        // fails.
        fileSize = size > 0 ? uint32_t(size) : 0;
        return readHeader();
    } catch (const MefFormatError& e) {
        return fail(e.what());
    } catch (const zarn::exception& e) {
        return fail(e.what());
    }
}

bool MefReader6::openMemory(std::vector<uint8_t> image) {
    close();
    source = "<memory>";
    // Larger images are refused, keeping every offset within the int32 range that the seek takes.
    if (image.size() > 0x7FFFFFFF) return fail("file too large");
    memory = std::move(image);
    inMemory = true;
    fileSize = uint32_t(memory.size());
    try {
        return readHeader();
    } catch (const MefFormatError& e) {
        return fail(e.what());
    }
}

void MefReader6::readRange(uint32_t offset, uint32_t size, std::vector<uint8_t>& out) {
    // Written as size > fileSize - offset so that offset + size cannot wrap around.
    if (offset > fileSize || size > fileSize - offset) ByteReader::fail("section beyond the end of the file");
    if (inMemory) {
        out.assign(memory.begin() + offset, memory.begin() + offset + size);
        return;
    }
    out.resize(size);
    if (file->seek(int32_t(offset), 1) != int32_t(offset)) ByteReader::fail("cannot seek");
    if (size && file->read(out.data(), size) != size) ByteReader::fail("cannot read data");
}

// A section ends at the nearest directory offset after its start, or at the end of the file: with
// entries at 6, 100 and 400 in a 1000-byte file, the section at 100 ends at 400 and the one at 400
// at 1000.
uint32_t MefReader6::sectionEnd(uint32_t offset) const {
    uint32_t end = fileSize;
    for (const auto& e : dir.entries())
        if (e.offset > offset) end = std::min(end, e.offset);
    return end;
}

bool MefReader6::readHeader() {
    std::vector<uint8_t> bytes;
    readRange(0, 6, bytes);
    // The sixth byte counts the directory entries, 12 bytes each after a 6-byte head: 3 entries
    // give 42 bytes.
    uint32_t dirSize = 6 + 12 * uint32_t(bytes[5]);
    readRange(0, dirSize, bytes);
    ByteReader in(bytes.data(), bytes.size());
    dir.read(in);

    int64_t plotAt = dir.offsetOf("PLOT"), configAt = dir.offsetOf("CONFIG"), entityAt = dir.offsetOf("ENTITY");
    if (plotAt < 0 || configAt < 0 || entityAt < 0) return fail("missing section");
    if (dir.layerKind() == 0) return fail("unknown layer kind");

    uint32_t plotStart = uint32_t(plotAt);
    // The min makes an end before the start give a size of zero instead of wrapping around.
    readRange(plotStart, sectionEnd(plotStart) - std::min(plotStart, sectionEnd(plotStart)), bytes);
    ByteReader plotIn(bytes.data(), bytes.size());
    tree.read(plotIn);

    uint32_t configStart = uint32_t(configAt);
    readRange(configStart, sectionEnd(configStart) - std::min(configStart, sectionEnd(configStart)), bytes);
    ByteReader configIn(bytes.data(), bytes.size());
    floorConfig.read(configIn);
    // Floor configuration, model configuration and the name are read in this order from the same
    // section bytes.
    modelConfig.read(configIn);
    name = std::string(configIn.narrowz());

    uint32_t entityStart = uint32_t(entityAt);
    int32_t end = tree.entityEnd();
    if (end < 0 || uint32_t(end) > fileSize || uint32_t(end) < entityStart) return fail("bad end of entities");
    entityEnd = uint32_t(end);
    for (const PlotNode6& node : tree.nodes()) {
        if (node.record < 0) continue;
        if (uint32_t(node.record) < entityStart || uint32_t(node.record) >= entityEnd)
            return fail("plot record outside the entity section");
        recordStarts.push_back(uint32_t(node.record));
    }
    // Sorted and made distinct so that upper_bound in readPlot finds the next different start;
    // plots sharing one record get the same extent.
    std::sort(recordStarts.begin(), recordStarts.end());
    recordStarts.erase(std::unique(recordStarts.begin(), recordStarts.end()), recordStarts.end());
    return true;
}

std::vector<int> MefReader6::plots() const {
    std::vector<int> out;
    for (size_t i = 0; i < tree.nodes().size(); ++i)
        if (tree.nodes()[i].record >= 0) out.push_back(int(i));
    return out;
}

bool MefReader6::readPlot(int plot) {
    if (plot == currentPlot) return true;
    // Cleared first, so a failed decode does not leave the earlier plot marked as decoded.
    currentPlot = -1;
    if (plot < 0 || size_t(plot) >= tree.nodes().size() || tree.nodes()[size_t(plot)].record < 0)
        return fail(zarn::format("plot %d has no record", plot));
    uint32_t start = uint32_t(tree.nodes()[size_t(plot)].record);
    // With starts 100, 250 and 400 and the entities ending at 600, the record at 250 covers
    // 250..400 and the one at 400 covers 400..600.
    auto next = std::upper_bound(recordStarts.begin(), recordStarts.end(), start);
    uint32_t end = next == recordStarts.end() ? entityEnd : *next;
    try {
        readRange(start, end - start, buffer);
        plotDecoder.setLayerKind(layerKind());
        plotDecoder.decode(buffer.data(), buffer.size());
    } catch (const MefFormatError& e) {
        return fail(zarn::format("plot %d: %s", plot, e.what()));
    } catch (const zarn::exception& e) {
        return fail(zarn::format("plot %d: %s", plot, e.what()));
    }
    currentPlot = plot;
    return true;
}

bool MefReader6::loadPlot(int plot, MpvElements<int32_t>& set, uint16_t sheet, uint16_t category) {
    if (!readPlot(plot)) return false;
    plotDecoder.appendTo(set, sheet, uint16_t(plot), category);
    return true;
}

bool MefReader6::loadObject(int plot, uint16_t meat, MpvObject<int32_t>& out) {
    if (!readPlot(plot)) return false;
    // meat is the index of the object within the decoded plot.
    if (meat >= plotDecoder.count()) return fail(zarn::format("plot %d has no object %d", plot, int(meat)));
    plotDecoder.object(meat, out);
    out.base.plot = uint16_t(plot);
    return true;
}

}  // namespace magma
