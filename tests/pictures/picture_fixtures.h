#pragma once
// Builders of picture files for the tests: PNG chunks, BMP and PNG icon
// entries, ICO files, and a private temporary folder.
#include <png.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/PicturePixels.h"
#include "support/TestFiles.h"

namespace picture_fixtures {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One PNG chunk: length, type, data, CRC.
inline Bytes chunk(const std::string& type, const std::string& data) {
    Bytes chunk;
    uint32_t n = uint32_t(data.size());
    chunk.push_back(uint8_t(n >> 24));
    chunk.push_back(uint8_t(n >> 16));
    chunk.push_back(uint8_t(n >> 8));
    chunk.push_back(uint8_t(n));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(uint8_t(crc >> s));
    return chunk;
}

// Inserts a chunk of the given type and data right after IHDR (offset 33).
inline Bytes withChunk(const Bytes& png, const std::string& type, const std::string& data) {
    Bytes added = chunk(type, data);
    Bytes out(png.begin(), png.begin() + 33);
    out.insert(out.end(), added.begin(), added.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

inline Bytes textChunk(const Bytes& png, const std::string& key, const std::string& text) {
    return withChunk(png, "tEXt", key + std::string(1, '\0') + text);
}

// A PNG through libpng's simplified writer, for colour layouts our writer
// does not produce (palettes, 16-bit samples).
inline Bytes simplePng(uint32_t width, uint32_t height, uint32_t format, const void* pixels,
                       const void* colormap = nullptr, uint32_t colormapEntries = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colormapEntries;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap)) return {};
    out.resize(size);
    return out;
}

// An RGBA test pattern: every pixel different, alpha varying.
inline pictures::PicturePixels pattern(int32_t w, int32_t h, int32_t channels = 4) {
    pictures::PicturePixels p;
    p.width = w;
    p.height = h;
    p.channels = channels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < channels; ++c) p.data.push_back(uint8_t(x * 16 + y * 3 + c * 70));
    return p;
}

// A BMP icon entry (BITMAPINFOHEADER, colour rows, AND mask rows, both bottom
// to top) from RGBA pixels. 24 bits: alpha is dropped, the mask marks pixels
// whose alpha is below 128. 32 bits: alpha stored, mask as for 24.
// withoutAlpha writes 0 in every alpha byte of a 32-bit image.
inline Bytes bmpEntry(const pictures::PicturePixels& p, int bits, bool withoutAlpha = false) {
    Bytes b;
    put32(b, 40);
    put32(b, uint32_t(p.width));
    put32(b, uint32_t(p.height * 2));
    put16(b, 1);
    put16(b, uint32_t(bits));
    put32(b, 0);
    for (int i = 0; i < 5; ++i) put32(b, 0);
    size_t stride = ((size_t(p.width) * bits + 31) / 32) * 4;
    for (int32_t y = p.height - 1; y >= 0; --y) {
        Bytes row;
        for (int32_t x = 0; x < p.width; ++x) {
            row.push_back(p.sample(x, y, 2));
            row.push_back(p.sample(x, y, 1));
            row.push_back(p.sample(x, y, 0));
            if (bits == 32) row.push_back(withoutAlpha ? 0 : p.sample(x, y, 3));
        }
        row.resize(stride, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    size_t maskStride = ((size_t(p.width) + 31) / 32) * 4;
    for (int32_t y = p.height - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int32_t x = 0; x < p.width; ++x)
            if (p.sample(x, y, 3) < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

struct IcoImage {
    int width;
    int height;
    int bits;
    Bytes data;
};

inline Bytes icoFile(const std::vector<IcoImage>& images, uint16_t type = 1) {
    Bytes b;
    put16(b, 0);
    put16(b, type);
    put16(b, uint32_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const IcoImage& im : images) {
        b.push_back(uint8_t(im.width >= 256 ? 0 : im.width));
        b.push_back(uint8_t(im.height >= 256 ? 0 : im.height));
        b.push_back(0);
        b.push_back(0);
        put16(b, 1);
        put16(b, uint32_t(im.bits));
        put32(b, uint32_t(im.data.size()));
        put32(b, offset);
        offset += uint32_t(im.data.size());
    }
    for (const IcoImage& im : images) b.insert(b.end(), im.data.begin(), im.data.end());
    return b;
}

// A private folder removed with its content at the end of the test.
class TempFolder {
public:
    std::u16string file(const std::string& name) const { return dir.wideFile(name); }
    void write(const std::string& name, const Bytes& bytes) const {
        testing_support::writeAll(dir.file(name), std::string(bytes.begin(), bytes.end()));
    }

private:
    testing_support::TempDir dir;
};

}  // namespace picture_fixtures
