/*
 * Writes plot records one at a time to a scratch file while keeping the plot tree in memory, then
 * builds the final file in finish. beginPlot opens a BoxWriter6 for the plot and addObject feeds
 * it. endPlot appends the plot's record to the scratch file and notes its offset in the tree,
 * relative to the scratch start. finish lays out the directory, tree and configuration, rebases
 * those offsets to absolute positions and copies the scratch bytes behind them.
 */
#include "magma/mef/MefWriter6.h"

#include <limits>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "magma/mef/BlockFile6.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/text.h"

namespace magma {
namespace {

constexpr uint32_t modeWrite = 6;
constexpr uint32_t modeRead = 1;
constexpr uint32_t modeWriteBuffered = 14;

void writeAll(filedriver::FileDriver& file, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    // A short write counts as a failure; an empty buffer is skipped without calling write.
    if (file.write(bytes.data(), uint32_t(bytes.size())) != bytes.size()) ZARN_THROW("cannot write data");
}

}  // namespace

MefWriter6::MefWriter6(int layerKind, const ConfigFloor6& floorConfig, const ConfigModel6& modelConfig,
                       const std::string& layerName)
    : kind(layerKind), floor(floorConfig), model(modelConfig), name(layerName) {
    // A second writer alive in the same run must not truncate the first
    // one's records: it takes the next free name.
    std::u16string folder = filedriver::tempFolder();
    scratchPath = folder + zarn::toWide(zarn::format("~zarn#%d.box", 11));
    // Each candidate name is checked with exists, numbering from 2 until a free one is found.
    for (int n = 2; filedriver::exists(scratchPath, false); ++n)
        scratchPath = folder + zarn::toWide(zarn::format("~zarn#%d-%d.box", 11, n));
    scratch.open(scratchPath, modeWrite);
}

MefWriter6::~MefWriter6() {
    try {
        removeScratch();
    } catch (...) {
    }
}

void MefWriter6::removeScratch() {
    scratch.close();
    if (!scratchPath.empty() && filedriver::exists(scratchPath, false)) filedriver::removePath(scratchPath);
}

PlotParams6 MefWriter6::beginPlot(int plot, const PlotRect& box) {
    if (current) ZARN_THROW("plot %d is still open", lastPlot);
    // Returns zero-filled parameters instead of throwing, so the caller can skip the plot;
    // lastPlot and the tree stay unchanged.
    if (finished || plot <= lastPlot || plot > 65534) return PlotParams6{0, 0, 0, false, 0};
    // A hint of 0 gives shift 5 with absolute coordinates.
    PlotParams6 params = PlotParams6::compute(box, 0);
    lastPlot = plot;
    tree.extendTo(plot);
    current = std::make_unique<BoxWriter6>(params, kind);
    return params;
}

bool MefWriter6::addObject(const MpvView<int32_t>& object, uint16_t meat) {
    return current ? current->addObject(object, meat) : false;
}

std::vector<uint16_t> MefWriter6::endPlot() {
    std::vector<uint16_t> meats;
    if (!current) return meats;
    // The writer is taken out of current first, so no plot stays open even if writing the record
    // throws.
    std::unique_ptr<BoxWriter6> writer = std::move(current);
    PlotNode6& node = tree.nodes()[size_t(lastPlot)];
    PlotRect box = writer->bounds();
    if (!box.isEmpty()) {
        BlockPlot6::setCells(node, box);
        // This is an offset within the scratch file, and finish adds the entity start to it; a
        // plot with an empty box keeps its record unset.
        node.record = int32_t(scratchSize);
    }
    recordBuffer.clear();
    writer->write(recordBuffer, meats);
    leftOutObjects.insert(leftOutObjects.end(), writer->leftOut().begin(), writer->leftOut().end());
    writeAll(scratch, recordBuffer.bytes());
    if (uint64_t(scratchSize) + recordBuffer.size() > uint64_t(std::numeric_limits<int32_t>::max()))
        ZARN_THROW("graphic entity file too large");
    scratchSize += uint32_t(recordBuffer.size());
    return meats;
}

bool MefWriter6::finish(const std::u16string& path) {
    if (current) ZARN_THROW("plot %d is still open", lastPlot);
    if (finished) return false;
    finished = true;
    // finished is already set, so any later call to finish also returns false.
    if (scratchSize == 0) {
        removeScratch();
        return false;
    }
    scratch.flush();
    scratch.close();

    // Sizing pass: a packed optional is 4 bytes for every offset, so sizes
    // measured with placeholders hold for the final values.
    tree.setEntityEnd(std::numeric_limits<int32_t>::max());
    ByteWriter plotBytes;
    tree.write(plotBytes);
    uint32_t b = uint32_t(plotBytes.size());
    ByteWriter configBytes;
    floor.write(configBytes);
    model.write(configBytes);
    configBytes.raw(name.data(), name.size());
    configBytes.u8(0);
    uint32_t c = uint32_t(configBytes.size());

    BlockFile6 directory;
    directory.setLayerKind(kind);
    // The directory size is counted as 6 bytes plus 12 per entry for its three entries.
    uint32_t d = uint32_t(6 + 12 * 3);
    directory.addEntry("PLOT", d);
    directory.addEntry("CONFIG", d + b);
    directory.addEntry("ENTITY", d + b + c);
    // For example, with b = 100 and c = 40, the records start at 42 + 100 + 40 = 182.
    uint32_t base = d + b + c;
    if (uint64_t(base) + scratchSize > uint64_t(std::numeric_limits<int32_t>::max()))
        ZARN_THROW("graphic entity file too large");
    for (PlotNode6& node : tree.nodes())
        if (node.record >= 0) node.record += int32_t(base);
    tree.setEntityEnd(int32_t(base + scratchSize));
    tree.uniteInnerBoxes();

    ByteWriter head;
    directory.write(head);
    tree.write(head);
    head.append(configBytes);

    filedriver::FileDriver out(path, modeWriteBuffered);
    writeAll(out, head.bytes());
    filedriver::FileDriver records(scratchPath, modeRead);
    std::vector<uint8_t> chunk(1 << 16);
    uint32_t left = scratchSize;
    while (left > 0) {
        uint32_t n = records.read(chunk.data(), std::min<uint32_t>(left, uint32_t(chunk.size())));
        // A read of zero bytes before all recorded bytes are copied ends the loop with an error
        // instead of spinning.
        if (n == 0) ZARN_THROW("cannot read data");
        if (out.write(chunk.data(), n) != n) ZARN_THROW("cannot write data");
        left -= n;
    }
    records.close();
    if (!out.flush()) ZARN_THROW("cannot write data");
    out.close();
    removeScratch();
    return true;
}

}  // namespace magma
