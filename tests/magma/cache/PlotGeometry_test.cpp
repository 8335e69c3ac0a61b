// The plot tree and the cutting of objects along its splits, without files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "magma/cache/PlotCutter.h"
#include "magma/cache/PlotTree.h"

using namespace magma;

namespace {

PlotRect rect(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY)
{
    return PlotRect{minX, minY, maxX, maxY};
}

double shoelace(const std::vector<PlotPoint>& ring)
{
    long double sum = 0;
    for (size_t i = 1; i < ring.size(); ++i)
        sum += (long double)ring[i - 1].x * ring[i].y - (long double)ring[i].x * ring[i - 1].y;
    return double(sum / 2);
}

// A tree over a random sample, median split.
PlotTree randomTree(std::mt19937& rng, int levels, PlotRect box, size_t points)
{
    std::uniform_int_distribution<int32_t> dx(box.minX, box.maxX);
    std::uniform_int_distribution<int32_t> dy(box.minY, box.maxY);
    std::vector<PlotElement> sample;
    for (size_t i = 0; i < points; ++i)
        sample.push_back({dx(rng), dy(rng), 0});
    PlotTree tree;
    tree.build(sample, levels, &box, nullptr);
    return tree;
}

// Distance from p to the segment a-b.
double distanceToSegment(PlotPoint p, PlotPoint a, PlotPoint b)
{
    double vx = double(b.x) - a.x, vy = double(b.y) - a.y;
    double wx = double(p.x) - a.x, wy = double(p.y) - a.y;
    double len = vx * vx + vy * vy;
    double t = len == 0 ? 0 : std::clamp((wx * vx + wy * vy) / len, 0.0, 1.0);
    return std::hypot(wx - t * vx, wy - t * vy);
}

}  // namespace

TEST(PlotLevels, StepCountsAndKindRules)
{
    struct Case { uint64_t n; int steps; };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{6, 2}, Case{7, 3},
                   Case{14, 3}, Case{15, 4}})
        EXPECT_EQ(levelSteps(c.n), c.steps) << c.n;

    struct Kind { int kind; uint64_t weight; int levels; };
    for (Kind k : {Kind{1, 500, 1}, Kind{1, 600, 2}, Kind{16, 1024, 2}, Kind{2, 2047, 1},
                   Kind{4, 2048 * 3, 3}, Kind{8, 4096, 2}, Kind{32, 31, 1}, Kind{32, 64, 2}})
        EXPECT_EQ(plotLevels(k.kind, k.weight), k.levels) << k.kind << " " << k.weight;
}

TEST(PlotLevels, SnappedBoxWidensToGridCells)
{
    EXPECT_EQ(snappedBox(rect(-1, 0, 20000, 20001)), rect(-20000, 0, 20000, 40000));
    EXPECT_EQ(snappedBox(rect(-40000, 39999, -20001, 40000)), rect(-40000, 20000, -20000, 40000));
    EXPECT_TRUE(snappedBox(PlotRect::empty()).isEmpty());
}

