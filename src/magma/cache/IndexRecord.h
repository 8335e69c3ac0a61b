#pragma once
// The index file of the import cache, "index.num": one 13-byte record per
// map object, little-endian, no padding.
//
//   offset  size  field
//   0       2     plot (0 until plots are filled)
//   2       2     meat (0 until plot indices are sorted; later the number
//                 given by the entity writer, 0xFFFF for an object it did
//                 not write)
//   4       1     style
//   5       4     offset of the object's line in "shape.txt"
//   9       4     offset of the object's attribute line in "texts.txt", or
//                 0xFFFFFFFF when the object has no attribute values
#include <cstdint>

namespace magma {

struct IndexRecord {
    static constexpr int32_t size = 13;
    static constexpr int32_t textOffsetAt = 9;
    static constexpr uint32_t noAttributes = 0xFFFFFFFF;

    uint16_t plot = 0;
    uint16_t meat = 0;
    uint8_t style = 0;
    uint32_t shapeOffset = 0;
    uint32_t textOffset = noAttributes;

    void store(uint8_t* out) const
    {
        put16(out, plot);
        put16(out + 2, meat);
        out[4] = style;
        put32(out + 5, shapeOffset);
        put32(out + 9, textOffset);
    }

    static IndexRecord load(const uint8_t* in)
    {
        IndexRecord r;
        r.plot = get16(in);
        r.meat = get16(in + 2);
        r.style = in[4];
        r.shapeOffset = get32(in + 5);
        r.textOffset = get32(in + 9);
        return r;
    }

    static void put16(uint8_t* p, uint16_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    static void put32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
    static uint32_t get32(const uint8_t* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
};

}  // namespace magma
