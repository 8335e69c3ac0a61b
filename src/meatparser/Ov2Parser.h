#pragma once
// Ov2Parser: the parser of OV2 files, binary lists of points of interest.
// Every point becomes one icon record with one column, "name"; the same
// parser gives geometry and values.
//
// Records, little-endian, back to back: a type byte, a signed 32-bit length
// (the whole record, type and length included), then the body.
//   0 deleted          length - 5 bytes, skipped
//   1 skipper          16 bytes (a bounding box), skipped; the length is the
//                      size of the block it covers and is not used
//   2, 3 point         longitude, latitude (signed 32-bit, 1/100000 degree),
//                      then length - 13 bytes of text; the name is the text
//                      up to its first zero byte (type 3 holds further items)
//   4..255             "unknown OV2 file structure"
// A record whose length is too short for its type, or that runs past the end
// of the file, fails with "truncated OV2 record at byte N".
//
// Positions become map units by x 36. A point outside the world (longitude
// beyond 180 degrees, latitude beyond 90) has no part and is noted. A name is
// UTF-8 when its bytes are valid UTF-8, else Windows-1252 (a byte the
// code page leaves undefined gives "?"), which is noted.
#include <cstdint>
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"

namespace meatparser_private {

class Ov2Parser : public meatparser::MeatParser {
public:
    Ov2Parser();
    ~Ov2Parser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;

    int32_t recordsRead() const { return read; }

private:
    // Reads the record at position and moves past it; returns its type. A
    // point fills x, y and name when asked to. Throws zarn::exception on an
    // unknown type or a truncated record.
    int32_t readRecord(int32_t* x, int32_t* y, std::u16string* name, bool* recoded);

    std::vector<uint8_t> bytes;
    size_t position = 0;
    int32_t read = 0;
};

// The name of a point from its text bytes: up to the first zero byte, as
// UTF-8 when valid, else as Windows-1252 (then recoded is set, when given).
std::u16string decodeOv2Name(const uint8_t* text, size_t length, bool* recoded = nullptr);

}  // namespace meatparser_private
