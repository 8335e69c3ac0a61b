/*
 * Holds the floor block: a lower bound and at most 8 members of floor number and upper bound, kept
 * in the order they were added. lookup scans them in that order, so the first member whose upper
 * bound is above the zoom value wins.
 */
#include "magma/mef/ConfigFloor6.h"

namespace magma {

bool ConfigFloor6::addMember(uint16_t floor, uint32_t upper) {
    if (items.size() >= maxMembers) return false;
    items.push_back({floor, upper});
    return true;
}

void ConfigFloor6::clear() {
    lowerBound = 0;
    items.clear();
}

uint16_t ConfigFloor6::lookup(uint32_t zoom) const {
    if (zoom < lowerBound) return 0xFFFF;
    for (const auto& m : items)
        if (m.upper > zoom) return m.floor;
    return 0xFFFF;
}

void ConfigFloor6::read(ByteReader& in) {
    clear();
    uint32_t count = in.u8();
    // The count is checked before any member is read, so a corrupt block never grows past
    // maxMembers.
    if (count > maxMembers) ByteReader::fail("too many floor members");
    lowerBound = in.u32();
    for (uint32_t i = 0; i < count; ++i) {
        ConfigFloorMember6 m;
        m.floor = uint16_t(in.u16());
        m.upper = in.u32();
        items.push_back(m);
    }
}

void ConfigFloor6::write(ByteWriter& out) const {
    out.u8(uint32_t(items.size()));
    out.u32(lowerBound);
    for (const auto& m : items) {
        out.u16(m.floor);
        out.u32(m.upper);
    }
}

}  // namespace magma
