#pragma once
// The plot tree of a graphic entity file (section "PLOT"):
//
//   node count (uint16)
//   end of the entity section (packed optional): the absolute offset of the
//     first byte after the last plot record
//   per node, in node order (node i has the children 2i + 1 and 2i + 2):
//     min x, min y, max x, max y (int16 each, in cells of the 20000-unit
//       plot grid: floor for minima, ceil for maxima)
//     record (packed optional): absolute offset of the node's plot record,
//       or -1 for a node without objects
//
// Inner nodes carry the union of their children's boxes (and their own when
// they have a record); a box whose min x is not below its max x counts as
// empty in the union, and a node with nothing to unite gets (0, 0, 0, 0).
#include <cstdint>
#include <vector>

#include "magma/cache/PlotTree.h"
#include "magma/mef/BlockHeader.h"

namespace magma {

struct PlotNode6 {
    int16_t minX = 0;
    int16_t minY = 0;
    int16_t maxX = 0;
    int16_t maxY = 0;
    int32_t record = -1;

    bool emptyBox() const { return minX >= maxX; }
    bool operator==(const PlotNode6&) const = default;
};

class BlockPlot6 : public BlockHeader {
public:
    std::vector<PlotNode6>& nodes() { return items; }
    const std::vector<PlotNode6>& nodes() const { return items; }
    int32_t entityEnd() const { return end; }
    void setEntityEnd(int32_t v) { end = v; }

    // Extends the tree with empty nodes up to the end of the level that
    // holds `node` (a complete tree of 2^k - 1 nodes).
    void extendTo(int node);
    // The box in grid cells of a box in map units; (0, 0, 0, 0) when empty.
    static void setCells(PlotNode6& node, const PlotRect& box);
    // The box of a node in map units.
    static PlotRect mapBox(const PlotNode6& node);

    // Replaces every inner node's box by the union described above.
    void uniteInnerBoxes();

    void read(ByteReader& in) override;
    void write(ByteWriter& out) const override;

private:
    std::vector<PlotNode6> items;
    int32_t end = -1;
};

}  // namespace magma
