#pragma once
// What a search keeps besides the objects it found: one position per object
// found (the object's index in the element set and its representative point)
// and one planar distance per position.
#include <cstdint>

#include "magma/model/ItemSet.h"
#include "magma/model/TmPoint.h"

namespace magma {

struct MpvPosition {
    int32_t element;      // index in the element set searched
    TmPoint<int32_t> at;  // its representative point
};

struct MpvDistance {
    int32_t position;  // index in the position set
    double distance;   // planar distance, in the projector's unit
};

using MpvPositionSet = ItemSet<MpvPosition, 0xCC>;
using MpvDistanceSet = ItemSet<MpvDistance, 0x100>;

}  // namespace magma
