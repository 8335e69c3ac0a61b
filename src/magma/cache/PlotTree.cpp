#include "magma/cache/PlotTree.h"

#include <algorithm>
#include <cmath>

#include "zarn/Runner.h"
#include "zarn/WorkerPool.h"

namespace magma {

namespace {

constexpr int32_t noPosition = std::numeric_limits<int32_t>::max();
constexpr int32_t worldExtent = 648000000;

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    return -floorDiv(-a, b);
}

int32_t clampTo(int64_t v, int32_t lo, int32_t hi)
{
    return int32_t(std::clamp<int64_t>(v, lo, hi));
}

// Children split the box across x when it is less tall than wide.
bool splitsAcrossX(const PlotRect& box)
{
    return rectHeight(box) < rectWidth(box);
}

}  // namespace

PlotRect snappedBox(const PlotRect& box)
{
    if (box.isEmpty())
        return box;
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    PlotRect r = PlotRect::empty();
    r.minX = clampTo(floorDiv(box.minX, plotGridStep) * plotGridStep, lo, hi);
    r.minY = clampTo(floorDiv(box.minY, plotGridStep) * plotGridStep, lo, hi);
    r.maxX = clampTo(ceilDiv(box.maxX, plotGridStep) * plotGridStep, lo, hi);
    r.maxY = clampTo(ceilDiv(box.maxY, plotGridStep) * plotGridStep, lo, hi);
    return r;
}

int levelSteps(uint64_t n)
{
    int steps = 0;
    for (uint64_t s = 0; s < n; s = 2 * s + 2)
        ++steps;
    return steps;
}

int plotLevels(int kind, uint64_t weight)
{
    switch (kind) {
    case 2:  // line
    case 4:  // area
    case 8:  // link: weighed by its vertices like a line
        return levelSteps(weight / 2048) + 1;
    case 32:  // mark
        return levelSteps(weight / 32) + 1;
    default:  // icon, text
        return levelSteps(weight / 512) + 1;
    }
}

PlotTree::PlotTree() : boxes(1, PlotRect::empty()) {}

void PlotTree::setSingle(const PlotRect& box)
{
    boxes.assign(1, box);
}

void PlotTree::build(std::vector<PlotElement>& sample, int levels, const PlotRect* box,
                     zarn::Runner* progress, unsigned workers)
{
    levels = std::clamp(levels, 1, 30);
    boxes.assign((std::size_t(1) << levels) - 1, PlotRect::empty());
    if (box) {
        boxes[0] = *box;
    } else {
        boxes[0] = PlotRect{-worldExtent, -worldExtent, worldExtent, worldExtent};
    }
    if (progress)
        progress->start(levels);
    if (levels > 1) {
        if (2 * sample.size() < boxes.size())
            splitRegular(sample, levels, progress);
        else
            splitMedian(sample, levels, progress, workers);
    }
    if (progress)
        progress->setPosition(-1);
}

void PlotTree::halveNode(int node)
{
    const PlotRect& box = boxes[std::size_t(node)];
    PlotRect first = box;
    PlotRect second = box;
    if (splitsAcrossX(box)) {
        int32_t mid = box.minX / 2 + box.maxX / 2;
        first.maxX = mid;
        second.minX = mid;
    } else {
        int32_t mid = box.minY / 2 + box.maxY / 2;
        first.maxY = mid;
        second.minY = mid;
    }
    boxes[std::size_t(2 * node + 1)] = first;
    boxes[std::size_t(2 * node + 2)] = second;
}

void PlotTree::splitRegular(std::vector<PlotElement>& sample, int levels, zarn::Runner* progress)
{
    for (int level = 0; level + 1 < levels; ++level) {
        int begin = (1 << level) - 1;
        int end = (1 << (level + 1)) - 1;
        for (int node = begin; node < end; ++node)
            halveNode(node);
        if (progress)
            progress->step();
    }
    for (PlotElement& p : sample) {
        int leaf = leafOf(p.x, p.y);
        if (leaf >= 0)
            p.node = leaf;
    }
}

// The last leaf (in node order) whose box holds the point, or -1. Going down
// into the second child whenever it holds the point finds exactly that leaf,
// because every leaf below a second child comes after every leaf below its
// sibling.
int PlotTree::leafOf(int32_t x, int32_t y) const
{
    int node = 0;
    if (!boxes[0].contains(TmPoint<int32_t>{x, y}))
        return -1;
    while (!isLeaf(node)) {
        int second = 2 * node + 2;
        if (boxes[std::size_t(second)].contains(TmPoint<int32_t>{x, y}))
            node = second;
        else if (boxes[std::size_t(second - 1)].contains(TmPoint<int32_t>{x, y}))
            node = second - 1;
        else
            return -1;
    }
    return node;
}

