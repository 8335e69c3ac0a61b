// Builds a plot tree and cuts a line and an area read from the input; every
// piece must lie inside its leaf's box, area pieces must be closed, and the
// line's pieces must carry all its vertices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "magma/cache/PlotCutter.h"
#include "magma/cache/PlotTree.h"

using namespace magma;

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    bool take(int32_t& v)
    {
        if (size < 4)
            return false;
        std::memcpy(&v, data, 4);
        data += 4;
        size -= 4;
        return true;
    }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    int32_t levelsRaw = 0, a = 0, b = 0, c = 0, d = 0;
    if (!in.take(levelsRaw) || !in.take(a) || !in.take(b) || !in.take(c) || !in.take(d))
        return 0;
    int levels = 1 + int(uint32_t(levelsRaw) % 6);
    PlotRect box{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
    std::vector<PlotPoint> path;
    int32_t x = 0, y = 0;
    while (path.size() < 64 && in.take(x) && in.take(y)) {
        int64_t w = int64_t(box.maxX) - box.minX + 1, h = int64_t(box.maxY) - box.minY + 1;
        path.push_back({int32_t(box.minX + int64_t(uint32_t(x)) % w),
                        int32_t(box.minY + int64_t(uint32_t(y)) % h)});
    }
    if (path.empty())
        return 0;
    // The sample is the path itself: median splits through its vertices.
    std::vector<PlotElement> sample;
    for (const PlotPoint& p : path)
        sample.push_back({p.x, p.y, 0});
    PlotTree tree;
    tree.build(sample, levels, &box, nullptr);
    PlotCutter cutter(tree);

    PlotRect pathBox = PlotRect::empty();
    for (const PlotPoint& p : path)
        pathBox.join(p);
    int node = tree.deepestNodeOf(pathBox);
    size_t vertices = 0;
    for (const CutPiece& piece : cutter.cutLine(node, path)) {
        check(tree.isLeaf(piece.plot));
        for (const PlotPoint& p : piece.vertices)
            check(tree.box(piece.plot).contains(p));
        vertices += piece.vertices.size();
    }
    check(vertices >= path.size());

    std::vector<PlotPoint> ring = path;
    ring.push_back(ring.front());
    for (const CutPiece& piece : cutter.cutArea(node, ring)) {
        check(tree.isLeaf(piece.plot));
        check(!piece.vertices.empty() && piece.vertices.front() == piece.vertices.back());
        for (const PlotPoint& p : piece.vertices)
            check(tree.box(piece.plot).contains(p));
    }
    return 0;
}
