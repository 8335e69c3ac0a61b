#pragma once
// In-memory byte streams for the graphic entity file. Every block and plot
// record of the file is built in a ByteWriter and decoded from a ByteReader,
// so the file layer only moves whole blocks. Integers are little-endian;
// packed integers are the file layer's three kinds (1 to 4 bytes, most
// significant byte first, the leading bits of the first byte giving the
// length):
//
//   short    (0..0x807F):      v < 0x80: v | else 0x80|w>>8, w (w = v-0x80)
//   long     (0..0x4040403F):  1 byte < 0x40, 2 bytes 0x40|.., 3 bytes 0x80|..,
//                              4 bytes 0xC0|.. (bias 0x40, 0x4040, 0x404040)
//   optional (-1, 0..2^31-1):  -1: one byte 0x00 | else 4 bytes 0x80|v>>24 ..
//
// Texts are stored as UTF-8 with one zero byte at the end; every 16-bit unit
// is encoded on its own (surrogate halves included), so any 16-bit text
// comes back unchanged.
//
// A ByteReader never reads outside its range: every read that would pass
// the end throws MefFormatError.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace magma {

// A decoding failure of a graphic entity file: truncated or inconsistent data.
class MefFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteWriter {
public:
    std::vector<uint8_t>& bytes() { return data; }
    const std::vector<uint8_t>& bytes() const { return data; }
    size_t size() const { return data.size(); }
    void clear() { data.clear(); }
    void reserve(size_t n) { data.reserve(n); }

    void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        data.insert(data.end(), b, b + 2);
    }
    void u24(uint32_t v) {
        uint8_t b[3] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
        data.insert(data.end(), b, b + 3);
    }
    void u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        data.insert(data.end(), b, b + 4);
    }
    void raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    }
    void append(const ByteWriter& other) { raw(other.data.data(), other.data.size()); }

    void packedShort(uint32_t v);
    void packedLong(uint32_t v);
    void packedOptional(int32_t v);

    // The text as UTF-8 followed by one zero byte.
    void utf8z(std::u16string_view text);

    // Overwrites 4 bytes at an earlier position.
    void patchU32(size_t pos, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[pos + i] = uint8_t(v >> (8 * i));
    }

private:
    std::vector<uint8_t> data;
};

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* begin, size_t size) : p(begin), start(begin), end(begin + size) {}

    size_t position() const { return size_t(p - start); }
    size_t remaining() const { return size_t(end - p); }
    bool atEnd() const { return p == end; }
    const uint8_t* current() const { return p; }

    void need(size_t n) const {
        if (n > remaining()) fail("truncated data");
    }
    void skip(size_t n) { need(n); p += n; }
    // A reader over the next n bytes; this one moves past them.
    ByteReader sub(size_t n) {
        need(n);
        ByteReader r(p, n);
        p += n;
        return r;
    }

    uint32_t u8() { need(1); return *p++; }
    uint32_t u16() {
        need(2);
        uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        p += 2;
        return v;
    }
    uint32_t u24() {
        need(3);
        uint32_t v = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        p += 3;
        return v;
    }
    uint32_t u32() {
        need(4);
        uint32_t v = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        p += 4;
        return v;
    }
    void raw(void* out, size_t n) {
        need(n);
        std::memcpy(out, p, n);
        p += n;
    }

    uint32_t packedShort();
    uint32_t packedLong();
    int32_t packedOptional();

    // UTF-8 up to the next zero byte (consumed); a missing zero byte fails.
    std::u16string utf8z();
    // Bytes up to the next zero byte (consumed), undecoded.
    std::string_view narrowz();

    [[noreturn]] static void fail(const char* what);

private:
    const uint8_t* p = nullptr;
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};

// Appends the UTF-8 form of one 16-bit text (no terminator).
void appendUtf8(std::string& out, std::u16string_view text);
// Decodes UTF-8 bytes into 16-bit units as the file layer does: lead bytes of
// 4 to 6 byte sequences skip their continuation bytes and give '?', a byte
// that cannot start a sequence gives '?'.
std::u16string decodeUtf8(std::string_view bytes);
// The same into `out` (replacing its content).
void decodeUtf8(std::string_view bytes, std::u16string& out);

}  // namespace magma
