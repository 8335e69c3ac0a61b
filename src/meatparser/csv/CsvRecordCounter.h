#pragma once
// Counting the records of a read-ahead stream in one pass.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "meatparser/csv/CsvFieldReader.h"
#include "meatparser/csv/CsvSources.h"

namespace meatparser::csv {

// Where counting may jump: a 64-byte stretch of the read-ahead buffer
// described by bit masks (bit i for byte i). `quote` marks '"', `plain` the
// bytes that end a plain field ('"', CR, LF, NUL, the delimiter), `limit`
// the bytes where a jump must stop because what follows them is not known
// without decoding: a byte that begins an overlong or a 5- or 6-byte form
// (C0 C1 E0 F8-FF), a lead byte whose sequence is not followed by
// continuation bytes (10xxxxxx) or runs past the stretch. Before the first
// `limit` byte every byte from 0x80 on is part of an ordinary character, so
// every ASCII byte there is a character of its own.
struct ChunkMasks {
    uint64_t quote = 0;
    uint64_t plain = 0;
    uint64_t limit = 0;

    // Bytes equal to b.
    static uint64_t equal(const __m128i* v, uint8_t b)
    {
        __m128i k = _mm_set1_epi8(static_cast<char>(b));
        return stretchBits(_mm_cmpeq_epi8(v[0], k), _mm_cmpeq_epi8(v[1], k), _mm_cmpeq_epi8(v[2], k),
                    _mm_cmpeq_epi8(v[3], k));
    }
    // Bytes from b on.
    static uint64_t atLeast(const __m128i* v, uint8_t b)
    {
        __m128i k = _mm_set1_epi8(static_cast<char>(b));
        auto ge = [k](__m128i x) { return _mm_cmpeq_epi8(_mm_max_epu8(x, k), x); };
        return stretchBits(ge(v[0]), ge(v[1]), ge(v[2]), ge(v[3]));
    }

    void compute(const uint8_t* q, uint8_t delimiter)
    {
        __m128i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        quote = equal(v, '"');
        plain = quote | equal(v, '\r') | equal(v, '\n') | equal(v, 0) | equal(v, delimiter);
        uint64_t high = stretchBits(v);
        limit = 0;
        if (high == 0)
            return;
        uint64_t c0 = atLeast(v, 0xC0);
        uint64_t c2 = atLeast(v, 0xC2);
        uint64_t e0 = atLeast(v, 0xE0);
        uint64_t f0 = atLeast(v, 0xF0);
        uint64_t f8 = atLeast(v, 0xF8);
        uint64_t isE0 = equal(v, 0xE0);
        uint64_t cont = high & ~c0;
        uint64_t lead2 = c2 & ~e0;
        uint64_t lead3 = e0 & ~f0 & ~isE0;
        uint64_t lead4 = f0 & ~f8;
        uint64_t need = lead2 << 1 | lead3 << 1 | lead3 << 2 | lead4 << 1 | lead4 << 2 | lead4 << 3;
        uint64_t wrong = need & ~cont;
        uint64_t across = (lead2 & (1ull << 63)) | (lead3 & (3ull << 62)) | (lead4 & (7ull << 61));
        limit = (c0 & ~c2) | isE0 | f8 | across | (c0 & (wrong >> 1 | wrong >> 2 | wrong >> 3));
    }
};

// Counting records over a read-ahead stream in one loop, without the
// per-field calls of readFieldFrom: the same states and the same decisions
// (the field reader's skip phase, plain, quoted and closed states), but the
// fields are not kept. Stops at the end of the input or before a record
// that is a single empty field, which is where the parser's counting stops.
// The delimiter must be ASCII.
class RecordCounter {
public:
    RecordCounter(AheadSource& source, const RunTables& tables, char16_t delimiter)
        : src(source), t(tables), delim(static_cast<uint8_t>(delimiter)), tabIsBlank(delimiter != u'\t')
    {
    }

    int64_t count()
    {
        int64_t records = 0;
        const bool bulkUsable = delim != u' ' && delim != '\r' && delim != '\n' && delim != 0 && delim != '"';
        int wait = 0;  // records to read one at a time before bulk counting is tried again
        int backOff = 1;
        for (;;) {
            if (bulkUsable && wait-- <= 0) {
                int64_t taken = bulk();
                records += taken;
                if (taken > 0) {
                    backOff = 1;
                } else {
                    wait = backOff;
                    backOff = std::min(backOff * 2, 4096);
                }
            }
            // Between records: blanks and line ends vanish.
            char16_t c;
            do {
                if (!next(c))
                    return records;
            } while (isLineEnd(c) || isBlank(c));
            if (!record(c))
                return records;
            ++records;
        }
    }

private:
    bool isBlank(char16_t c) const { return c == u' ' || (c == u'\t' && tabIsBlank); }

    // The next character; false past the end of the input.
    bool next(char16_t& c)
    {
        c = src.get();
        return !src.exhausted();
    }

