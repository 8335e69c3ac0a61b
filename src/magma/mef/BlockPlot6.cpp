/*
 * Converts plot-tree boxes between map units and whole cells of the plot grid, grows the node
 * array to complete levels, and reads and writes the PLOT section. uniteInnerBoxes reads the
 * children's cell boxes and records, so an inner box is the union only after the nodes below it
 * have theirs.
 */
#include "magma/mef/BlockPlot6.h"

#include <algorithm>

namespace magma {
namespace {

// Floor division by the grid step for both signs: -1 and -20000 give cell -1, and -20001 gives -2.
int16_t floorCell(int32_t v) {
    int64_t q = v >= 0 ? v / plotGridStep : -((-int64_t(v) + plotGridStep - 1) / plotGridStep);
    return int16_t(q);
}

// Ceiling division: 20000 gives 1, 20001 gives 2, -1 gives 0, and -20001 gives -1.
int16_t ceilCell(int32_t v) {
    int64_t q = v >= 0 ? (int64_t(v) + plotGridStep - 1) / plotGridStep : -(-int64_t(v) / plotGridStep);
    return int16_t(q);
}

}  // namespace

void BlockPlot6::extendTo(int node) {
    size_t count = 1;
    while (count <= size_t(node)) count = count * 2 + 1;
    if (items.size() < count) items.resize(count);
}

void BlockPlot6::setCells(PlotNode6& node, const PlotRect& box) {
    if (box.minX > box.maxX || box.minY > box.maxY) {
        node.minX = node.minY = node.maxX = node.maxY = 0;
        return;
    }
    // Minima round down and maxima round up, so the cells cover the box: x from 25000 to 45000
    // gives cells 1 to 3.
    node.minX = floorCell(box.minX);
    node.minY = floorCell(box.minY);
    node.maxX = ceilCell(box.maxX);
    node.maxY = ceilCell(box.maxY);
}

PlotRect BlockPlot6::mapBox(const PlotNode6& node) {
    PlotRect r;
    r.minX = int32_t(node.minX) * plotGridStep;
    r.minY = int32_t(node.minY) * plotGridStep;
    r.maxX = int32_t(node.maxX) * plotGridStep;
    r.maxY = int32_t(node.maxY) * plotGridStep;
    return r;
}

void BlockPlot6::uniteInnerBoxes() {
    size_t n = items.size();
    // Runs from the last node back, so both children are united before their parent reads them;
    // nodes whose children would lie past the end keep their box.
    for (size_t i = n; i-- > 0;) {
        size_t left = 2 * i + 1;
        if (left + 1 >= n) continue;
        bool any = false;
        PlotNode6 u;
        auto unite = [&](const PlotNode6& b) {
            if (b.emptyBox()) return;
            if (!any) {
                u.minX = b.minX, u.minY = b.minY, u.maxX = b.maxX, u.maxY = b.maxY;
                any = true;
                return;
            }
            u.minX = std::min(u.minX, b.minX);
            u.minY = std::min(u.minY, b.minY);
            u.maxX = std::max(u.maxX, b.maxX);
            u.maxY = std::max(u.maxY, b.maxY);
        };
        PlotNode6& node = items[i];
        if (node.record >= 0) unite(node);
        unite(items[left]);
        unite(items[left + 1]);
        if (!any) u = PlotNode6{};
        node.minX = u.minX, node.minY = u.minY, node.maxX = u.maxX, node.maxY = u.maxY;
    }
}

void BlockPlot6::read(ByteReader& in) {
    items.clear();
    uint32_t count = in.u16();
    end = in.packedOptional();
    // Every node takes at least 9 bytes.
    if (count > in.remaining() / 9) ByteReader::fail("truncated plot tree");
    items.resize(count);
    for (auto& node : items) {
        // Cells travel as unsigned 16-bit values and are cast back, so negative cells survive the
        // round trip.
        node.minX = int16_t(in.u16());
        node.minY = int16_t(in.u16());
        node.maxX = int16_t(in.u16());
        node.maxY = int16_t(in.u16());
        node.record = in.packedOptional();
    }
}

void BlockPlot6::write(ByteWriter& out) const {
    out.u16(uint32_t(items.size()));
    out.packedOptional(end);
    for (const auto& node : items) {
        out.u16(uint16_t(node.minX));
        out.u16(uint16_t(node.minY));
        out.u16(uint16_t(node.maxX));
        out.u16(uint16_t(node.maxY));
        out.packedOptional(node.record);
    }
}

}  // namespace magma
