/*
 * Reads picture files whole through the file layer and hands the bytes to the in-memory PNG and
 * ICO codecs, turning a false result into a zarn::exception prefixed "PNG read : " or "ICO read :
 * ". The format readers decode in their constructors into the inherited picture.
 * PictureReader(path) picks one by extension and catches its exceptions, and readMarkPicture
 * checks size and signature before reading a file whole.
 */
#include "pictures/PictureReader.h"

#include <new>

#include "filedriver/FileDriver.h"
#include "pictures/PictureCodecs.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace pictures {

namespace {

constexpr uint32_t modeReadBuffered = 9;

void decodePngOrThrow(const uint8_t* bytes, size_t size, PicturePixels& out) {
    std::string error;
    if (!pictures_private::decodePng(bytes, size, out, error)) ZARN_THROW("PNG read : %s", error.c_str());
}

void decodeIcoOrThrow(const uint8_t* bytes, size_t size, PicturePixels& out) {
    std::string error;
    if (!pictures_private::decodeIco(bytes, size, out, error)) ZARN_THROW("ICO read : %s", error.c_str());
}

}  // namespace

std::vector<uint8_t> readPictureFile(const std::u16string& path) {
    filedriver::FileDriver file(path, modeReadBuffered);
    int32_t size = file.size();
    // A size of zero or less gives an empty vector, which the codecs reject ("unknown format" for
    // PNG, "no data to read" for ICO).
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    if (!bytes.empty() && file.read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        ZARN_THROW("can't read file '%ls'", path.c_str());
    return bytes;
}

MarkPicture readMarkPicture(const std::u16string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    filedriver::FileDriver file(path, modeReadBuffered);
    int32_t size = file.size();
    // This check runs before anything is read, so an oversized file leaves bytes empty.
    if (size > maxMarkPictureBytes)
        return MarkPicture::TooLarge;
    uint8_t signature[8] = {};
    // A file under 8 bytes or without the signature returns NotPng with bytes still empty.
    if (size < 8 || file.read(signature, 8) != 8 || !pictures_private::isPng(signature, 8))
        return MarkPicture::NotPng;
    bytes.resize(size_t(size));
    // Reading the signature moved the position 8 bytes on, so the whole file is read only after
    // seeking back to the start.
    if (file.seek(0, filedriver::FromBegin) != 0 ||
        file.read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        ZARN_THROW("can't read file '%ls'", path.c_str());
    return MarkPicture::Read;
}

bool isPngFile(const std::vector<uint8_t>& bytes) {
    return pictures_private::isPng(bytes.data(), bytes.size());
}

PictureReader::PictureReader(const std::u16string& path) {
    std::u16string ext = zarn::extension(path);
    try {
        // Only these two exact spellings select PNG; "Png" goes to the ICO reader.
        if (ext == u"png" || ext == u"PNG") {
            picture = PicturePngReader(path).pixels();
        } else {
            picture = PictureIcoReader(path).pixels();
        }
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        picture = PicturePixels();
    } catch (const std::bad_alloc& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        picture = PicturePixels();
    }
}

PicturePngReader::PicturePngReader(const std::u16string& path) {
    std::vector<uint8_t> bytes = readPictureFile(path);
    decodePngOrThrow(bytes.data(), bytes.size(), picture);
}

PicturePngReader::PicturePngReader(const uint8_t* bytes, size_t size) {
    decodePngOrThrow(bytes, size, picture);
}

PictureIcoReader::PictureIcoReader(const std::u16string& path) {
    std::vector<uint8_t> bytes = readPictureFile(path);
    decodeIcoOrThrow(bytes.data(), bytes.size(), picture);
}

PictureIcoReader::PictureIcoReader(const uint8_t* bytes, size_t size) {
    decodeIcoOrThrow(bytes, size, picture);
}

}  // namespace pictures
