#include "magma/cache/PlotCutter.h"

#include <cmath>

namespace magma {

namespace {

enum class Side { First, Second, On };

Side sideOf(const PlotPoint& p, const SplitLine& line)
{
    int32_t v = line.acrossX ? p.x : p.y;
    if (v < line.value)
        return Side::First;
    return v > line.value ? Side::Second : Side::On;
}

// Splits one vertex run of a polyline at the line. A vertex on the line stays
// with the part before it; a run that starts on the line takes the side of its
// first vertex off the line (the first child when it never leaves the line).
void divideRun(const std::vector<PlotPoint>& run, const SplitLine& line,
               std::vector<std::vector<PlotPoint>>& firstRuns,
               std::vector<std::vector<PlotPoint>>& secondRuns)
{
    if (run.empty())
        return;
    Side current = Side::First;
    for (const PlotPoint& p : run) {
        Side s = sideOf(p, line);
        if (s != Side::On) {
            current = s;
            break;
        }
    }
    auto emit = [&](std::vector<PlotPoint>&& part, Side side) {
        (side == Side::Second ? secondRuns : firstRuns).push_back(std::move(part));
    };
    std::vector<PlotPoint> part{run[0]};
    Side previous = sideOf(run[0], line);
    for (std::size_t i = 1; i < run.size(); ++i) {
        const PlotPoint& q = run[i];
        Side s = sideOf(q, line);
        if (s == Side::On || s == current) {
            part.push_back(q);
        } else if (previous == Side::On) {
            // The run leaves the line to the other side: divide at the vertex
            // on the line, which both parts keep.
            PlotPoint joint = run[i - 1];
            emit(std::move(part), current);
            part = {joint, q};
            current = s;
        } else {
            PlotPoint joint = PlotCutter::crossing(run[i - 1], q, line);
            part.push_back(joint);
            emit(std::move(part), current);
            part = {joint, q};
            current = s;
        }
        previous = s;
    }
    emit(std::move(part), current);
}

// The part of a closed ring (without its repeated last vertex) on one side
// of the line, the line included (Sutherland-Hodgman against a half-plane).
// Empty when no vertex lies strictly on that side.
std::vector<PlotPoint> clipRing(const std::vector<PlotPoint>& ring, const SplitLine& line,
                                Side keep)
{
    std::vector<PlotPoint> out;
    bool touches = false;
    std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PlotPoint& p = ring[(i + n - 1) % n];
        const PlotPoint& q = ring[i];
        Side sp = sideOf(p, line);
        Side sq = sideOf(q, line);
        bool pIn = sp == keep || sp == Side::On;
        bool qIn = sq == keep || sq == Side::On;
        if (sq == keep)
            touches = true;
        if (qIn) {
            if (!pIn && sq != Side::On)
                out.push_back(PlotCutter::crossing(p, q, line));
            out.push_back(q);
        } else if (pIn && sp != Side::On) {
            out.push_back(PlotCutter::crossing(p, q, line));
        }
    }
    if (!touches)
        return {};
    std::vector<PlotPoint> closed;
    closed.reserve(out.size() + 1);
    for (const PlotPoint& p : out) {
        if (closed.empty() || !(closed.back() == p))
            closed.push_back(p);
    }
    if (closed.size() > 1 && closed.back() == closed.front())
        closed.pop_back();
    closed.push_back(closed.front());
    return closed;
}

}  // namespace

PlotPoint PlotCutter::crossing(const PlotPoint& p, const PlotPoint& q, const SplitLine& line)
{
    // The point p + t (q - p) with t the ratio of the distances to the line;
    // the coordinate across the line is the line's own value.
    if (line.acrossX) {
        long double t = (static_cast<long double>(line.value) - p.x) / (static_cast<long double>(q.x) - p.x);
        long double y = p.y + t * (static_cast<long double>(q.y) - p.y);
        return PlotPoint{line.value, int32_t(std::floor(y + 0.5L))};
    }
    long double t = (static_cast<long double>(line.value) - p.y) / (static_cast<long double>(q.y) - p.y);
    long double x = p.x + t * (static_cast<long double>(q.x) - p.x);
    return PlotPoint{int32_t(std::floor(x + 0.5L)), line.value};
}

std::vector<CutPiece> PlotCutter::cutLine(int node, const std::vector<PlotPoint>& path) const
{
    std::vector<CutPiece> pieces;
    cutLineRuns(node, Runs{path}, pieces);
    return pieces;
}

void PlotCutter::cutLineRuns(int node, Runs runs, std::vector<CutPiece>& pieces) const
{
    if (runs.empty())
        return;
    if (tree.isLeaf(node)) {
        for (auto& run : runs)
            pieces.push_back(CutPiece{node, std::move(run)});
        return;
    }
    SplitLine line = tree.splitLine(node);
    Runs first;
    Runs second;
    for (const auto& run : runs)
        divideRun(run, line, first, second);
    runs.clear();
    cutLineRuns(2 * node + 1, std::move(first), pieces);
    cutLineRuns(2 * node + 2, std::move(second), pieces);
}

std::vector<CutPiece> PlotCutter::cutArea(int node, const std::vector<PlotPoint>& ring) const
{
    std::vector<CutPiece> pieces;
    cutAreaRing(node, ring, pieces);
    return pieces;
}

void PlotCutter::cutAreaRing(int node, std::vector<PlotPoint> ring,
                             std::vector<CutPiece>& pieces) const
{
    if (ring.empty())
        return;
    if (tree.isLeaf(node)) {
        pieces.push_back(CutPiece{node, std::move(ring)});
        return;
    }
    std::vector<PlotPoint> open = ring;
    if (open.size() > 1 && open.back() == open.front())
        open.pop_back();
    SplitLine line = tree.splitLine(node);
    std::vector<PlotPoint> first = clipRing(open, line, Side::First);
    std::vector<PlotPoint> second = clipRing(open, line, Side::Second);
    if (first.empty() && second.empty())
        first = std::move(ring);  // the ring lies on the line itself
    cutAreaRing(2 * node + 1, std::move(first), pieces);
    cutAreaRing(2 * node + 2, std::move(second), pieces);
}

}  // namespace magma