    // One record whose first character is c. False when the record is a
    // single empty field (the end of the table).
    bool record(char16_t c)
    {
        bool first = true;
        bool firstFilled = false;
        for (;;) {
            // c starts a field (blanks are behind).
            bool filled = false;
            bool atLineEnd = false;
            if (c == u'"') {
                atLineEnd = quoted(filled);
            } else if (c == delim) {
                filled = false;
            } else {
                filled = true;
                atLineEnd = plain();
            }
            if (first) {
                firstFilled = filled;
                first = false;
                if (atLineEnd && !firstFilled)
                    return false;
            }
            if (atLineEnd)
                return true;
            // After a delimiter: the skip phase of the next field.
            do {
                if (!next(c) || isLineEnd(c))
                    return true;
            } while (isBlank(c));
        }
    }

    // Plain field after its first character, or the part after a closing
    // quote: true when it ends at a line end or the end of the input, false
    // at a delimiter.
    bool plain()
    {
        for (;;) {
            bool moved;
            if (!jump(false, moved))
                src.closedRun(t);
            char16_t c;
            if (!next(c) || isLineEnd(c))
                return true;
            if (c == delim)
                return false;
            if (c == u'"')
                strayQuote(src.position());
        }
    }

    bool quoted(bool& filled)
    {
        CountSink seen;
        char16_t c;
        for (;;) {
            bool moved;
            bool found = jump(true, moved);
            if (moved)
                seen.put(u'?');
            if (!found)
                src.quotedRun(t, seen);
            if (!next(c))
                break;
            if (c != u'"') {
                seen.put(c);
                continue;
            }
            if (!next(c))
                break;
            if (c == u'"') {
                seen.put(c);
                continue;
            }
            // Closed: c is the first character after the closing quote.
            filled = seen.any();
            if (isLineEnd(c))
                return true;
            if (c == delim)
                return false;
            if (c == u'"')
                strayQuote(src.position());
            return plain();
        }
        filled = seen.any();
        return true;
    }

    // Few bits are set: no table or instruction needed.
    static int bitCount(uint64_t x)
    {
        int n = 0;
        for (; x; x &= x - 1)
            ++n;
        return n;
    }

