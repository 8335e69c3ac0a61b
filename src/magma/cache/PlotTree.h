#pragma once
// The plot tree of an import: a complete binary tree of boxes over the data's
// extent, stored as an array (node i has the children 2i+1 and 2i+2). With L
// levels there are 2^L - 1 nodes; the nodes from (2^L - 2) / 2 on are the
// leaves, and a plot number is a leaf's node number. The tree is built from a
// sample of the objects' points so that every plot holds a similar amount of
// data (median split), or by halving boxes when the sample is too thin
// (regular split).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "magma/model/TmPoint.h"

namespace zarn {
class Runner;
}

namespace magma {

// Cell size of the plot grid shared by the cache and the entity writer.
inline constexpr int32_t plotGridStep = 20000;

// Boxes of the tree are the model's boxes, bounds inclusive.
using PlotRect = TmRect<int32_t>;

inline int64_t rectWidth(const PlotRect& r) { return int64_t(r.maxX) - r.minX; }
inline int64_t rectHeight(const PlotRect& r) { return int64_t(r.maxY) - r.minY; }

// The box widened outwards to whole cells of the plot grid; an empty box
// stays empty.
PlotRect snappedBox(const PlotRect& box);

// A sample point and the tree node it currently belongs to.
struct PlotElement {
    int32_t x;
    int32_t y;
    int32_t node;
};

// The number of steps of s = 0, s = 2s + 2, ... until s is not below n.
int levelSteps(uint64_t n);

// Tree levels for an import whose first object has the kind code `kind`
// and whose objects weigh `weight` together. Icons, texts: 512 per plot;
// lines, areas and links: 2048 vertices per plot; marks: 32 per plot.
int plotLevels(int kind, uint64_t weight);

// The line along which a node's box was split between its two children.
struct SplitLine {
    bool acrossX;   // true: the line is x = value; false: y = value
    int32_t value;
};

class PlotTree {
public:
    // One level: the single node 0 with an empty box.
    PlotTree();

    // Builds the tree of `levels` levels over `box` (the whole coordinate
    // range when null) from the sample points, which are reordered and get
    // their nodes. The progress receiver, if any, gets one step per level.
    // The nodes of a level are split on up to `workers` threads of a pool
    // (0: one per core); the tree is the same whatever their number.
    void build(std::vector<PlotElement>& sample, int levels, const PlotRect* box,
               zarn::Runner* progress, unsigned workers = 1);

    // The single node 0 holding `box`.
    void setSingle(const PlotRect& box);

    int nodeCount() const { return int(boxes.size()); }
    int firstLeaf() const { return (nodeCount() - 1) / 2; }
    bool isLeaf(int node) const { return node >= firstLeaf(); }
    const PlotRect& box(int node) const { return boxes[std::size_t(node)]; }
    const std::vector<PlotRect>& nodes() const { return boxes; }

    // The node reached from the root by going down while the box lies wholly
    // inside one child's box (the first child when it fits in both).
    int deepestNodeOf(const PlotRect& objectBox) const;

    // The split line between the children of an inner node. Points below the
    // value go to the first child, points above it to the second.
    SplitLine splitLine(int node) const;

private:
    void splitRegular(std::vector<PlotElement>& sample, int levels, zarn::Runner* progress);
    void splitMedian(std::vector<PlotElement>& sample, int levels, zarn::Runner* progress, unsigned workers);
    void splitNodeMedian(int node, PlotElement* begin, PlotElement* end);
    void halveNode(int node);
    int leafOf(int32_t x, int32_t y) const;

    std::vector<PlotRect> boxes;
};

}  // namespace magma
