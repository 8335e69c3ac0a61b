#pragma once
// Reading whole records of a read-ahead stream while they keep to plain forms.
#include <emmintrin.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meatparser/csv/CsvSources.h"

namespace meatparser::csv {

// Reading a whole record over a read-ahead stream, while the record keeps to
// plain forms: the same results as readFieldFrom field by field, in two
// steps. First the record's fields are found on 64-byte stretches of the
// buffer described by bit masks: a byte is inside quotes when an odd number
// of quotes of the record precede it (or it is one that opens), and the
// delimiters and line ends outside quotes end the fields. Then every field
// is checked and decoded straight into its value: a plain field must hold
// no quote, a quoted one (after its leading blanks) must end with its
// closing quote right before the delimiter or line end and hold nothing but
// doubled quotes inside; ASCII is widened sixteen bytes at a time, 2- and
// 3-byte UTF-8 characters are decoded on the way. When a record keeps to
// these forms, the masks end its fields exactly where the field reader
// would. Anything else (NUL outside quotes, a stray quote or text after a
// closing quote, a stray, overlong, broken or 4- to 6-byte form, a record
// not ending within the buffer's whole stretches, a read past the end)
// gives up before the read position moves: the record is then read by the
// exact reader, which decides and raises the faults. The delimiter must be
// ASCII and none of space, CR, LF, NUL and '"'.
class RecordReader {
public:
    RecordReader(AheadSource& source, uint8_t delimiter)
        : src(source), delim(delimiter), tabIsBlank(delimiter != '\t')
    {
    }

    char16_t delimiter() const { return delim; }

    static bool usable(char16_t d) { return d < 0x80 && d != u' ' && d != CR && d != LF && d != 0 && d != Quote; }

    // The number of fields read into values[0..n) with their line-break
    // flags, or 0 when the record must be left to the exact reader (values
    // may then hold anything, the read position has not moved).
    size_t read(std::vector<std::u16string>& values, std::vector<uint8_t>& lineBreaks)
    {
        const uint8_t* q = src.p;
        const uint8_t* const e = src.e;
        if (src.past || e - q < 2)
            return 0;
        // Between records: blanks and line ends vanish.
        while (q < e && (*q == '\r' || *q == '\n' || isBlank(*q)))
            ++q;
        bool innerBreaks = false;
        const uint8_t* end = findFields(q, innerBreaks);
        if (!end)
            return 0;
        size_t n = ends.size();
        if (values.size() < n)
            values.resize(n);
        lineBreaks.resize(n);
        const uint8_t* s = q;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* f = ends[i];
            while (s < f && isBlank(*s))
                ++s;
            bool ok;
            lineBreaks[i] = 0;
            if (s < f && *s == '"') {
                if (f - s < 2 || f[-1] != '"')
                    return 0;
                ok = decode<true>(s + 1, f - 1, values[i]);
                if (innerBreaks && hasLineBreak(s + 1, f - 1))
                    lineBreaks[i] = 1;
            } else {
                while (f > s && (f[-1] == ' ' || f[-1] == '\t'))
                    --f;
                ok = decode<false>(s, f, values[i]);
            }
            if (!ok)
                return 0;
            s = ends[i] + 1;
        }
        src.p = end + 1;
        return n;
    }

private:
    bool isBlank(uint8_t b) const { return b == ' ' || (b == '\t' && tabIsBlank); }

    // The bytes of one 64-byte stretch that matter here: quotes, line ends
    // (CR, LF and NUL), delimiters.
    struct Masks {
        uint64_t quote, end, delim;
    };

