/*
 * Packs and unpacks the point encodings of the coordinate widths and picks the narrowest width for
 * a magnitude. Even widths store x and y as whole little-endian fields of width / 2 bytes each.
 * Odd widths store the high parts of x and y in (width - 1) / 2 bytes each, around one shared byte
 * that holds both low nibbles. The ByteWriter and ByteReader overloads wrap the raw-pointer
 * versions, using an 8-byte buffer or the reader's current position.
 */
#include "magma/mef/CoordinateWidth6.h"

namespace magma {
namespace {

constexpr int32_t limits[9] = {0, 0, 126, 2046, 32766, 0x7FFFE, 0x7FFFFE, 0x7FFFFFE, 0x7FFFFFFF};

inline int32_t signExtend(uint32_t v, int bits) {
    uint32_t m = 1u << (bits - 1);
    // Masks the value to the field width before extending it; the 32-bit case is split off because
    // shifting 1u by 32 is undefined.
    v &= (bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Flipping the sign bit and then subtracting it sign-extends the value: with 8 bits, 0xFE
    // gives 0x7E - 0x80 = -2.
    return int32_t((v ^ m) - m);
}

inline void put(uint8_t*& o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) *o++ = uint8_t(v >> (8 * i));
}

inline uint32_t get(const uint8_t*& p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(*p++) << (8 * i);
    return v;
}

}  // namespace

int32_t widthLimit(int width) { return width >= 2 && width <= 8 ? limits[width] : 0; }

int smallestWidth(uint32_t magnitude) {
    for (int w = 2; w <= 7; ++w)
        if (magnitude <= uint32_t(limits[w])) return w;
    return 8;
}

void encodePoint(uint8_t* o, int width, int32_t x, int32_t y) {
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (width % 2 == 0) {
        int bytes = width / 2;
        put(o, ux, bytes);
        put(o, uy, bytes);
        return;
    }
    int bytes = (width - 1) / 2;
    put(o, uint32_t(x >> 4), bytes);
    *o++ = uint8_t(((ux & 0xF) << 4) | (uy & 0xF));
    put(o, uint32_t(y >> 4), bytes);
}

void encodePoint(ByteWriter& out, int width, int32_t x, int32_t y) {
    uint8_t b[8];
    encodePoint(b, width, x, y);
    out.raw(b, size_t(width));
}

void decodePoint(const uint8_t* p, int width, int32_t& x, int32_t& y) {
    if (width % 2 == 0) {
        int bytes = width / 2;
        x = signExtend(get(p, bytes), bytes * 8);
        y = signExtend(get(p, bytes), bytes * 8);
        return;
    }
    int bytes = (width - 1) / 2;
    int32_t hx = signExtend(get(p, bytes), bytes * 8);
    uint32_t mid = *p++;
    int32_t hy = signExtend(get(p, bytes), bytes * 8);
    // hx is the sign-extended high part, so shifting it left by 4 and or-ing in the nibble
    // rebuilds x; for example, hx = -1 with nibble 0xE gives -2.
    x = int32_t(uint32_t(hx) << 4) | int32_t(mid >> 4);
    y = int32_t(uint32_t(hy) << 4) | int32_t(mid & 0xF);
}

void decodePoint(ByteReader& in, int width, int32_t& x, int32_t& y) {
    if (width < 2 || width > 8) ByteReader::fail("bad coordinate width");
    in.need(size_t(width));
    decodePoint(in.current(), width, x, y);
    in.skip(size_t(width));
}

}  // namespace magma
