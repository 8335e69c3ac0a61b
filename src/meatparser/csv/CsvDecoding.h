#pragma once
// Character classes and UTF-8 decoding shared by the CSV readers: the run
// tables of the fast runs, the sinks a field's characters go to, and the
// decoding of one multi-byte sequence.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace meatparser::csv {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';
constexpr char16_t Quote = u'"';

inline bool isLineEnd(char16_t c) { return c == CR || c == LF || c == 0; }

// The fast runs take, straight from the read-ahead buffer, characters that
// need no decision. Each table gives, per lead byte, the number of bytes of
// the sequence when its character is ordinary in that state, or 0 when the
// run must stop there (the character is then read one at a time by the
// field reader):
//   ASCII         1, or 0 for the characters the state decides on
//   C2-DF         2 (a character from 0x80 on), when one continuation follows
//   E1-EF         3 (a character from 0x1000 on), when two continuations follow
//   anything else 0: stray and overlong bytes, E0, 4-byte forms and bytes
//                 that begin no sequence are left to the exact decoding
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
            uint8_t n = 0;
            if (b >= 0xC2 && b <= 0xDF)
                n = 2;
            else if (b >= 0xE1 && b <= 0xEF)
                n = 3;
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

// --- UTF-8 decoding. A sequence is taken only when it is well formed: a
// lead byte C2-DF with one continuation byte (10xxxxxx), E0-EF with two
// (E0 then A0-BF, no overlong form; the encoded surrogates ED A0-BF are taken,
// as the import cache writes them), F0-F4 with three (within U+10000 to
// U+10FFFF; such a character gives '?'). Any other byte, and a lead byte
// whose sequence is cut short by a byte that does not continue it, is not
// part of a character: it gives a marker (below) and the bytes after it are
// read afresh, so a delimiter, quote or line end is never swallowed.

// The number of bytes of the sequence that lead byte b begins, 0 when it
// begins none.
inline unsigned sequenceLength(uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// Whether x continues the sequence of lead byte `lead` as its byte i + 1.
inline bool continues(uint8_t lead, unsigned i, uint8_t x)
{
    uint8_t lo = 0x80, hi = 0xBF;
    if (i == 0) {
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    }
    return x >= lo && x <= hi;
}

// Whether the n - 1 bytes at q continue lead byte b (q holds them all).
inline bool wellFormed(uint8_t b, const uint8_t* q, unsigned n)
{
    for (unsigned i = 0; i + 1 < n; ++i)
        if (!continues(b, i, q[i]))
            return false;
    return true;
}

// The character of a well-formed sequence of n bytes: lead b, the rest at q.
inline char16_t decodeSequence(uint8_t b, const uint8_t* q, unsigned n)
{
    if (n == 2)
        return static_cast<char16_t>(((b << 6) & 0x7FF) | (q[0] & 0x3F));
    if (n == 3)
        return static_cast<char16_t>((b << 12) | ((q[0] << 6) & 0xFFF) | (q[1] & 0x3F));
    return u'?';
}

// A byte that is not part of a well-formed sequence is kept in the field as
// a marker, U+DC00 plus the byte, and the source counts it. A field that got
// any is read again from its bytes as Windows-1252 when it ends
// (recodeWindows1252), so no marker is ever handed out. (A well-formed
// encoded surrogate from DC80 to DCFF in such a field is taken for a marker.)
inline char16_t marker(uint8_t b) { return static_cast<char16_t>(0xDC00 + b); }
inline bool isMarker(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Windows-1252 of the bytes 0x80-0x9F; the five bytes that code page leaves
// undefined keep their C1 control character, as do the bytes from 0xA0 on
// (so ISO-8859-1 text reads the same).
inline char16_t windows1252(uint8_t b)
{
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : static_cast<char16_t>(b);
}

// The field block[start, len) as its bytes read as Windows-1252: markers give
// their byte, other characters their UTF-8 bytes. `len` is updated.
inline void recodeWindows1252(std::vector<char16_t>& block, size_t start, size_t& len)
{
    std::u16string out;
    out.reserve((len - start) * 2);
    for (size_t i = start; i < len; ++i) {
        char16_t c = block[i];
        if (isMarker(c)) {
            out.push_back(windows1252(static_cast<uint8_t>(c & 0xFF)));
        } else if (c < 0x80) {
            out.push_back(c);
        } else if (c < 0x800) {
            out.push_back(windows1252(static_cast<uint8_t>(0xC0 | (c >> 6))));
            out.push_back(windows1252(static_cast<uint8_t>(0x80 | (c & 0x3F))));
        } else {
            out.push_back(windows1252(static_cast<uint8_t>(0xE0 | (c >> 12))));
            out.push_back(windows1252(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F))));
            out.push_back(windows1252(static_cast<uint8_t>(0x80 | (c & 0x3F))));
        }
    }
    if (block.size() < start + out.size())
        block.resize(start + out.size() + 256);
    std::copy(out.begin(), out.end(), block.begin() + static_cast<std::ptrdiff_t>(start));
    len = start + out.size();
}

// Counts of the decoding, kept by every source.
struct DecodeCounts {
    int64_t markers = 0;  // bytes that were not part of a well-formed sequence
    int64_t recoded = 0;  // fields read as Windows-1252
};

}  // namespace meatparser::csv
