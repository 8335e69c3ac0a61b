#pragma once
// Cutting of objects that straddle the splits of the plot tree. Starting at
// the deepest node that holds the object, its vertices are cut along the
// split line of every node they cross, down to the leaves; one piece comes
// out per leaf entered. Lines (and links) are cut as polylines, areas as
// closed polygons, each of which is itself closed along the split lines.
#include <cstdint>
#include <vector>

#include "magma/cache/PlotTree.h"

namespace magma {

using PlotPoint = TmPoint<int32_t>;

struct CutPiece {
    int32_t plot;
    std::vector<PlotPoint> vertices;
};

class PlotCutter {
public:
    explicit PlotCutter(const PlotTree& tree) : tree(tree) {}

    // Pieces of a polyline below `node`, in leaf order and, within a leaf,
    // in path order. Consecutive pieces of the path share their end point.
    std::vector<CutPiece> cutLine(int node, const std::vector<PlotPoint>& path) const;

    // Pieces of a closed polygon (last vertex repeating the first) below
    // `node`, one closed polygon per leaf it covers, in leaf order.
    std::vector<CutPiece> cutArea(int node, const std::vector<PlotPoint>& ring) const;

    // Where the segment from p to q crosses the split line (p and q lie on
    // opposite sides of it), rounded to whole units.
    static PlotPoint crossing(const PlotPoint& p, const PlotPoint& q, const SplitLine& line);

private:
    using Runs = std::vector<std::vector<PlotPoint>>;

    void cutLineRuns(int node, Runs runs, std::vector<CutPiece>& pieces) const;
    void cutAreaRing(int node, std::vector<PlotPoint> ring, std::vector<CutPiece>& pieces) const;

    const PlotTree& tree;
};

}  // namespace magma
