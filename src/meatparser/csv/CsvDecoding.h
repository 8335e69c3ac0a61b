#pragma once
// Character classes and UTF-8 decoding shared by the CSV readers: the run
// tables of the fast runs, the sinks a field's characters go to, and the
// decoding of one multi-byte sequence.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace meatparser::csv {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';
constexpr char16_t Quote = u'"';

inline bool isLineEnd(char16_t c) { return c == CR || c == LF || c == 0; }

// The fast runs take, straight from the read-ahead buffer, characters that
// need no decision. Each table gives, per lead byte, the number of bytes of
// the sequence the decoder would take for it when its character is
// ordinary in that state, or 0 when the run must stop there (the character
// is then read one at a time by the field reader):
//   ASCII         1, or 0 for the characters the state decides on
//   80-BF FE FF   1 (a byte that cannot begin a sequence: '?')
//   C2-DF         2 (a character from 0x80 on)
//   E1-EF         3 (a character from 0x1000 on)
//   F0-F7 F8-FB FC-FD  4, 5, 6 (skipped, '?')
//   C0 C1 E0      0: overlong forms decode to ASCII, which may be special
// Up to five ASCII bytes that stop a run, tested sixteen bytes at a time
// (a shorter list repeats its first byte).
struct StopBytes {
    __m128i b0, b1, b2, b3, b4;

    void set(std::initializer_list<uint8_t> list)
    {
        uint8_t v[5];
        size_t n = 0;
        for (uint8_t b : list)
            v[n++] = b;
        for (size_t i = n; i < 5; ++i)
            v[i] = v[0];
        b0 = _mm_set1_epi8(static_cast<char>(v[0]));
        b1 = _mm_set1_epi8(static_cast<char>(v[1]));
        b2 = _mm_set1_epi8(static_cast<char>(v[2]));
        b3 = _mm_set1_epi8(static_cast<char>(v[3]));
        b4 = _mm_set1_epi8(static_cast<char>(v[4]));
    }
    // Bit i set when byte i stops the run or is not ASCII.
    int mask(__m128i x) const
    {
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, b0), _mm_cmpeq_epi8(x, b1));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, b2), _mm_cmpeq_epi8(x, b3)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, b4), x));
        return _mm_movemask_epi8(hit);
    }
    int mask(const uint8_t* q) const { return mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))); }
};

struct RunTables {
    StopBytes plainStops;
    StopBytes quotedStops;
    StopBytes quotedCountStops;
    uint8_t plain[256];   // plain field and after a closing quote
    uint8_t quoted[256];  // quoted field; CR and LF stop to be noted
    uint8_t quotedCount[256];  // quoted field when only counting
    char16_t delimiter = 0xFFFF;

    static void fillHigh(uint8_t* t, bool wide)
    {
        for (int b = 0x80; b < 0x100; ++b) {
            uint8_t n = 1;
            if (b >= 0xC0 && b <= 0xDF)
                n = b >= 0xC2 ? 2 : 0;
            else if (b >= 0xE0 && b <= 0xEF)
                n = b >= 0xE1 ? 3 : 0;
            else if (b >= 0xF0 && b <= 0xF7)
                n = 4;
            else if (b >= 0xF8 && b <= 0xFB)
                n = 5;
            else if (b >= 0xFC && b <= 0xFD)
                n = 6;
            t[b] = wide ? n : 0;
        }
    }

    void build(char16_t delim)
    {
        std::memset(plain, 1, 128);
        std::memset(quoted, 1, 128);
        std::memset(quotedCount, 1, 128);
        plain[0] = plain['\r'] = plain['\n'] = plain['"'] = 0;
        if (delim < 128)
            plain[delim] = 0;
        quoted['"'] = quoted['\r'] = quoted['\n'] = 0;
        quotedCount['"'] = 0;
        // A delimiter outside ASCII may be any decoded character: then only
        // ASCII is taken in plain runs.
        fillHigh(plain, delim < 0x80);
        fillHigh(quoted, true);
        fillHigh(quotedCount, true);
        if (delim < 0x80)
            plainStops.set({0, '\r', '\n', '"', static_cast<uint8_t>(delim)});
        else
            plainStops.set({0, '\r', '\n', '"'});
        quotedStops.set({'\r', '\n', '"'});
        quotedCountStops.set({'"'});
        delimiter = delim;
    }
};

// The top bits of the bytes of four 16-byte vectors (a 64-byte stretch):
// bit i for byte i.
inline uint64_t stretchBits(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(a))) |
           static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(b))) << 16 |
           static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(c))) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(d))) << 48;
}
inline uint64_t stretchBits(const __m128i* v) { return stretchBits(v[0], v[1], v[2], v[3]); }

// Bit i set when an odd number of the bits 0..i of x are set: over the
// quotes of a 64-byte stretch, the bytes inside quotes (with the opening
// quotes, without the closing ones).
inline uint64_t prefixXor(uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// --- Sinks: where the characters of a field go.


// Only notes that there was a character.
struct CountSink {
    bool seen = false;
    void put(char16_t) { seen = true; }
    bool any() const { return seen; }
    static constexpr bool keeps = false;
};

// Keeps the characters of a whole record in one growing block; a field is
// the stretch from `start` to `len`.
struct ScratchSink {
    std::vector<char16_t>& block;
    size_t start = 0;
    size_t len = 0;
    bool lineBreak = false;

    void reserve(size_t n)
    {
        if (len + n > block.size())
            block.resize(std::max(block.size() * 2, len + n + 256));
    }
    void put(char16_t c)
    {
        if (c == CR || c == LF)
            lineBreak = true;
        reserve(1);
        block[len++] = c;
    }
    bool any() const { return len > start; }
    static constexpr bool keeps = true;
};

// --- UTF-8 decoding of one sequence whose lead byte b is not ASCII; `next`
// gives the following bytes (0 past the end).
template <typename NextByte>
inline char16_t decodeLead(uint8_t b, NextByte&& next)
{
    if ((b & 0xE0) == 0xC0) {
        uint8_t b2 = next();
        return static_cast<char16_t>(((b << 6) & 0x7FF) | (b2 & 0x3F));
    }
    if ((b & 0xF0) == 0xE0) {
        uint8_t b2 = next();
        uint8_t b3 = next();
        return static_cast<char16_t>((b << 12) | ((b2 << 6) & 0xFFF) | (b3 & 0x3F));
    }
    int skip = (b & 0xF8) == 0xF0 ? 3 : (b & 0xFC) == 0xF8 ? 4 : (b & 0xFE) == 0xFC ? 5 : 0;
    for (int i = 0; i < skip; ++i)
        next();
    // 4- to 6-byte sequences, and bytes that cannot begin a sequence
    // (10xxxxxx, 0xFE, 0xFF): '?', never a NUL that would end the line.
    return u'?';
}

}  // namespace meatparser::csv
