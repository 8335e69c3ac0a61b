#pragma once
// The floor configuration of a graphic entity file: at which zoom values the
// layer's plots are used. Layout (little-endian):
//
//   offset  size  field
//   0       1     member count m (at most 8)
//   1       4     lower bound (uint32)
//   5       6*m   per member: floor number (uint16), upper bound (uint32)
//
// A zoom value below the lower bound shows nothing (0xFFFF); otherwise the
// floor number of the first member whose upper bound is above it.
#include <cstdint>
#include <vector>

#include "magma/mef/BlockHeader.h"

namespace magma {

struct ConfigFloorMember6 {
    uint16_t floor = 0;
    uint32_t upper = 0;
    bool operator==(const ConfigFloorMember6&) const = default;
};

class ConfigFloor6 : public BlockHeader {
public:
    static constexpr size_t maxMembers = 8;

    uint32_t lower() const { return lowerBound; }
    void setLower(uint32_t v) { lowerBound = v; }
    const std::vector<ConfigFloorMember6>& members() const { return items; }
    // False when the block is full.
    bool addMember(uint16_t floor, uint32_t upper);
    void clear();

    uint16_t lookup(uint32_t zoom) const;

    void read(ByteReader& in) override;
    void write(ByteWriter& out) const override;

    bool operator==(const ConfigFloor6& o) const {
        return lowerBound == o.lowerBound && items == o.items;
    }

private:
    uint32_t lowerBound = 0;
    std::vector<ConfigFloorMember6> items;
};

}  // namespace magma
