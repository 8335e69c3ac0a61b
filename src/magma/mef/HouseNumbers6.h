#pragma once
// House numbers and link reference codes of the link and text chunks of a
// plot record.
//
// Format "brblerel" (begin right, begin left, end right, end left): a flags
// byte, then the values that are present; each value has 2 bits of the
// flags byte, the first value in the top bits:
//   1 = a number below 256 (1 byte), 2 = a number below 65536 (2 bytes),
//   3 = any other non-empty value as UTF-8 with a zero byte, 0 = empty.
// Format "coordinate": the number of house points (packed long), then per
// point: a flags byte, the point ((x + 4) >> 3, (y + 4) >> 3) in width 7,
// and two values with 3 bits each of the flags byte (first value in bits 3
// to 5, second in bits 0 to 2):
//   1 = below 256 (1 byte), 2 = below 65536 (2 bytes),
//   3 = below 16777216 (3 bytes: the low byte, then the next 16 bits),
//   4 = other non-empty text as UTF-8 with a zero byte, 0 = empty.
// A value counts as a number when it is a plain decimal number: digits only,
// without a leading zero (so that "007" keeps its zeros as text).
//
// Link reference code: the second-text offset d, the first-text offset t
// (0xFFFF when absent) and the house format f (0, 1, 2) in 1 to 4 bytes.
// The first byte is 80 f + 8 case + 3 data bits:
//   case 0: d, t absent               b0
//   case 1: d absent, t < 2048        b0 | t >> 8;  t & 0xFF
//   case 2: d absent                  b0;  t >> 8;  t & 0xFF
//   case 3: t absent, d < 8           b0 | d
//   case 4: t absent, d < 2048        b0 | d >> 8;  d & 0xFF
//   case 5: t absent                  b0;  d >> 8;  d & 0xFF
//   case 6: d < 16, t < 128           b0 | d >> 1;  (d << 7 | t) & 0xFF
//   case 7: d < 128, t < 4096         b0 | d >> 4;  (d << 4 | t >> 8) & 0xFF;  t & 0xFF
//   case 8: d < 256, t < 2048         b0 | d >> 5;  (d << 3 | t >> 8) & 0xFF;  t & 0xFF
//   case 9: d < 4096, t < 32768       b0 | d >> 9;  (d >> 1) & 0xFF;  (d << 7 | t >> 8) & 0xFF;  t & 0xFF
// The first case whose condition holds is used.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "magma/mef/ByteBuffer.h"
#include "magma/model/HouseNumbers.h"

namespace magma {

inline constexpr uint16_t noTextOffset = 0xFFFF;

// The value of a plain decimal number below `limit`, or -1.
int64_t plainNumber(std::u16string_view text, int64_t limit);

void writeHouseQuad(ByteWriter& out, const HouseQuadBase& quad);
HouseQuadBase readHouseQuad(ByteReader& in);

void writeHousePoints(ByteWriter& out, const HousePointBase& points);
HousePointBase readHousePoints(ByteReader& in);

// Re-encodes house numbers held as the model's bytes (HouseNumbers.h) into the
// file's form; false when the bytes are malformed.
bool writeModelHouse(ByteWriter& out, int32_t format, const uint8_t* data, size_t size);

// The house point's position as stored (resolution 8 map units).
inline int32_t housePointCell(int32_t v) { return int32_t((int64_t(v) + 4) >> 3); }

// Appends the reference code; false (nothing written) when no case fits.
bool writeLinkCode(ByteWriter& out, uint32_t second, uint32_t first, int houseFormat);

struct LinkCode6 {
    uint32_t second = noTextOffset;
    uint32_t first = noTextOffset;
    int houseFormat = HouseNone;
};
LinkCode6 readLinkCode(ByteReader& in);

}  // namespace magma