void PlotTree::splitMedian(std::vector<PlotElement>& sample, int levels, zarn::Runner* progress,
                           unsigned workers)
{
    for (PlotElement& p : sample)
        p.node = 0;
    // The nodes of a level own disjoint runs of the sample and write only
    // their own children's boxes: they are split on the pool's workers.
    zarn::WorkerPool pool(workers);
    // starts[k] .. starts[k + 1] are the points of the k-th node of a level.
    std::vector<std::size_t> starts{0, sample.size()};
    for (int level = 0; level + 1 < levels; ++level) {
        int first = (1 << level) - 1;
        const std::size_t nodes = starts.size() - 1;
        std::vector<std::size_t> next(2 * nodes + 1);
        pool.forEach(nodes, [&](std::size_t k, unsigned) {
            PlotElement* begin = sample.data() + starts[k];
            PlotElement* end = sample.data() + starts[k + 1];
            int node = first + int(k);
            splitNodeMedian(node, begin, end);
            std::size_t middle = starts[k] + (starts[k + 1] - starts[k] + 1) / 2;
            if (end - begin < 2) {
                // No median: the box was halved; a lone point goes where it lies.
                bool inSecond = begin != end
                    && boxes[std::size_t(2 * node + 2)].contains(TmPoint<int32_t>{begin->x, begin->y});
                middle = inSecond ? starts[k] : starts[k + 1];
            }
            for (PlotElement* p = begin; p != end; ++p)
                p->node = (std::size_t(p - sample.data()) < middle) ? 2 * node + 1 : 2 * node + 2;
            next[2 * k + 1] = middle;
            next[2 * k + 2] = starts[k + 1];
        });
        starts.swap(next);
        if (progress)
            progress->step();
    }
}

// Splits one node at the median of its points across the longer side of
// the points' box. A node with fewer than two points has no median and is
// halved across the longer side of its own box.
void PlotTree::splitNodeMedian(int node, PlotElement* begin, PlotElement* end)
{
    if (end - begin < 2) {
        halveNode(node);
        return;
    }
    PlotRect points = PlotRect::empty();
    for (const PlotElement* p = begin; p != end; ++p) {
        if (p->x != noPosition || p->y != noPosition)
            points.join(TmPoint<int32_t>{p->x, p->y});
    }
    bool acrossX = !points.isEmpty() && rectHeight(points) < rectWidth(points);
    auto key = [acrossX](const PlotElement& p) { return acrossX ? p.x : p.y; };
    auto less = [&key](const PlotElement& a, const PlotElement& b) { return key(a) < key(b); };

    // m = (i + l + 1) / 2 with the node's points at i .. l - 1.
    PlotElement* m = begin + (end - begin + 1) / 2;
    std::nth_element(begin, m, end, less);
    int64_t upper = key(*m);
    int64_t lower = key(*std::max_element(begin, m, less));
    int64_t split = (lower + upper) / 2;

    const PlotRect& box = boxes[std::size_t(node)];
    PlotRect first = box;
    PlotRect second = box;
    if (acrossX) {
        if (!box.isEmpty())
            split = std::clamp<int64_t>(split, box.minX, box.maxX);
        first.maxX = int32_t(split);
        second.minX = int32_t(split);
    } else {
        if (!box.isEmpty())
            split = std::clamp<int64_t>(split, box.minY, box.maxY);
        first.maxY = int32_t(split);
        second.minY = int32_t(split);
    }
    boxes[std::size_t(2 * node + 1)] = first;
    boxes[std::size_t(2 * node + 2)] = second;
}

int PlotTree::deepestNodeOf(const PlotRect& objectBox) const
{
    int node = 0;
    while (!isLeaf(node)) {
        int first = 2 * node + 1;
        if (boxes[std::size_t(first)].contains(objectBox))
            node = first;
        else if (boxes[std::size_t(first + 1)].contains(objectBox))
            node = first + 1;
        else
            break;
    }
    return node;
}

// Children that share their y range were split across x (a split across y
// keeps the x range; children equal in both ranges are the same box, and
// either reading puts every point inside both).
SplitLine PlotTree::splitLine(int node) const
{
    const PlotRect& first = boxes[std::size_t(2 * node + 1)];
    const PlotRect& second = boxes[std::size_t(2 * node + 2)];
    if (first.minY == second.minY && first.maxY == second.maxY)
        return SplitLine{true, first.maxX};
    return SplitLine{false, first.maxY};
}

}  // namespace magma