TEST(PlotTree, FewSamplePointsGiveMidpointSplits)
{
    // 7 nodes, 3 points: 2 * 3 < 7, so the boxes do not depend on the points.
    PlotRect box = rect(-5, 0, 7, 4);
    std::vector<PlotElement> a{{-5, 0, 0}, {-4, 1, 0}, {-3, 0, 0}};
    std::vector<PlotElement> b{{7, 4, 0}, {6, 4, 0}, {0, 0, 0}};
    PlotTree ta, tb;
    ta.build(a, 3, &box, nullptr);
    tb.build(b, 3, &box, nullptr);
    EXPECT_EQ(ta.nodes(), tb.nodes());
    // Wider than tall: across x at -5/2 + 7/2 = 1; both halves are still
    // wider than tall: across x at -5/2 + 1/2 = -2 and at 1/2 + 7/2 = 3.
    EXPECT_EQ(ta.box(1), rect(-5, 0, 1, 4));
    EXPECT_EQ(ta.box(2), rect(1, 0, 7, 4));
    EXPECT_EQ(ta.box(3), rect(-5, 0, -2, 4));
    EXPECT_EQ(ta.box(4), rect(-2, 0, 1, 4));
    EXPECT_EQ(ta.box(5), rect(1, 0, 3, 4));
    EXPECT_EQ(ta.box(6), rect(3, 0, 7, 4));
    EXPECT_EQ(ta.firstLeaf(), 3);
    // Points get the last leaf that holds them: (0, 0) lies in leaf 4 only,
    // (7, 4) in leaf 6, (1, y) on the border of leaves 4 and 5 goes to 5.
    EXPECT_EQ(b[2].node, 4);
    EXPECT_EQ(b[0].node, 6);
    std::vector<PlotElement> border{{1, 3, 0}};
    PlotTree tc;
    tc.build(border, 3, &box, nullptr);
    EXPECT_EQ(border[0].node, 5);
}

TEST(PlotTree, MedianSplitBalancesTheSample)
{
    // 1000 points crowded at the left end of a wide box, their own box
    // wider than tall.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> dx(0, 1999), dy(0, 999);
    std::vector<PlotElement> sample;
    for (int i = 0; i < 1000; ++i)
        sample.push_back({dx(rng), dy(rng), 0});
    PlotRect box = rect(0, 0, 100000, 1000);
    PlotTree tree;
    tree.build(sample, 4, &box, nullptr);
    ASSERT_EQ(tree.nodeCount(), 15);
    std::vector<int> perLeaf(15, 0);
    for (const PlotElement& p : sample) {
        ASSERT_GE(p.node, tree.firstLeaf());
        EXPECT_TRUE(tree.box(p.node).contains(PlotPoint{p.x, p.y}));
        ++perLeaf[size_t(p.node)];
    }
    for (int leaf = tree.firstLeaf(); leaf < 15; ++leaf)
        EXPECT_EQ(perLeaf[size_t(leaf)], 125) << leaf;
    // The first split is across x, near the middle of the points, not of the box.
    EXPECT_LT(tree.box(1).maxX, 1200);
    EXPECT_GT(tree.box(1).maxX, 800);
    EXPECT_EQ(tree.box(2).maxX, 100000);
}

// The nodes of a level are split on the pool's workers: the boxes and the
// points' leaves are the same whatever their number (duplicates and points
// without a position included).
TEST(PlotTree, MedianSplitIsTheSameWhateverTheWorkers)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> d(-500000, 500000);
    std::vector<PlotElement> reference;
    for (int i = 0; i < 20000; ++i)
        reference.push_back(i % 7 == 0 ? PlotElement{1000, 1000, 0} : PlotElement{d(rng), d(rng) / 3, 0});
    reference.push_back({INT32_MAX, INT32_MAX, 0});
    PlotRect box = rect(-500000, -500000, 500000, 500000);
    std::vector<PlotRect> boxes;
    using Points = std::vector<std::pair<int32_t, int32_t>>;
    std::vector<Points> leaves;  // the points of every leaf, sorted
    for (unsigned workers : {1u, 2u, 0u, 5u}) {
        SCOPED_TRACE(workers);
        std::vector<PlotElement> sample = reference;
        PlotTree tree;
        tree.build(sample, 9, &box, nullptr, workers);
        std::vector<Points> perLeaf(size_t(tree.nodeCount()));
        for (const PlotElement& p : sample)
            perLeaf[size_t(p.node)].emplace_back(p.x, p.y);
        for (auto& leaf : perLeaf)
            std::sort(leaf.begin(), leaf.end());
        if (boxes.empty()) {
            boxes = tree.nodes();
            leaves = perLeaf;
            continue;
        }
        ASSERT_EQ(tree.nodes().size(), boxes.size());
        for (size_t n = 0; n < boxes.size(); ++n) {
            EXPECT_EQ(tree.box(int(n)).minX, boxes[n].minX) << n;
            EXPECT_EQ(tree.box(int(n)).minY, boxes[n].minY) << n;
            EXPECT_EQ(tree.box(int(n)).maxX, boxes[n].maxX) << n;
            EXPECT_EQ(tree.box(int(n)).maxY, boxes[n].maxY) << n;
        }
        EXPECT_TRUE(perLeaf == leaves);
    }
}