    // Counts whole records 64 bytes at a time, starting between records
    // (right after a line end, or at the start). Quotes pair up, so a byte is
    // inside a quoted field when an odd number of quotes is at or before it;
    // a record begins at each byte after a line end outside quotes that is
    // not a line end itself. That holds while the text keeps to plain forms,
    // checked per stretch: every opening quote follows a delimiter, a line
    // end or a closing quote (a doubled quote); every closing quote is
    // followed by a delimiter, a line end or a quote; no record starts with
    // a blank or with two quotes (a possible empty record); no NUL; no
    // quote, line end, delimiter or blank is within the bytes that a UTF-8
    // lead byte takes with it; no overlong or 5- and 6-byte form. At the
    // first stretch that breaks a check, or near the buffer's end, it stops
    // and puts the read position after the last line end it passed: the
    // records before it are counted, the rest is left to the exact reading.
    int64_t bulk()
    {
        const uint8_t* q = src.p;
        const uint8_t* const e = src.e;
        uint64_t inside = 0;      // all ones while the previous stretch ended inside quotes
        uint64_t prevSep = 1;     // bit 0: the byte before may precede an opening quote
        uint64_t prevEnd = 1;     // bit 0: the byte before is a line end outside quotes
        uint64_t pendClose = 0;   // bit 0: the byte before is a closing quote
        uint64_t pendEmpty = 0;   // bit 0: the byte before is a quote starting a record
        uint64_t needCarry = 0;   // first bytes taken by a lead byte of the previous stretch
        int64_t starts = 0;
        int64_t committed = 0;
        const uint8_t* commitAt = q;
        const __m128i quoteK = _mm_set1_epi8('"');
        const __m128i crK = _mm_set1_epi8('\r');
        const __m128i lfK = _mm_set1_epi8('\n');
        const __m128i nulK = _mm_setzero_si128();
        const __m128i delimK = _mm_set1_epi8(static_cast<char>(delim));
        const __m128i spaceK = _mm_set1_epi8(' ');
        const __m128i tabK = _mm_set1_epi8(tabIsBlank ? '\t' : ' ');
        while (e - q >= 64) {
            __m128i v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
            __m128i qv[4], endv[4], dv[4], blankv[4], nulv[4];
            for (int i = 0; i < 4; ++i) {
                qv[i] = _mm_cmpeq_epi8(v[i], quoteK);
                endv[i] = _mm_or_si128(_mm_cmpeq_epi8(v[i], crK), _mm_cmpeq_epi8(v[i], lfK));
                dv[i] = _mm_cmpeq_epi8(v[i], delimK);
                blankv[i] = _mm_or_si128(_mm_cmpeq_epi8(v[i], spaceK), _mm_cmpeq_epi8(v[i], tabK));
                nulv[i] = _mm_cmpeq_epi8(v[i], nulK);
            }
            uint64_t Q = stretchBits(qv);
            uint64_t ends = stretchBits(endv);  // CR or LF
            uint64_t D = stretchBits(dv);
            uint64_t blank = stretchBits(blankv);
            uint64_t bad = stretchBits(nulv);
            uint64_t nextCarry = 0;
            __m128i high = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
            if (_mm_movemask_epi8(high) | needCarry) {
                // A byte from C0 on takes the next byte with it, from E0 on
                // two, from F0 on three: none of those may be a byte that
                // matters here (a NUL is a fault anyway). C0 C1 E0 (overlong
                // forms) and F8-FF do not pass.
                uint64_t c0 = ChunkMasks::atLeast(v, 0xC0);
                uint64_t e0 = ChunkMasks::atLeast(v, 0xE0);
                uint64_t f0 = ChunkMasks::atLeast(v, 0xF0);
                const __m128i kFE = _mm_set1_epi8(static_cast<char>(0xFE));
                const __m128i kC0 = _mm_set1_epi8(static_cast<char>(0xC0));
                const __m128i kE0 = _mm_set1_epi8(static_cast<char>(0xE0));
                const __m128i kF8 = _mm_set1_epi8(static_cast<char>(0xF8));
                __m128i notTaken[4];
                for (int i = 0; i < 4; ++i) {
                    __m128i x = v[i];
                    __m128i overlong = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(x, kFE), kC0), _mm_cmpeq_epi8(x, kE0));
                    notTaken[i] = _mm_or_si128(overlong, _mm_cmpeq_epi8(_mm_max_epu8(x, kF8), x));
                }
                uint64_t matters = Q | ends | D | blank;
                uint64_t taken = c0 << 1 | e0 << 2 | f0 << 3 | needCarry;
                nextCarry = c0 >> 63 | e0 >> 62 | f0 >> 61;
                bad |= stretchBits(notTaken) | (matters & taken);
            }
            uint64_t in = prefixXor(Q) ^ inside;
            uint64_t open = Q & in;
            uint64_t close = Q & ~in;
            uint64_t lineEnd = ends & ~in;
            uint64_t sep = (D & ~in) | lineEnd | close;
            uint64_t afterEnd = lineEnd << 1 | prevEnd;
            uint64_t recordStart = afterEnd & ~ends;
            bad |= open & ~(sep << 1 | prevSep);
            bad |= (close << 1 | pendClose) & ~(D | ends | Q);
            bad |= afterEnd & blank;
            bad |= ((recordStart & Q) << 1 | pendEmpty) & Q;
            // A fault in the first byte may come from the stretch before,
            // whose last record was not committed: nothing else needs it.
            if (bad)
                break;
            inside = (in >> 63) ? ~0ull : 0;
            prevSep = sep >> 63;
            prevEnd = lineEnd >> 63;
            pendClose = close >> 63;
            pendEmpty = (recordStart & Q) >> 63;
            needCarry = nextCarry;
            if (lineEnd) {
                int last = 63 - __builtin_clzll(lineEnd);
                uint64_t upTo = last == 63 ? ~0ull : (2ull << last) - 1;
                committed = starts + bitCount(recordStart & upTo);
                commitAt = q + last + 1;
            }
            starts += bitCount(recordStart);
            q += 64;
        }
        src.p = commitAt;
        return committed;
    }

    // Moves the read position over the characters that need no decision:
    // up to the next '"' in a quoted field, else up to the next byte that
    // ends a plain field, stopping early at a `limit` byte; `moved` tells
    // whether it took any character. Returns false when it stopped because
    // the buffer's end is near: the table-driven runs take over there.
    bool jump(bool quoted, bool& moved)
    {
        const uint8_t* base = src.buf.get();
        const uint8_t* q = src.p;
        bool found = false;
        for (;;) {
            size_t at = static_cast<size_t>(q - base);
            size_t start = at & ~static_cast<size_t>(63);
            if (start + 64 > static_cast<size_t>(src.e - base))
                break;
            int64_t key = src.bufStart + static_cast<int64_t>(start);
            if (key != maskedAt) {
                masks.compute(base + start, delim);
                maskedAt = key;
            }
            uint64_t stops = (quoted ? masks.quote : masks.plain) | masks.limit;
            stops &= ~0ull << (at - start);
            if (stops) {
                q = base + start + __builtin_ctzll(stops);
                found = true;
                break;
            }
            q = base + start + 64;
        }
        moved = q != src.p;
        src.p = q;
        return found;
    }

    AheadSource& src;
    const RunTables& t;
    uint8_t delim;
    bool tabIsBlank;
    ChunkMasks masks;
    int64_t maskedAt = -1;  // file offset of the stretch in `masks`
};

}  // namespace meatparser::csv
