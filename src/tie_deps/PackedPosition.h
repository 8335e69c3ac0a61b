#pragma once
// Positions packed into the two columns of a postcode relation:
//
//   PACK2  signed 16 bits: the high 16 bits of the x row  xr
//   PACK3  24 bits: bits 8-23 the high 16 bits (signed) of the y row yr,
//          bits 4-7 the low 4 bits of xr, bits 0-3 the low 4 bits of yr
//
//   x = (xr - 194000) x 64     y = (yr + 3094500) x 64   (map units)
//
// The position (6368128, 219101888) marks a postcode without a position.
#include <cstdint>

#include "magma/model/TmPoint.h"

namespace tie_deps {

inline constexpr int32_t packStep = 64;
inline constexpr int32_t packOffsetX = 194000;
inline constexpr int32_t packOffsetY = 3094500;
inline constexpr magma::TmPoint<int32_t> packNoPosition{6368128, 219101888};

// The map position of a packed pair; "no position" for the marker.
magma::TmPoint<int32_t> decodePack(int64_t pack2, int64_t pack3);

}  // namespace tie_deps