TEST(PlotTree, DeepestNodeAndSplitLine)
{
    PlotRect box = rect(0, 0, 100, 50);
    std::vector<PlotElement> none;
    PlotTree tree;
    tree.build(none, 3, &box, nullptr);
    EXPECT_EQ(tree.deepestNodeOf(rect(10, 10, 20, 20)), 3);
    EXPECT_EQ(tree.deepestNodeOf(rect(10, 10, 60, 20)), 0);
    EXPECT_EQ(tree.deepestNodeOf(rect(10, 10, 20, 40)), 1);
    SplitLine root = tree.splitLine(0);
    EXPECT_TRUE(root.acrossX);
    EXPECT_EQ(root.value, 50);
    SplitLine left = tree.splitLine(1);
    EXPECT_FALSE(left.acrossX);
    EXPECT_EQ(left.value, 25);
}

TEST(PlotCutter, LineAcrossOneSplitBecomesTwoPieces)
{
    PlotRect box = rect(0, 0, 100, 50);
    std::vector<PlotElement> none;
    PlotTree tree;
    tree.build(none, 2, &box, nullptr);  // leaves 1 (x <= 50) and 2 (x >= 50)
    PlotCutter cutter(tree);
    auto pieces = cutter.cutLine(0, {{10, 10}, {90, 30}});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].plot, 1);
    EXPECT_EQ(pieces[1].plot, 2);
    EXPECT_EQ(pieces[0].vertices, (std::vector<PlotPoint>{{10, 10}, {50, 20}}));
    EXPECT_EQ(pieces[1].vertices, (std::vector<PlotPoint>{{50, 20}, {90, 30}}));

    // A vertex on the line stays with the part before it; the path is divided
    // there when it goes on to the other side.
    pieces = cutter.cutLine(0, {{10, 10}, {50, 10}, {50, 40}, {80, 40}});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].vertices, (std::vector<PlotPoint>{{10, 10}, {50, 10}, {50, 40}}));
    EXPECT_EQ(pieces[1].vertices, (std::vector<PlotPoint>{{50, 40}, {80, 40}}));

    // Going back and forth gives two pieces in the first leaf.
    pieces = cutter.cutLine(0, {{10, 10}, {70, 10}, {10, 20}});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].plot, 1);
    EXPECT_EQ(pieces[1].plot, 1);
    EXPECT_EQ(pieces[2].plot, 2);
}

