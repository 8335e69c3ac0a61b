#pragma once
// The parameters of one plot of a graphic entity file, derived from the
// plot's extent: the centre (a multiple of 32768), the shift s (coordinates
// are stored in units of 2^s), whether single-vertex lines get a closing
// zero step (absolute-coordinate flag), and the absolute width a in which a
// point relative to the centre is stored.
#include <cstdint>
#include <limits>

#include "magma/cache/PlotTree.h"

namespace magma {

struct PlotParams6 {
    int32_t cx = std::numeric_limits<int32_t>::max();
    int32_t cy = std::numeric_limits<int32_t>::max();
    int shift = 0;
    bool absolute = false;
    int width = 0;  // absolute width a, 3..7; 0 for "no plot"

    bool valid() const { return width != 0; }

    // From the plot box and a resolution hint (the importer passes 0).
    // Throws zarn::exception "unexpected absolute coordinate width %d" when
    // the box needs more than width 7.
    static PlotParams6 compute(const PlotRect& box, int32_t hint = 0);

    // A map coordinate relative to the centre, in plot units:
    // floor((v - c) / 2^s + 0.5).
    int64_t toPlotX(int32_t x) const { return scale(int64_t(x) - cx); }
    int64_t toPlotY(int32_t y) const { return scale(int64_t(y) - cy); }
    int64_t toMapX(int64_t px) const { return int64_t(cx) + px * (int64_t(1) << shift); }
    int64_t toMapY(int64_t py) const { return int64_t(cy) + py * (int64_t(1) << shift); }

private:
    int64_t scale(int64_t d) const {
        return shift == 0 ? d : (d + (int64_t(1) << (shift - 1))) >> shift;
    }
};

}  // namespace magma
