#pragma once
// Coordinate widths of the graphic entity file. A width w (2 to 8) is the
// number of 4-bit units per coordinate, so a point (x, y) takes w bytes.
// Multi-byte parts are little-endian two's-complement values cut to the width:
//
//   w  bytes
//   2  x (8 bits), y (8 bits)
//   3  x >> 4 (8 bits); (x & 0xF) << 4 | (y & 0xF); y >> 4 (8 bits)
//   4  x (16 bits), y (16 bits)
//   5  x >> 4 (16 bits); (x & 0xF) << 4 | (y & 0xF); y >> 4 (16 bits)
//   6  x (24 bits), y (24 bits)
//   7  x >> 4 (24 bits); (x & 0xF) << 4 | (y & 0xF); y >> 4 (24 bits)
//   8  x (32 bits), y (32 bits)
#include <cstdint>

#include "magma/mef/ByteBuffer.h"

namespace magma {

// The largest magnitude a relative difference of width w may have (126 for
// 2, 2046 for 3, ... 0x7FFFFFE for 7); 0x7FFFFFFF for 8.
int32_t widthLimit(int width);

// The smallest width 2..7 whose limit holds for `magnitude`, or 8 when none does.
int smallestWidth(uint32_t magnitude);

// Writes the w-byte encoding of (x, y) at out (which has room for w bytes).
void encodePoint(uint8_t* out, int width, int32_t x, int32_t y);
void encodePoint(ByteWriter& out, int width, int32_t x, int32_t y);

// Reads a point of width w; widths outside 2..8 fail.
void decodePoint(ByteReader& in, int width, int32_t& x, int32_t& y);
void decodePoint(const uint8_t* in, int width, int32_t& x, int32_t& y);

}  // namespace magma
