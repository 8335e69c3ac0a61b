// ICO (and CUR) files, read by the system itself.
//
// All integers are little-endian.
//
//   ICONDIR, 6 bytes:
//     0  uint16  reserved, 0
//     2  uint16  type: 1 icon, 2 cursor
//     4  uint16  number of images n
//   ICONDIRENTRY, 16 bytes each, n times:
//     0  uint8   width in pixels, 0 meaning 256
//     1  uint8   height in pixels, 0 meaning 256
//     2  uint8   palette size (0 without palette)
//     3  uint8   reserved
//     4  uint16  colour planes (cursor: hot spot x)
//     6  uint16  bits per pixel (cursor: hot spot y)
//     8  uint32  size of the image data in bytes
//    12  uint32  offset of the image data from the start of the file
//
// The image data is either a complete PNG file (it starts with the PNG
// signature) or a device-independent bitmap without its file header:
//
//   BITMAPINFOHEADER, biSize (40, or 108/124 for the later forms) bytes:
//     0  uint32  biSize
//     4  int32   width
//     8  int32   height of colour bitmap and mask together (2 * height)
//    12  uint16  planes
//    14  uint16  bits per pixel: 1, 4, 8, 24 or 32
//    16  uint32  compression: 0 none; 3 bit fields (32 bits per pixel only)
//    20 ...      image size, resolution, colours used (32), colours important
//   bit field masks red, green, blue (3 * uint32) after a 40-byte header with
//     compression 3; the later header forms hold them at offset 40
//   palette: (colours used, or 2^bits) * 4 bytes blue, green, red, 0 (up to 8 bits)
//   colour bitmap: rows bottom to top, each padded to a multiple of 4 bytes;
//     24 bits: blue, green, red; 32 bits: blue, green, red, alpha
//   AND mask: 1 bit per pixel, rows bottom to top padded to 4 bytes; a set
//     bit is a transparent pixel. 32-bit images carry their own alpha, and
//     use the mask only when every alpha byte is 0.
//
// The reader takes the image with the most pixels, then the most bits per
// pixel; it always delivers 8-bit RGBA, top row first.
#include <cstring>

#include "pictures/PictureCodecs.h"

namespace pictures_private {

namespace {

using pictures::PicturePixels;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Entry {
    int32_t width;
    int32_t height;
    int32_t bits;
    uint32_t size;
    uint32_t offset;
};

// Where the image with the most pixels, then the most bits per pixel, is.
Entry pickLargest(const uint8_t* dir, size_t count) {
    Entry best{};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = dir + i * 16;
        Entry entry{e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1], u16(e + 6), u32(e + 8),
                    u32(e + 12)};
        int64_t area = int64_t(entry.width) * entry.height;
        int64_t bestArea = int64_t(best.width) * best.height;
        if (i == 0 || area > bestArea || (area == bestArea && entry.bits > best.bits)) best = entry;
    }
    return best;
}

// One bit-field channel of a 32-bit pixel scaled to 8 bits.
uint8_t maskedChannel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    uint64_t top = mask >> shift;
    uint64_t value = (pixel & mask) >> shift;
    return uint8_t(value * 255u / top);
}

struct Bitmap {
    const uint8_t* data;  // start of the BITMAPINFOHEADER
    size_t size;          // bytes from there to the end of the entry
    int32_t width;
    int32_t height;
    bool topDown;
    int32_t bits;
    uint32_t compression;
    uint32_t masks[3];
    size_t paletteOffset;
    uint32_t paletteCount;
    size_t pixelOffset;
    size_t pixelStride;
    size_t maskOffset;
    size_t maskStride;
    bool hasMask;
};

bool parseBitmap(const uint8_t* data, size_t size, int32_t directoryHeight, Bitmap& bmp,
                 std::string& error) {
    if (size < 40) {
        error = "truncated bitmap header";
        return false;
    }
    uint32_t headerSize = u32(data);
    int32_t width = int32_t(u32(data + 4));
    int32_t rawHeight = int32_t(u32(data + 8));
    bmp.data = data;
    bmp.size = size;
    bmp.bits = u16(data + 14);
    bmp.compression = u32(data + 16);
    uint32_t coloursUsed = u32(data + 32);
    if (headerSize < 40 || headerSize > size) {
        error = "bad bitmap header";
        return false;
    }
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > pictures::maxPictureSide) {
        error = "bad bitmap size";
        return false;
    }
    int32_t fullHeight = rawHeight < 0 ? -rawHeight : rawHeight;
    bmp.topDown = rawHeight < 0;
    // The stored height covers the colour bitmap and the mask; an entry whose
    // height equals the directory's has no mask.
    bool doubled = fullHeight != directoryHeight;
    bmp.height = doubled ? fullHeight / 2 : fullHeight;
    bmp.width = width;
    if (bmp.height <= 0 || bmp.height > pictures::maxPictureSide ||
        int64_t(bmp.width) * bmp.height > pictures::maxPicturePixels) {
        error = bmp.height <= 0 ? "bad bitmap size" : "can't allocate memory";
        return false;
    }
    bool knownDepth = bmp.bits == 1 || bmp.bits == 4 || bmp.bits == 8 || bmp.bits == 24 ||
                      bmp.bits == 32;
    if (!knownDepth) {
        error = "unsupported bit depth " + std::to_string(bmp.bits);
        return false;
    }
    if (bmp.compression != 0 && !(bmp.compression == 3 && bmp.bits == 32)) {
        error = "unsupported bitmap compression " + std::to_string(bmp.compression);
        return false;
    }
    size_t offset = headerSize;
    bmp.masks[0] = 0x00FF0000u;
    bmp.masks[1] = 0x0000FF00u;
    bmp.masks[2] = 0x000000FFu;
    if (bmp.compression == 3) {
        const uint8_t* m = headerSize >= 52 ? data + 40 : data + headerSize;
        if (headerSize < 52) offset += 12;
        if (offset > size) {
            error = "truncated bitmap header";
            return false;
        }
        for (int i = 0; i < 3; ++i) bmp.masks[i] = u32(m + 4 * i);
    }
    bmp.paletteOffset = offset;
    bmp.paletteCount = 0;
    if (bmp.bits <= 8) {
        uint32_t maxColours = 1u << bmp.bits;
        bmp.paletteCount = coloursUsed == 0 || coloursUsed > maxColours ? maxColours : coloursUsed;
        offset += size_t(bmp.paletteCount) * 4;
    }
    bmp.pixelOffset = offset;
    bmp.pixelStride = ((size_t(bmp.width) * bmp.bits + 31) / 32) * 4;
    bmp.maskOffset = offset + bmp.pixelStride * bmp.height;
    bmp.maskStride = ((size_t(bmp.width) + 31) / 32) * 4;
    if (bmp.maskOffset > size) {
        error = "truncated bitmap data";
        return false;
    }
    // A mask cut short is not fatal: the pixels are complete, and a missing
    // mask only means that nothing is transparent.
    bmp.hasMask = doubled && bmp.maskOffset + bmp.maskStride * bmp.height <= size;
    return true;
}

