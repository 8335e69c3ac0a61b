#pragma once
// Codecs of variable-length texts in a relation's bit stream.
//
// The bit stream: bit 0 is the most significant bit of byte 0. A bitWriter
// appends to a byte buffer whose first byte is stream byte base / 8; a
// bitReader reads from a byte block whose first byte is stream byte base / 8.
// Positions are absolute stream bit numbers.
//
// "null_codec" (CompressNull) stores the text's 16-bit units and a zero unit,
// two units per 32-bit word with the earlier unit in the low half, the word
// written most significant byte first (stream bytes: high and low byte of the
// later unit, then high and low byte of the earlier unit); an odd count is
// completed with a zero half. It starts and ends on 32-bit boundaries.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tie_engine {

class bitWriter {
public:
    // buffer[0] is stream byte base / 8 (base a multiple of 8); position is
    // where the next bit goes.
    bitWriter(std::vector<uint8_t>& buffer, uint64_t base, uint64_t position)
        : bytes(buffer), start(base), pos(position) {}
    uint64_t position() const { return pos; }
    // The low `length` bits of code (length at most 32), most significant first.
    void putBits(uint32_t code, unsigned length);
    // Zero bits up to the next multiple of 32.
    void alignTo32();
    // Four whole bytes at a 32-bit aligned position.
    void putWord(const uint8_t word[4]);
    // Room for `count` whole bytes at a byte-aligned position; the position
    // moves past them.
    uint8_t* claimBytes(size_t count);

private:
    void reserve(uint64_t endBit);
    std::vector<uint8_t>& bytes;
    uint64_t start;
    uint64_t pos;
};

class bitReader {
public:
    // The stream's bits end with the block of `size` bytes; `readable` (at
    // least `size`) bytes may be looked at beyond them, so that windows
    // near the block's end can still be loaded in one go.
    bitReader(const uint8_t* data, size_t size, uint64_t base, uint64_t position, size_t readable = 0)
        : bytes(data), count(size), visible(std::max(size, readable)), start(base), pos(position) {}
    uint64_t position() const { return pos; }
    void alignTo32() { pos = (pos + 31) & ~uint64_t(31); }
    // Four bytes at the (aligned) position; false past the block's end.
    bool getWord(uint8_t word[4]);
    // The bytes from the (byte-aligned) position to the block's end.
    const uint8_t* here(size_t& available) const {
        uint64_t at = (pos - start) / 8;
        available = pos < start || at > count ? 0 : size_t(count - at);
        return bytes + (available ? at : 0);
    }
    void skipBits(uint64_t bits) { pos += bits; }
    // `length` bits (at most 32); false past the block's end.
    bool getBits(unsigned length, uint32_t& value);
    // `length` bits (1 to 32) at the position without moving it; bits past
    // the readable bytes read as zero.
    uint32_t peekBits(unsigned length) const { return peek32(pos) >> (32 - length); }
    // The 32 bits at stream bit `at` (zero past the readable bytes).
    uint32_t peek32(uint64_t at) const { return uint32_t(peek64(at) >> 32); }
    // The bits at stream bit `at`, first bit highest: at least the first 57
    // are the stream's (zero past the readable bytes).
    uint64_t peek64(uint64_t at) const {
        const uint64_t bit = at - start;
        const uint64_t byte = bit / 8;
        if (at >= start && byte + 8 <= visible) {
            uint64_t word;
            std::memcpy(&word, bytes + byte, 8);
            return __builtin_bswap64(word) << (bit % 8);
        }
        return peekNearEnd(at);
    }
    void setPosition(uint64_t at) { pos = at; }
    // The stream bit just past the block.
    uint64_t endBit() const { return start + 8 * uint64_t(count); }

private:
    uint64_t peekNearEnd(uint64_t at) const;
    const uint8_t* bytes;
    size_t count;
    size_t visible;
    uint64_t start;
    uint64_t pos;
};

class ACompress {
public:
    virtual ~ACompress() = default;
    virtual void init(const std::u16string& path, bool decodeOnly) = 0;
    virtual void encode(bitWriter& stream, std::u16string_view text) = 0;
    // One text; throws when the block ends before the text does.
    virtual void decode(bitReader& stream, std::u16string& text) = 0;
    virtual uint32_t magic() const = 0;
};

class CompressNull : public ACompress {
public:
    void init(const std::u16string&, bool) override {}
    void encode(bitWriter& stream, std::u16string_view text) override;
    void decode(bitReader& stream, std::u16string& text) override;
    uint32_t magic() const override { return 0; }
};

}  // namespace tie_engine
