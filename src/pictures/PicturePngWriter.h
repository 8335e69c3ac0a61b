#pragma once
// Writing pixels as a PNG file through libpng, with the icon texts "HotSpot"
// and "WxHxC" when the pixels carry them. The constructor writes the file;
// failures throw zarn::exception:
//   "PNG write : can't allocate memory"   libpng structures not created
//   "PNG write : bad pixel data"          size and buffer disagree
//   "PNG write : <libpng message>"        libpng refused the data
//   "can't open file '<path>'"            from the file layer
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/PicturePixels.h"

namespace pictures {

class PicturePngWriter {
public:
    PicturePngWriter(const std::u16string& path, const PicturePixels& pixels);

    // The PNG file image of the pixels, without writing a file.
    static std::vector<uint8_t> encode(const PicturePixels& pixels);
};

}  // namespace pictures
