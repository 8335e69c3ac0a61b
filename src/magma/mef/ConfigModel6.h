#pragma once
// The model configuration of a graphic entity file: which styles are drawn
// at which zoom values. Layout (little-endian):
//
//   offset  size  field
//   0       1     style count S (the highest style index used plus one)
//   1       1     member count m
//   2       ...   per member:
//                   kind mask (uint8)
//                   style set, ceil(S / 8) bytes: style i is bit 0x80 >> (i % 8)
//                     of byte i / 8
//                   lower bound, upper bound, second upper bound (uint32 each)
//
// Members stay sorted by kind mask, lower bound, second upper bound, upper
// bound.
#include <array>
#include <cstdint>
#include <vector>

#include "magma/mef/BlockHeader.h"

namespace magma {

// A set of up to 256 style indices.
class StyleSet256 {
public:
    void set(unsigned style) { bits[style >> 3] |= uint8_t(0x80u >> (style & 7)); }
    bool test(unsigned style) const { return style < 256 && (bits[style >> 3] & (0x80u >> (style & 7))); }
    void unite(const StyleSet256& o) {
        for (size_t i = 0; i < bits.size(); ++i) bits[i] |= o.bits[i];
    }
    bool empty() const {
        for (uint8_t b : bits)
            if (b) return false;
        return true;
    }
    // One past the highest style in the set (0 when empty).
    unsigned extent() const;
    std::array<uint8_t, 32> bits{};
    bool operator==(const StyleSet256&) const = default;
};

struct ConfigModelMember6 {
    uint8_t kindMask = 0;
    StyleSet256 styles;
    uint32_t lower = 0;
    uint32_t upper = 0;
    uint32_t upper2 = 0;
    bool operator==(const ConfigModelMember6&) const = default;
};

class ConfigModel6 : public BlockHeader {
public:
    // Sets the style's bit in the member with the same kind mask and bounds,
    // or appends a member holding only that style; keeps the members sorted.
    void add(unsigned style, uint8_t kindMask, uint32_t lower, uint32_t upper, uint32_t upper2);
    void clear() { items.clear(); }

    const std::vector<ConfigModelMember6>& members() const { return items; }
    // The highest style index of any member plus one.
    unsigned styleCount() const;

    // The styles of every member whose kind mask shares a bit with `kindMask`,
    // whose lower bound is at most `zoom` and whose upper bound (the second
    // one with useSecond) is above it.
    StyleSet256 query(uint32_t zoom, uint8_t kindMask, bool useSecond = false) const;

    void read(ByteReader& in) override;
    // Throws zarn::exception for more than 255 styles or members, which the
    // block cannot record.
    void write(ByteWriter& out) const override;

    bool operator==(const ConfigModel6& o) const { return items == o.items; }

private:
    std::vector<ConfigModelMember6> items;
};

}  // namespace magma
