/*
 * Unpacks PACK2 and PACK3 into a map position, and maps the no-position marker to none.
 */
#include "tie_deps/PackedPosition.h"

namespace tie_deps {

magma::TmPoint<int32_t> decodePack(int64_t pack2, int64_t pack3)
{
    // pack2 0xFFFF and pack3 0x20 give xr = -1 × 16 + 2 = -14.
    int32_t xr = int32_t(int16_t(uint16_t(pack2 & 0xFFFF))) * 16 + int32_t((pack3 >> 4) & 0xF);
    int32_t yr = int32_t(int16_t(uint16_t((pack3 >> 8) & 0xFFFF))) * 16 + int32_t(pack3 & 0xF);
    magma::TmPoint<int32_t> at{(xr - packOffsetX) * packStep, (yr + packOffsetY) * packStep};
    return at == packNoPosition ? magma::TmPoint<int32_t>::none() : at;
}

}  // namespace tie_deps
