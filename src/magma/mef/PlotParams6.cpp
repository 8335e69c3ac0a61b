/*
 * Chooses a plot's centre, shift and absolute coordinate width from its box.
 */
#include "magma/mef/PlotParams6.h"

#include <algorithm>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace magma {
namespace {

// 32768 * floor((lo + hi) / 65536 + 0.5), with floor division.
int32_t centreOf(int32_t lo, int32_t hi) {
    int64_t sum = int64_t(lo) + hi + 32768;
    // Uses floor division for negative sums; for example, lo = 0 and hi = 100000 give sum 132768,
    // q = 2 and centre 65536.
    int64_t q = sum >= 0 ? sum / 65536 : -((-sum + 65535) / 65536);
    return int32_t(q * 32768);
}

}  // namespace

PlotParams6 PlotParams6::compute(const PlotRect& box, int32_t hint) {
    PlotParams6 p;
    p.cx = centreOf(box.minX, box.maxX);
    p.cy = centreOf(box.minY, box.maxY);
    p.shift = 5;
    if (hint > 0) {
        int32_t h = hint / 2;
        // Starting from hint / 2, each halving of h while it is at least 1000 raises the shift by
        // one, up to 15.
        while (h >= 1000 && p.shift < 15) {
            h /= 2;
            ++p.shift;
        }
    }
    p.absolute = hint == 0;
    int64_t e = std::max({int64_t(p.cx) - box.minX, int64_t(box.maxX) - p.cx,
                          int64_t(p.cy) - box.minY, int64_t(box.maxY) - p.cy});
    int a = 3;
    // With e = 65536 and shift 5, v is 128, so a becomes 4; widths above 7 throw.
    int64_t v = std::max<int64_t>(e, 0) / (int64_t(1) << p.shift) / 16;
    while (v >= 64) {
        ++a;
        v /= 16;
    }
    if (a > 7) ZARN_THROW("unexpected absolute coordinate width %d", a);
    p.width = a;
    return p;
}

}  // namespace magma
