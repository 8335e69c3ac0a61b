#pragma once
// ExifParser: a folder of JPEG photographs read as icon records, one per
// picture, placed at the GPS position of the picture's EXIF block.
//
// open lists the regular files of the folder itself (not of its subfolders)
// whose extension is "jpg" or "jpeg" in any letter case, sorted by full
// path in UTF-16 code-unit order. A folder that does not exist fails open.
//
// Columns (text): "multimedia" = "#mm:img:" + the picture's full path;
// "camera" = make + " - " + model, each without trailing blanks, TABs, CR
// and LF, or empty when the picture could not be read. Geometry: one part
// with one point, the position in milliseconds of arc, or none.
//
// Of each file only the segment headers and the EXIF block are read
// (exif/JpegSegments.h); the tags come from libexif (exif/ExifTags.h). A
// picture that cannot be opened or read, or whose reading fails, still gives
// its record, with the link, an empty camera and no position; failures are
// logged, never fatal to the import.
#include <string>
#include <vector>

#include "meatparser/MeatParser.h"

namespace meatparser_private {

class ExifParser : public meatparser::MeatParser {
public:
    ExifParser() = default;
    ~ExifParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;

    // The pictures, in reading order.
    const std::vector<std::u16string>& pictures() const { return paths; }
    int32_t recordsRead() const { return read; }

private:
    void readPicture(const std::u16string& path);

    std::vector<std::u16string> paths;
    std::vector<uint8_t> block;  // the current picture's EXIF block
    int32_t read = 0;
};

}  // namespace meatparser_private
