#pragma once
// The picture codecs behind the reader and writer classes. They work on
// memory, never throw for bad input and never log: a false result comes with
// a short reason ("unknown format", "can't allocate memory", "no data to
// read", or what is wrong with the data) that the classes turn into their
// exception texts. Keeping them free of files and exceptions lets the fuzz
// targets drive them directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/PicturePixels.h"

namespace pictures_private {

// The 8-byte PNG signature is present at the start of the data.
bool isPng(const uint8_t* data, size_t size);

// PNG of any colour type and bit depth to 8-bit RGBA, with the texts "HotSpot"
// and "WxHxC" when the file has them.
bool decodePng(const uint8_t* data, size_t size, pictures::PicturePixels& out,
               std::string& error);

// The largest image of an ICO (or CUR) file to 8-bit RGBA: BMP entries of 1, 4,
// 8, 24 and 32 bits per pixel (with their AND mask) and PNG entries.
bool decodeIco(const uint8_t* data, size_t size, pictures::PicturePixels& out,
               std::string& error);

// Pixels (1 to 4 channels of 8 bits) to a PNG file image, writing the texts
// "HotSpot" and "WxHxC" when the pixels carry them.
bool encodePng(const pictures::PicturePixels& pixels, std::vector<uint8_t>& out,
               std::string& error);

}  // namespace pictures_private
