/*
 * Implements the bit writer and reader declared in compress.h and the "null_codec" text coding on
 * top of them. A bitWriter grows its buffer with zero bytes and ORs codes in, most significant bit
 * first, so bits already in the buffer are kept. A bitReader checks each read against the block's
 * byte count and builds windows near the block's end byte by byte, with zeros past the readable
 * bytes. CompressNull packs units two to a 32-bit word, in the order given in compress.h.
 */
#include "tie/engine/compress.h"

#include <algorithm>
#include <cstring>

#include "tie/tieError.h"

namespace tie_engine {

void bitWriter::reserve(uint64_t endBit) {
    // Bytes covering stream bits from start up to endBit, rounded up: start 0 and endBit 13 need 2
    // bytes. New bytes are zero, which putBits needs because it ORs bits in.
    uint64_t needed = (endBit - start + 7) / 8;
    if (bytes.size() < needed)
        bytes.resize(needed, 0);
}

void bitWriter::putBits(uint32_t code, unsigned length) {
    reserve(pos + length);
    uint64_t bit = pos - start;
    pos += length;
    while (length > 0) {
        const unsigned offset = unsigned(bit % 8);
        const unsigned n = std::min(8 - offset, length);
        // The top n of the bits still to write go next. Example: code 101101, length 6, at bit
        // offset 5 of a byte: 101 fills that byte's low three bits, then the other 101 fills the
        // next byte's top three bits.
        const uint32_t chunk = (code >> (length - n)) & ((1u << n) - 1);
        bytes[bit / 8] |= uint8_t(chunk << (8 - offset - n));
        bit += n;
        length -= n;
    }
}

void bitWriter::alignTo32() {
    pos = (pos + 31) & ~uint64_t(31);
    reserve(pos);
}

void bitWriter::putWord(const uint8_t word[4]) {
    reserve(pos + 32);
    uint64_t at = (pos - start) / 8;
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = word[i];
    pos += 32;
}

uint8_t* bitWriter::claimBytes(size_t count) {
    reserve(pos + 8 * uint64_t(count));
    uint8_t* at = bytes.data() + (pos - start) / 8;
    // The pointer is into the vector, so a later write that grows the buffer can leave it
    // dangling; fill the bytes before writing anything else.
    pos += 8 * uint64_t(count);
    return at;
}

bool bitReader::getWord(uint8_t word[4]) {
    uint64_t at = (pos - start) / 8;
    if (pos < start || at + 4 > count)
        return false;
    for (int i = 0; i < 4; ++i)
        word[i] = bytes[at + i];
    pos += 32;
    return true;
}

bool bitReader::getBits(unsigned length, uint32_t& value) {
    if (pos < start || (pos - start + length + 7) / 8 > count)
        return false;
    value = 0;
    for (unsigned i = 0; i < length; ++i, ++pos) {
        uint64_t bit = pos - start;
        value = value << 1 | (bytes[bit / 8] >> (7 - bit % 8) & 1);
    }
    return true;
}

uint64_t bitReader::peekNearEnd(uint64_t at) const {
    if (at < start)
        return 0;
    const uint64_t bit = at - start;
    const uint64_t first = bit / 8;
    uint64_t window = 0;
    for (uint64_t i = 0; i < 8; ++i)
        window = window << 8 | (first + i < visible ? bytes[first + i] : 0);
    return window << (bit % 8);
}

void CompressNull::encode(bitWriter& stream, std::u16string_view text) {
    stream.alignTo32();
    const size_t words = text.size() / 2 + 1;  // the units and a zero unit, two per word
    // Three units give two words, [u0 u1][u2 0]; two units also give two words, the second all
    // zero, so a zero unit always follows the text.
    uint8_t* out = stream.claimBytes(4 * words);
    for (size_t w = 0; w < words; ++w, out += 4) {
        char16_t u0 = 2 * w < text.size() ? text[2 * w] : 0;
        char16_t u1 = 2 * w + 1 < text.size() ? text[2 * w + 1] : 0;
        out[0] = uint8_t(u1 >> 8);
        out[1] = uint8_t(u1);
        out[2] = uint8_t(u0 >> 8);
        out[3] = uint8_t(u0);
    }
}

void CompressNull::decode(bitReader& stream, std::u16string& text) {
    stream.alignTo32();
    size_t available = 0;
    const uint8_t* p = stream.here(available);
    // Count the units up to the zero unit, then copy them in one go.
    size_t units = 0;
    size_t words = 0;
    for (;; ++words) {
        if (4 * words + 4 > available)
            TIE_THROW("colTTRCommonVar::parse cannot parse (text runs past the variable area)");
        const uint8_t* w = p + 4 * words;
        // The earlier unit sits in bytes 2 and 3 and a zero there ends the text, as does a zero
        // later unit in bytes 0 and 1; for three units the scan stops at word 1 with units 3, and
        // the skip below passes both words.
        if ((w[2] | w[3]) == 0)
            break;
        ++units;
        if ((w[0] | w[1]) == 0)
            break;
        ++units;
    }
    text.resize(units);
    for (size_t i = 0; i < units; ++i) {
        const uint8_t* w = p + 4 * (i / 2);
        text[i] = (i % 2 == 0) ? char16_t(w[2] << 8 | w[3]) : char16_t(w[0] << 8 | w[1]);
    }
    stream.skipBits(32 * (words + 1));
}
}  // namespace tie_engine
