#pragma once
// The tags a photograph is imported with, taken from its EXIF block with
// libexif: the GPS position and the camera make and model.
//
// Tags are looked up only in the directory they belong to: the position in
// the GPS directory, make and model in IFD0. (GPS tags 1 and 2 share their
// numbers with the interoperability directory's index and version tags,
// which have other formats.) A coordinate is used only when it is three
// RATIONAL values (degrees, minutes, seconds) with no zero denominator,
// within 90 degrees (latitude) or 180 degrees (longitude), and its reference
// tag is an ASCII "N", "n", "S" or "s" (latitude) or "E", "e", "W" or "w"
// (longitude); both coordinates must be usable.
#include <cstdint>
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"

namespace meatparser_private {

struct PhotoTags {
    // x longitude, y latitude, in milliseconds of arc; none when unusable.
    meatparser::MeatPoint position = meatparser::MeatPoint::none();
    // The ASCII bytes of each tag up to its first NUL; empty when absent.
    std::string make;
    std::string model;
};

// What libexif said while it read a block. Debug messages are dropped.
struct ExifMessages {
    std::vector<std::string> corrupt;  // damaged data and the like; reading went on
    std::string fatal;                 // the first failure (out of memory) that stopped it
};

// Reads an EXIF block (it starts with "Exif\0\0").
PhotoTags readExifTags(const uint8_t* block, size_t length, ExifMessages& messages);

// One rational value of a GPS coordinate.
struct GpsRational {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

// degrees + minutes / 60 + seconds / 3600 in milliseconds of arc, computed
// exactly and rounded half up. False for a zero denominator or a value
// beyond limit (in milliseconds of arc).
bool arcMilliseconds(const GpsRational (&dms)[3], int32_t limit, int32_t& milliseconds);

}  // namespace meatparser_private
