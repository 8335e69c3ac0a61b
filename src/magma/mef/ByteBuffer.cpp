/*
 * Encodes and decodes the packed integers and zero-terminated texts of ByteWriter and ByteReader.
 * Each writer function has a reader counterpart that reverses it byte for byte. Reads go through
 * the inline single-byte reader, so a value cut short by the end of the range throws
 * MefFormatError.
 */
#include "magma/mef/ByteBuffer.h"

namespace magma {

void ByteWriter::packedShort(uint32_t v) {
    if (v < 0x80) {
        u8(v);
        return;
    }
    // Example: 0x1234 gives w = 0x11B4 and the bytes 0x91 0xB4, and packedShort() on the reader
    // restores 0x11B4 + 0x80.
    uint32_t w = v - 0x80;
    u8(0x80 | ((w >> 8) & 0x7F));
    u8(w & 0xFF);
}

void ByteWriter::packedLong(uint32_t v) {
    if (v < 0x40) {
        u8(v);
    } else if (v < 0x4040) {
        // Each longer form starts where the shorter one ends, so every value has exactly one
        // encoding. Example: 0x100 gives w = 0xC0 and the bytes 0x40 0xC0.
        uint32_t w = v - 0x40;
        u8(0x40 | (w >> 8));
        u8(w & 0xFF);
    } else if (v < 0x404040) {
        uint32_t w = v - 0x4040;
        u8(0x80 | (w >> 16));
        u8((w >> 8) & 0xFF);
        u8(w & 0xFF);
    } else {
        uint32_t w = v - 0x404040;
        u8(0xC0 | ((w >> 24) & 0x3F));
        u8((w >> 16) & 0xFF);
        u8((w >> 8) & 0xFF);
        u8(w & 0xFF);
    }
}

void ByteWriter::packedOptional(int32_t v) {
    if (v < 0) {
        // The single zero byte stands for -1. Any first byte below 0x80 reads back as -1 without
        // consuming more.
        u8(0);
        return;
    }
    // v is at most 2^31-1 here, so w >> 24 fits in 7 bits beside the 0x80 marker.
    uint32_t w = uint32_t(v);
    u8(0x80 | (w >> 24));
    u8((w >> 16) & 0xFF);
    u8((w >> 8) & 0xFF);
    u8(w & 0xFF);
}

void ByteWriter::utf8z(std::u16string_view text) {
    // Each 16-bit unit is encoded on its own in at most 3 bytes. Example: U+00E9 gives 0xC3 0xA9.
    for (char16_t c : text) {
        if (c < 0x80) {
            u8(c);
        } else if (c < 0x800) {
            u8(0xC0 | (c >> 6));
            u8(0x80 | (c & 0x3F));
        } else {
            u8(0xE0 | (c >> 12));
            u8(0x80 | ((c >> 6) & 0x3F));
            u8(0x80 | (c & 0x3F));
        }
    }
    u8(0);
}

uint32_t ByteReader::packedShort() {
    uint32_t b0 = u8();
    if (b0 < 0x80) return b0;
    return ((b0 & 0x7F) << 8) + u8() + 0x80;
}

uint32_t ByteReader::packedLong() {
    uint32_t b0 = u8();
    if (b0 < 0x40) return b0;
    if (b0 < 0x80) return ((b0 & 0x3F) << 8) + u8() + 0x40;
    if (b0 < 0xC0) {
        uint32_t b1 = u8();
        uint32_t b2 = u8();
        return ((b0 & 0x3F) << 16) + (b1 << 8) + b2 + 0x4040;
    }
    uint32_t b1 = u8();
    uint32_t b2 = u8();
    uint32_t b3 = u8();
    return ((b0 & 0x3F) << 24) + (b1 << 16) + (b2 << 8) + b3 + 0x404040;
}

int32_t ByteReader::packedOptional() {
    uint32_t b0 = u8();
    if (b0 < 0x80) return -1;
    uint32_t b1 = u8();
    uint32_t b2 = u8();
    uint32_t b3 = u8();
    return int32_t(((b0 & 0x7F) << 24) + (b1 << 16) + (b2 << 8) + b3);
}

std::string_view ByteReader::narrowz() {
    // The search covers only the remaining range. The returned view points into the reader's
    // buffer, so it is valid only while that buffer lives.
    const void* z = std::memchr(p, 0, remaining());
    if (!z) fail("unterminated text");
    const uint8_t* zero = static_cast<const uint8_t*>(z);
    std::string_view s(reinterpret_cast<const char*>(p), size_t(zero - p));
    p = zero + 1;
    return s;
}

std::u16string ByteReader::utf8z() { return decodeUtf8(narrowz()); }

void ByteReader::fail(const char* what) { throw MefFormatError(what); }

void appendUtf8(std::string& out, std::u16string_view text) {
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

std::u16string decodeUtf8(std::string_view bytes) {
    std::u16string out;
    decodeUtf8(bytes, out);
    return out;
}

void decodeUtf8(std::string_view bytes, std::u16string& out) {
    out.clear();
    size_t i = 0, n = bytes.size();
    // Continuation bytes past the end read as 0, so a sequence cut short at the end decodes to a
    // partial value instead of reading outside. The index may then pass n, which also ends the
    // loop.
    auto cont = [&](size_t k) -> uint32_t {
        return k < n ? uint32_t(uint8_t(bytes[k])) & 0x3F : 0;
    };
    while (i < n) {
        uint32_t b = uint8_t(bytes[i]);
        if (b < 0x80) {
            out.push_back(char16_t(b));
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            out.push_back(char16_t(((b & 0x1F) << 6) | cont(i + 1)));
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            out.push_back(char16_t(((b & 0x0F) << 12) | (cont(i + 1) << 6) | cont(i + 2)));
            i += 3;
        } else if ((b & 0xF8) == 0xF0) {
            out.push_back(u'?');
            i += 4;
        } else if ((b & 0xFC) == 0xF8) {
            out.push_back(u'?');
            i += 5;
        } else if ((b & 0xFE) == 0xFC) {
            out.push_back(u'?');
            i += 6;
        } else {
            out.push_back(u'?');
            i += 1;
        }
    }
}

}  // namespace magma