TEST(PlotCutter, PiecesOfRandomLinesStayInTheirLeavesAndJoinBack)
{
    std::mt19937 rng(11);
    PlotRect box = rect(-1000000, -500000, 1000000, 700000);
    PlotTree tree = randomTree(rng, 6, box, 5000);
    PlotCutter cutter(tree);
    std::uniform_int_distribution<int32_t> dx(box.minX, box.maxX), dy(box.minY, box.maxY);
    for (int round = 0; round < 200; ++round) {
        std::vector<PlotPoint> path;
        for (int i = 0; i < 12; ++i)
            path.push_back({dx(rng), dy(rng)});
        auto pieces = cutter.cutLine(0, path);
        ASSERT_FALSE(pieces.empty());
        for (const CutPiece& piece : pieces) {
            ASSERT_TRUE(tree.isLeaf(piece.plot));
            ASSERT_GE(piece.vertices.size(), 2u);
            for (PlotPoint p : piece.vertices)
                ASSERT_TRUE(tree.box(piece.plot).contains(PlotPoint{p.x, p.y})) << round;
        }
        // Chain the pieces end to start, beginning with the one that starts
        // the path; every piece is used once.
        std::vector<bool> used(pieces.size(), false);
        std::vector<PlotPoint> joined;
        PlotPoint at = path.front();
        for (size_t n = 0; n < pieces.size(); ++n) {
            size_t k = 0;
            while (k < pieces.size() && (used[k] || !(pieces[k].vertices.front() == at)))
                ++k;
            ASSERT_LT(k, pieces.size()) << "no piece continues the path, round " << round;
            used[k] = true;
            const auto& v = pieces[k].vertices;
            joined.insert(joined.end(), v.begin() + (joined.empty() ? 0 : 1), v.end());
            at = v.back();
        }
        ASSERT_EQ(joined.back(), path.back());
        // The original vertices appear in order; the inserted ones lie on
        // the segment between them (within the rounding of up to one
        // crossing per level).
        size_t j = 0;
        for (size_t i = 0; i < path.size(); ++i) {
            while (j < joined.size() && !(joined[j] == path[i])) {
                ASSERT_GT(i, 0u);
                EXPECT_LE(distanceToSegment(joined[j], path[i - 1], path[i]), 0.75 * 6);
                ++j;
            }
            ASSERT_LT(j, joined.size()) << "vertex " << i << " lost, round " << round;
            ++j;
        }
    }
}

TEST(PlotCutter, PiecesOfRandomAreasAreClosedInsideTheirLeavesAndKeepTheArea)
{
    std::mt19937 rng(5);
    PlotRect box = rect(0, 0, 2000000, 1000000);
    PlotTree tree = randomTree(rng, 5, box, 3000);
    PlotCutter cutter(tree);
    std::uniform_real_distribution<double> angleJitter(0.0, 0.5), radius(0.2, 1.0);
    for (int round = 0; round < 200; ++round) {
        // A star-shaped (often concave) polygon around a random centre.
        std::uniform_int_distribution<int32_t> cx(300000, 1700000), cy(300000, 700000);
        int32_t x0 = cx(rng), y0 = cy(rng);
        std::vector<PlotPoint> ring;
        int n = 5 + round % 20;
        for (int i = 0; i < n; ++i) {
            double a = (i + angleJitter(rng)) * 2 * M_PI / n;
            double r = radius(rng) * 290000;
            ring.push_back({x0 + int32_t(r * std::cos(a)), y0 + int32_t(r * std::sin(a))});
        }
        ring.push_back(ring.front());
        auto pieces = cutter.cutArea(0, ring);
        ASSERT_FALSE(pieces.empty());
        double total = 0;
        for (const CutPiece& piece : pieces) {
            ASSERT_TRUE(tree.isLeaf(piece.plot));
            ASSERT_GE(piece.vertices.size(), 4u);
            EXPECT_EQ(piece.vertices.front(), piece.vertices.back());
            for (PlotPoint p : piece.vertices)
                ASSERT_TRUE(tree.box(piece.plot).contains(PlotPoint{p.x, p.y})) << round;
            total += shoelace(piece.vertices);
        }
        double original = shoelace(ring);
        // The pieces share their crossing points, so they add up to the ring
        // with those points inserted. Each is rounded to whole units, by up to
        // one unit per level it was cut at, which moves the area by at most
        // that distance times half the edge it sits on.
        double perimeter = 0;
        for (size_t i = 1; i < ring.size(); ++i)
            perimeter += std::hypot(double(ring[i].x) - ring[i - 1].x, double(ring[i].y) - ring[i - 1].y);
        EXPECT_NEAR(total, original, 0.5 * 5 * perimeter) << round;
        EXPECT_LT(0.5 * 5 * perimeter, 1e-3 * std::abs(original));
        for (size_t a = 0; a < pieces.size(); ++a)
            for (size_t b = a + 1; b < pieces.size(); ++b)
                EXPECT_NE(pieces[a].plot, pieces[b].plot) << "one piece per leaf";
    }
}
