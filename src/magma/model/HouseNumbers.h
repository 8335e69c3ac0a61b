#pragma once
// House numbers of links and texts, and the picture formats of marks.
//
// Two house-number formats exist (tuple "house_format"):
//   "brblerel"   (1) four texts: begin right, begin left, end right, end left
//                    (HouseQuadBase)
//   "coordinate" (2) house numbers placed at coordinates: per point two texts
//                    (HousePointBase)
// "none" (0) means no house numbers.
//
// In a collection the house numbers of an object are kept as bytes in the
// house byte pool. Byte layout (little-endian, no padding), a "text" being a
// uint32 count n followed by n UTF-16 code units of 2 bytes each:
//   brblerel:   text, text, text, text
//   coordinate: uint32 point count; per point: int32 x, int32 y, text, text
//
// Text form (used inside the text form of a map object): the values escaped
// so that no double quote, vertical bar, semicolon, colon or line break is
// left ('%', '"', '|', ';', ':', CR and LF become %25, %22, %7C, %3B, %3A,
// %0D, %0A):
//   brblerel:   v1;v2;v3;v4
//   coordinate: x:y:v1:v2 for every point, joined by ";" (empty for no point)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "magma/model/TmPoint.h"
#include "zarn/tuple.h"

namespace magma {

enum HouseFormat : int32_t {
    HouseNone = 0,
    HouseBrblerel = 1,
    HouseCoordinate = 2,
};

enum MarkFormat : int32_t {
    MarkRawPixels = 1,
    MarkPngFile = 2,
};

namespace tuples {
extern const zarn::TuplePair house_format[];  // "none" 0, "brblerel" 1, "coordinate" 2
extern const zarn::TuplePair mark_format[];   // "raw_pixels" 1, "png_file" 2
}  // namespace tuples

// Four house-number texts of a link or text.
struct HouseQuadBase {
    enum Slot { BeginRight = 0, BeginLeft = 1, EndRight = 2, EndLeft = 3 };
    std::u16string values[4];

    bool isEmpty() const;
    std::vector<uint8_t> encode() const;
    // False (and out unchanged or partly filled) when the bytes are malformed.
    static bool decode(const uint8_t* data, size_t size, HouseQuadBase& out);
    std::u16string toText() const;
    // False when the text does not hold exactly four values.
    static bool fromText(std::u16string_view text, HouseQuadBase& out);
    friend bool operator==(const HouseQuadBase&, const HouseQuadBase&) = default;
};

// One house-number position with its two texts.
struct HousePoint {
    TmPoint<int32_t> point;
    std::u16string values[2];
    friend bool operator==(const HousePoint&, const HousePoint&) = default;
};

// House numbers placed at coordinates.
struct HousePointBase {
    std::vector<HousePoint> points;

    std::vector<uint8_t> encode() const;
    static bool decode(const uint8_t* data, size_t size, HousePointBase& out);
    std::u16string toText() const;
    // False when a point is malformed.
    static bool fromText(std::u16string_view text, HousePointBase& out);
    // The box of the points (empty without points).
    TmRect<int32_t> bounds() const;
    friend bool operator==(const HousePointBase&, const HousePointBase&) = default;
};

// The text form of encoded house numbers of a format ("" for "none" or
// malformed bytes).
std::u16string houseToText(int32_t format, const uint8_t* data, size_t size);
// Encodes the text form of a format; "none" gives no bytes. False when the
// text is malformed or the format unknown.
bool houseFromText(int32_t format, std::u16string_view text, std::vector<uint8_t>& bytes);
// The box of encoded house numbers of format "coordinate" (empty otherwise).
TmRect<int32_t> houseBounds(int32_t format, const uint8_t* data, size_t size);

}  // namespace magma