// Stored row of displayed row y (0 = top).
size_t storedRow(const Bitmap& bmp, int32_t y) {
    return bmp.topDown ? size_t(y) : size_t(bmp.height - 1 - y);
}

void decodeColours(const Bitmap& bmp, PicturePixels& out) {
    const uint8_t* palette = bmp.data + bmp.paletteOffset;
    for (int32_t y = 0; y < bmp.height; ++y) {
        const uint8_t* row = bmp.data + bmp.pixelOffset + storedRow(bmp, y) * bmp.pixelStride;
        uint8_t* target = out.data.data() + size_t(y) * bmp.width * 4;
        for (int32_t x = 0; x < bmp.width; ++x, target += 4) {
            uint8_t b = 0, g = 0, r = 0, a = 255;
            if (bmp.bits <= 8) {
                size_t bitPos = size_t(x) * bmp.bits;
                uint32_t index = (row[bitPos / 8] >> (8 - bmp.bits - bitPos % 8)) & ((1u << bmp.bits) - 1);
                if (index < bmp.paletteCount) {
                    b = palette[index * 4];
                    g = palette[index * 4 + 1];
                    r = palette[index * 4 + 2];
                }
            } else if (bmp.bits == 24) {
                b = row[x * 3];
                g = row[x * 3 + 1];
                r = row[x * 3 + 2];
            } else if (bmp.compression == 3) {
                uint32_t pixel = u32(row + x * 4);
                r = maskedChannel(pixel, bmp.masks[0]);
                g = maskedChannel(pixel, bmp.masks[1]);
                b = maskedChannel(pixel, bmp.masks[2]);
                a = row[x * 4 + 3];
            } else {
                b = row[x * 4];
                g = row[x * 4 + 1];
                r = row[x * 4 + 2];
                a = row[x * 4 + 3];
            }
            target[0] = r;
            target[1] = g;
            target[2] = b;
            target[3] = a;
        }
    }
}

bool allAlphaZero(const PicturePixels& out) {
    for (size_t i = 3; i < out.data.size(); i += 4)
        if (out.data[i] != 0) return false;
    return true;
}

void applyMask(const Bitmap& bmp, PicturePixels& out) {
    for (int32_t y = 0; y < bmp.height; ++y) {
        const uint8_t* row = bmp.data + bmp.maskOffset + storedRow(bmp, y) * bmp.maskStride;
        uint8_t* target = out.data.data() + size_t(y) * bmp.width * 4;
        for (int32_t x = 0; x < bmp.width; ++x)
            target[x * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
}

bool decodeBitmap(const uint8_t* data, size_t size, int32_t directoryHeight, PicturePixels& out,
                  std::string& error) {
    Bitmap bmp{};
    if (!parseBitmap(data, size, directoryHeight, bmp, error)) return false;
    out.width = bmp.width;
    out.height = bmp.height;
    out.channels = 4;
    out.data.assign(size_t(bmp.width) * bmp.height * 4, 0);
    decodeColours(bmp, out);
    if (bmp.bits < 32) {
        if (bmp.hasMask) applyMask(bmp, out);
    } else if (allAlphaZero(out)) {
        if (bmp.hasMask) {
            applyMask(bmp, out);
        } else {
            for (size_t i = 3; i < out.data.size(); i += 4) out.data[i] = 255;
        }
    }
    return true;
}

}  // namespace

bool decodeIco(const uint8_t* data, size_t size, PicturePixels& out, std::string& error) {
    out = PicturePixels();
    if (data == nullptr || size == 0) {
        error = "no data to read";
        return false;
    }
    if (size < 6 || u16(data) != 0 || (u16(data + 2) != 1 && u16(data + 2) != 2)) {
        error = "unknown format";
        return false;
    }
    size_t count = u16(data + 4);
    if (count == 0) {
        error = "no data to read";
        return false;
    }
    if (size < 6 + count * 16) {
        error = "truncated image directory";
        return false;
    }
    Entry entry = pickLargest(data + 6, count);
    if (entry.offset >= size || entry.size == 0) {
        error = "no data to read";
        return false;
    }
    // An entry whose recorded size runs past the end is read as far as it goes.
    size_t available = size - entry.offset;
    size_t length = entry.size < available ? entry.size : available;
    const uint8_t* image = data + entry.offset;
    if (isPng(image, length)) return decodePng(image, length, out, error);
    return decodeBitmap(image, length, entry.height, out, error);
}

}  // namespace pictures_private
