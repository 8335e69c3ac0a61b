/*
 * Reads and writes the plot information block. The centre is kept in map units and stored divided
 * by 32768. The member count shares a byte with the shift, so at most 15 members fit.
 */
#include "magma/mef/PlotInfo6.h"

namespace magma {

void PlotInfo6::read(ByteReader& in) {
    cx = int32_t(int16_t(in.u16())) * 32768;
    cy = int32_t(int16_t(in.u16())) * 32768;
    uint32_t b = in.u8();
    shift = int(b >> 4);
    members.resize(b & 0xF);
    for (auto& m : members) {
        m.count = in.packedShort();
        uint32_t d = in.u8();
        m.steps = int(d >> 6);
        m.relative = int((d >> 3) & 7);
        m.absolute = int(d & 7);
    }
}

void PlotInfo6::write(ByteWriter& out) const {
    out.u16(uint16_t(int16_t(cx / 32768)));
    out.u16(uint16_t(int16_t(cy / 32768)));
    out.u8(uint32_t(shift << 4) | uint32_t(members.size() & 0xF));
    for (const auto& m : members) {
        out.packedShort(m.count);
        out.u8(uint32_t(m.steps << 6 | m.relative << 3 | m.absolute));
    }
}

}  // namespace magma
