#pragma once
// Reading icon pictures. PictureReader(path) picks the reader by the file's
// extension ("png"/"PNG": PNG, anything else: ICO) and takes over its pixels;
// it never throws for a bad picture: the failure is logged and the picture
// stays empty (size 0). The format readers throw zarn::exception:
//   "PNG read : can't allocate memory" / "PNG read : unknown format" /
//   "PNG read : <what libpng found wrong>"
//   "ICO read : can't allocate memory" / "ICO read : unknown format" /
//   "ICO read : no data to read" / "ICO read : <what is wrong>"
// Pixels are 8-bit RGBA, top row first (PicturePixels.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/PicturePixels.h"

namespace pictures {

class PictureReader {
public:
    explicit PictureReader(const std::u16string& path);
    virtual ~PictureReader() = default;

    int32_t width() const { return picture.width; }
    int32_t height() const { return picture.height; }
    int32_t channels() const { return picture.channels; }
    const std::vector<uint8_t>& data() const { return picture.data; }
    const PicturePixels& pixels() const { return picture; }
    bool empty() const { return picture.empty(); }

protected:
    PictureReader() = default;
    PicturePixels picture;
};

class PicturePngReader : public PictureReader {
public:
    // Reads the file (archive paths allowed).
    explicit PicturePngReader(const std::u16string& path);
    // Decodes a PNG file image held in memory.
    PicturePngReader(const uint8_t* bytes, size_t size);
};

class PictureIcoReader : public PictureReader {
public:
    explicit PictureIcoReader(const std::u16string& path);
    PictureIcoReader(const uint8_t* bytes, size_t size);
};

// The whole file as bytes (mode 9, archive paths allowed). Throws
// zarn::exception when the file cannot be opened or read.
std::vector<uint8_t> readPictureFile(const std::u16string& path);

// The bytes start with the PNG signature.
bool isPngFile(const std::vector<uint8_t>& bytes);

// Mark pictures are kept whole in the map file; a larger one is left out.
inline constexpr int32_t maxMarkPictureBytes = 1 << 20;  // 1 MiB

enum class MarkPicture { Read, TooLarge, NotPng };
// Reads a mark picture into bytes after looking at it first: its size (at
// most maxMarkPictureBytes) and the PNG signature, so that neither a huge
// file nor a file of another kind is read whole. Throws zarn::exception when
// the file cannot be opened or read.
MarkPicture readMarkPicture(const std::u16string& path, std::vector<uint8_t>& bytes);

}  // namespace pictures
