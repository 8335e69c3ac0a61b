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
// bytes that end a plain field ('"', CR, LF, NUL, the delimiter). Bytes from
// 0x80 on never take an ASCII byte with them (CsvDecoding.h), so every ASCII
// byte is a character of its own and the masks alone tell where fields end.
struct ChunkMasks {
    uint64_t quote = 0;
    uint64_t plain = 0;

    // Bytes equal to b.
    static uint64_t equal(const __m128i* v, uint8_t b)
    {
        __m128i k = _mm_set1_epi8(static_cast<char>(b));
        return stretchBits(_mm_cmpeq_epi8(v[0], k), _mm_cmpeq_epi8(v[1], k), _mm_cmpeq_epi8(v[2], k),
                    _mm_cmpeq_epi8(v[3], k));
    }

    void compute(const uint8_t* q, uint8_t delimiter)
    {
        __m128i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        quote = equal(v, '"');
        plain = quote | equal(v, '\r') | equal(v, '\n') | equal(v, 0) | equal(v, delimiter);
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
    // a blank or with two quotes (a possible empty record); no NUL. Bytes
    // from 0x80 on need no check: they never take an ASCII byte with them. At the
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
    // ends a plain field; `moved` tells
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
            uint64_t stops = quoted ? masks.quote : masks.plain;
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