    const Masks& masksAt(const uint8_t* stretch)
    {
        int64_t key = src.bufStart + (stretch - src.buf.get());
        if (key != maskedAt) {
            const __m128i q = _mm_set1_epi8('"');
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i zero = _mm_setzero_si128();
            const __m128i dl = _mm_set1_epi8(static_cast<char>(delim));
            __m128i quotes[4], ends[4], delims[4];
            for (int i = 0; i < 4; ++i) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stretch + 16 * i));
                quotes[i] = _mm_cmpeq_epi8(v, q);
                ends[i] = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                       _mm_cmpeq_epi8(v, zero));
                delims[i] = _mm_cmpeq_epi8(v, dl);
            }
            masks.quote = stretchBits(quotes);
            masks.end = stretchBits(ends);
            masks.delim = stretchBits(delims);
            maskedAt = key;
        }
        return masks;
    }

    // Notes in `ends` where the fields of the record starting at q end and
    // returns the line end that ends the record, or null (see above).
    // innerBreaks: a CR, LF or NUL inside quotes.
    const uint8_t* findFields(const uint8_t* q, bool& innerBreaks)
    {
        ends.clear();
        const uint8_t* const base = src.buf.get();
        size_t at = static_cast<size_t>(q - base);
        size_t start = at & ~static_cast<size_t>(63);
        const size_t whole = static_cast<size_t>(src.e - base) & ~static_cast<size_t>(63);
        uint64_t inside = 0;  // all ones when the stretch begins inside quotes
        uint64_t from = ~0ull << (at - start);
        for (; start < whole; start += 64, from = ~0ull) {
            const Masks& m = masksAt(base + start);
            uint64_t in = prefixXor(m.quote & from) ^ inside;
            inside = 0 - (in >> 63);
            uint64_t out = ~in & from;
            innerBreaks |= (m.end & in & from) != 0;
            uint64_t delims = m.delim & out;
            uint64_t lineEnds = m.end & out;
            // The delimiters before the first line end end fields; that line
            // end ends the record.
            uint64_t before = lineEnds ? (lineEnds & (0 - lineEnds)) - 1 : ~0ull;
            for (uint64_t d = delims & before; d; d &= d - 1)
                ends.push_back(base + start + __builtin_ctzll(d));
            if (lineEnds) {
                const uint8_t* p = base + start + __builtin_ctzll(lineEnds);
                if (*p == 0)
                    return nullptr;  // NUL outside quotes: the exact reader decides
                ends.push_back(p);
                return p;
            }
        }
        return nullptr;
    }

    static bool hasLineBreak(const uint8_t* s, const uint8_t* f)
    {
        for (; s < f; ++s)
            if (*s == '\r' || *s == '\n')
                return true;
        return false;
    }

    // Decodes the bytes [s, f) of a field into v. Quoted: the content between
    // the quotes, where every quote must be the first of a pair (taken as
    // one). Plain: no quote may occur. False for anything only the exact
    // reader decides. Reads up to 15 bytes past f (the buffer has room).
    template <bool Quoted>
    static bool decode(const uint8_t* s, const uint8_t* f, std::u16string& v)
    {
        size_t most = static_cast<size_t>(f - s);
        v.resize(most + 16);
        char16_t* const out = v.data();
        char16_t* d = out;
        const __m128i zero = _mm_setzero_si128();
        const __m128i quote = _mm_set1_epi8('"');
        while (s < f) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(x, zero));
            unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(x, _mm_cmpeq_epi8(x, quote))));
            size_t left = static_cast<size_t>(f - s);
            if (left < 16)
                m |= 0xFFFFu << left;
            else if ((m & 0xFFFFu) == 0) {
                s += 16;
                d += 16;
                continue;
            }
            unsigned k = static_cast<unsigned>(__builtin_ctz(m));
            s += k;
            d += k;
            if (s >= f)
                break;
            uint8_t b = *s;
            if (b == '"') {
                if (!Quoted || f - s < 2 || s[1] != '"')
                    return false;
                *d++ = u'"';
                s += 2;
            } else {
                // Characters outside ASCII often come in runs (Greek,
                // Cyrillic): they are decoded here until the next ASCII byte.
                do {
                    if (b >= 0xC2 && b <= 0xDF) {
                        if (f - s < 2 || (s[1] & 0xC0) != 0x80)
                            return false;
                        *d++ = static_cast<char16_t>(((b << 6) & 0x7FF) | (s[1] & 0x3F));
                        s += 2;
                    } else if (b >= 0xE1 && b <= 0xEF) {
                        if (f - s < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80)
                            return false;
                        *d++ = static_cast<char16_t>((b << 12) | ((s[1] << 6) & 0xFFF) | (s[2] & 0x3F));
                        s += 3;
                    } else {
                        return false;  // a byte that only the exact reader decodes
                    }
                    b = *s;
                } while (s < f && b >= 0x80);
            }
        }
        v.resize(static_cast<size_t>(d - out));
        return true;
    }

    AheadSource& src;
    uint8_t delim;
    bool tabIsBlank;
    std::vector<const uint8_t*> ends;
    Masks masks{};
    int64_t maskedAt = -1;  // file offset of the stretch in `masks`
};

}  // namespace meatparser::csv
