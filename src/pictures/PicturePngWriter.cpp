/*
 * Encodes pixels to a PNG file image in memory and, in the constructor, writes that image to a
 * path. Because encoding runs before the file is opened, bad pixels throw without touching the
 * file.
 */
#include "pictures/PicturePngWriter.h"

#include "filedriver/FileDriver.h"
#include "pictures/PictureCodecs.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace pictures {

namespace {
constexpr uint32_t modeWriteCreateBuffered = 14;
}

std::vector<uint8_t> PicturePngWriter::encode(const PicturePixels& pixels) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!pictures_private::encodePng(pixels, bytes, error)) ZARN_THROW("PNG write : %s", error.c_str());
    return bytes;
}

PicturePngWriter::PicturePngWriter(const std::u16string& path, const PicturePixels& pixels) {
    std::vector<uint8_t> bytes = encode(pixels);
    filedriver::FileDriver file(path, modeWriteCreateBuffered);
    // A short write and a failed close both throw.
    if (file.write(bytes.data(), uint32_t(bytes.size())) != bytes.size() || !file.close())
        ZARN_THROW("PNG write : can't write file '%ls'", path.c_str());
}

}  // namespace pictures
