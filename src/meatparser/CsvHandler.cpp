#include "meatparser/CsvHandler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "filedriver/FileDriver.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace meatparser {

namespace {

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

}  // namespace

// --- Sources: where the characters come from.

// A wide string; reading at its end gives NUL without advancing.
struct WideSource {
    const char16_t* s;
    int64_t length;
    int64_t pos;
    bool past = false;

    char16_t get()
    {
        if (pos < length)
            return s[pos++];
        past = true;
        return 0;
    }
    bool exhausted() const { return past; }
    int64_t position() const { return pos; }
    template <typename Sink>
    void plainRun(const RunTables&, Sink&) {}
    template <typename Sink>
    void quotedRun(const RunTables&, Sink&) {}
    void closedRun(const RunTables&) {}
};

// A stream read one byte at a time through the stream itself, so that its
// position always follows the characters read. Past the end the position
// keeps counting here while the stream stays at its end.
struct ExactSource {
    filedriver::FileDriver* f = nullptr;
    int64_t pos = 0;       // logical position
    int64_t streamPos = 0; // where the stream was left
    int32_t size = 0;
    bool started = false;

    // Picks up the stream's position (the caller may have moved it) and size.
    void sync()
    {
        int64_t t = f->tell();
        if (t != streamPos || !started)
            pos = streamPos = t;
        size = f->size();
        if (!started) {
            started = true;
            skipByteOrderMark();
        }
    }
    void skipByteOrderMark()
    {
        if (pos != 0 || size <= 2)
            return;
        const uint8_t* b = f->fileCore()->readInPlace(3);
        if (b && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            pos = streamPos = 3;
            return;
        }
        f->seek(0, filedriver::FromBegin);
    }
    uint8_t nextByte()
    {
        if (pos < size) {
            const uint8_t* b = f->fileCore()->readInPlace(1);
            ++pos;
            ++streamPos;
            return b ? *b : 0;
        }
        ++pos;
        return 0;
    }
    char16_t get()
    {
        uint8_t b = nextByte();
        if (b < 0x80)
            return b;
        return decodeLead(b, [this] { return nextByte(); });
    }
    bool exhausted() const { return pos > size; }
    int64_t position() const { return pos; }
    template <typename Sink>
    void plainRun(const RunTables&, Sink&) {}
    template <typename Sink>
    void quotedRun(const RunTables&, Sink&) {}
    void closedRun(const RunTables&) {}
};

// A stream read in large blocks into a buffer of its own. The fast runs
// decode whole stretches of ordinary characters straight from the buffer.
struct AheadSource {
    static constexpr uint32_t blockSize = 1 << 16;

    filedriver::FileDriver* f = nullptr;
    std::unique_ptr<uint8_t[]> buf;
    const uint8_t* p = nullptr;
    const uint8_t* e = nullptr;
    int64_t bufStart = 0;  // file position of buf[0]
    int64_t past = 0;      // reads past the end
    bool eof = false;
    bool started = false;

    void start()
    {
        if (started)
            return;
        started = true;
        // 16 bytes of room past a full block for the record reader's wide loads.
        buf = std::make_unique<uint8_t[]>(blockSize + 16);
        bufStart = f->tell();
        p = e = buf.get();
        if (bufStart == 0 && f->size() > 2 && fill() && e - p >= 3 && p[0] == 0xEF && p[1] == 0xBB &&
            p[2] == 0xBF)
            p += 3;
    }
    // Loads the next block; false at the end of the file (or when the read
    // fails, which ends the input the same way).
    bool fill()
    {
        bufStart += e - buf.get();
        p = e = buf.get();
        if (eof)
            return false;
        uint32_t n = f->read(buf.get(), blockSize);
        if (n == 0 || n > blockSize) {
            eof = true;
            return false;
        }
        e = buf.get() + n;
        return true;
    }
    uint8_t nextByte()
    {
        if (p < e || fill())
            return *p++;
        ++past;
        return 0;
    }
    __attribute__((always_inline)) char16_t get()
    {
        if (p < e && *p < 0x80)
            return *p++;
        return getSlow();
    }
    __attribute__((noinline)) char16_t getSlow()
    {
        uint8_t b = nextByte();
        if (b < 0x80)
            return b;
        return decodeLead(b, [this] { return nextByte(); });
    }
    bool exhausted() const { return past > 0; }
    int64_t position() const { return bufStart + (p - buf.get()) + past; }
    // The position after the last byte taken from the file.
    int64_t filePosition() const { return bufStart + (p - buf.get()); }

    // Takes a run of characters that need no decision (see RunTables).
    // Sixteen bytes at a time while they are plain ASCII: `stops` marks the
    // ASCII bytes that end a run in this state (every byte from 0x80 on
    // leaves the wide step and goes through the table).
    template <typename Sink>
    void run(const uint8_t* take, const StopBytes& stops, Sink& sink)
    {
        if constexpr (std::is_same_v<Sink, ScratchSink>) {
            runInto(take, stops, sink);
        } else {
            static_assert(!Sink::keeps, "characters are kept in a ScratchSink");
            const uint8_t* q = p;
            for (;;) {
                while (e - q >= 16) {
                    int m = stops.mask(q);
                    if (m == 0) {
                        q += 16;
                        continue;
                    }
                    q += __builtin_ctz(static_cast<unsigned>(m));
                    break;
                }
                // One character at a time until an ASCII one has been
                // taken (then sixteen at a time again).
                bool stop = false;
                while (q < e) {
                    uint8_t b = *q;
                    if (b < 0x80) {
                        if (!take[b])
                            stop = true;
                        else
                            ++q;
                        break;
                    }
                    unsigned n = take[b];
                    if (n == 0 || n > static_cast<size_t>(e - q)) {
                        stop = true;
                        break;
                    }
                    q += n;
                }
                if (stop || q >= e)
                    break;
            }
            if (q != p) {
                sink.put(u'?');
                p = q;
            }
        }
    }

    // The same, decoding straight into a record block.
    void runInto(const uint8_t* take, const StopBytes& stops, ScratchSink& sink)
    {
        sink.reserve(static_cast<size_t>(e - p) + 16);
        char16_t* d = sink.block.data() + sink.len;
        const uint8_t* q = p;
        const __m128i zero = _mm_setzero_si128();
        for (;;) {
            while (e - q >= 16) {
                __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                // All sixteen are widened; only the plain ones are kept.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(x, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(x, zero));
                int m = stops.mask(x);
                if (m == 0) {
                    q += 16;
                    d += 16;
                    continue;
                }
                int k = __builtin_ctz(static_cast<unsigned>(m));
                q += k;
                d += k;
                break;
            }
            bool stop = false;
            while (q < e) {
                uint8_t b = *q;
                if (b < 0x80) {
                    if (!take[b]) {
                        stop = true;
                    } else {
                        *d++ = b;
                        ++q;
                    }
                    break;
                }
                unsigned n = take[b];
                if (n == 0 || n > static_cast<size_t>(e - q)) {
                    stop = true;
                    break;
                }
                if (n == 2)
                    *d++ = static_cast<char16_t>(((b << 6) & 0x7FF) | (q[1] & 0x3F));
                else if (n == 3)
                    *d++ = static_cast<char16_t>((b << 12) | ((q[1] << 6) & 0xFFF) | (q[2] & 0x3F));
                else
                    *d++ = u'?';  // a stray byte, or a skipped 4- to 6-byte sequence
                q += n;
            }
            if (stop || q >= e)
                break;
        }
        sink.len = static_cast<size_t>(d - sink.block.data());
        p = q;
    }
    template <typename Sink>
    void plainRun(const RunTables& t, Sink& sink)
    {
        run(t.plain, t.plainStops, sink);
    }
    template <typename Sink>
    void quotedRun(const RunTables& t, Sink& sink)
    {
        if constexpr (Sink::keeps)
            run(t.quoted, t.quotedStops, sink);
        else
            run(t.quotedCount, t.quotedCountStops, sink);
    }
    void closedRun(const RunTables& t)
    {
        CountSink dropped;
        run(t.plain, t.plainStops, dropped);
    }
};

namespace {

[[noreturn]] void strayQuote(int64_t position)
{
    ZARN_THROW("invalid UTF-8 sequence in the input at position %d", static_cast<int>(position));
}

inline bool isTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == CR || c == LF; }

// A plain field loses its trailing characters from " \t\r\n".

void trimPlain(ScratchSink& sink)
{
    while (sink.len > sink.start && isTrimmed(sink.block[sink.len - 1]))
        --sink.len;
}

// The field reader, shared by every source and sink.
template <typename Source, typename Sink>
__attribute__((always_inline)) inline void readFieldFrom(Source& src, const RunTables& tables, bool& more, char16_t delimiter, Sink& sink)
{
    const bool tabIsBlank = delimiter != u'\t';

    // Skip phase: leading blanks, and line ends between records.
    char16_t c;
    for (;;) {
        if (src.exhausted()) {
            more = false;
            return;
        }
        c = src.get();
        if (isLineEnd(c)) {
            if (more) {
                more = false;
                return;
            }
            continue;
        }
        if (c == u' ' || (c == u'\t' && tabIsBlank))
            continue;
        break;
    }

    enum State { Plain, Quoted, Closed };
    State state = Plain;
    if (c == Quote) {
        state = Quoted;
        c = src.get();
    }
    for (;;) {
        if (src.exhausted()) {
            c = 0;
            break;
        }
        if (state == Quoted) {
            if (c == Quote) {
                c = src.get();
                if (c == Quote) {
                    sink.put(Quote);
                    c = src.get();
                } else {
                    state = Closed;
                }
                continue;
            }
            sink.put(c);
            src.quotedRun(tables, sink);
            c = src.get();
            continue;
        }
        if (isLineEnd(c) || c == delimiter)
            break;
        if (c == Quote)
            strayQuote(src.position());
        if (state == Plain) {
            sink.put(c);
            src.plainRun(tables, sink);
        } else {
            src.closedRun(tables);
        }
        c = src.get();
    }
    more = !isLineEnd(c);

    if constexpr (Sink::keeps) {
        if (state == Plain)
            trimPlain(sink);
    }
}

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

    static uint64_t bits(__m128i a, __m128i b, __m128i c, __m128i d)
    {
        return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(a))) |
               static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(b))) << 16 |
               static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(c))) << 32 |
               static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(d))) << 48;
    }
    // Bytes equal to b.
    static uint64_t equal(const __m128i* v, uint8_t b)
    {
        __m128i k = _mm_set1_epi8(static_cast<char>(b));
        return bits(_mm_cmpeq_epi8(v[0], k), _mm_cmpeq_epi8(v[1], k), _mm_cmpeq_epi8(v[2], k),
                    _mm_cmpeq_epi8(v[3], k));
    }
    // Bytes from b on.
    static uint64_t atLeast(const __m128i* v, uint8_t b)
    {
        __m128i k = _mm_set1_epi8(static_cast<char>(b));
        auto ge = [k](__m128i x) { return _mm_cmpeq_epi8(_mm_max_epu8(x, k), x); };
        return bits(ge(v[0]), ge(v[1]), ge(v[2]), ge(v[3]));
    }

    void compute(const uint8_t* q, uint8_t delimiter)
    {
        __m128i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * i));
        quote = equal(v, '"');
        plain = quote | equal(v, '\r') | equal(v, '\n') | equal(v, 0) | equal(v, delimiter);
        uint64_t high = bits(v[0], v[1], v[2], v[3]);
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

    static uint64_t prefixXor(uint64_t x)
    {
        x ^= x << 1;
        x ^= x << 2;
        x ^= x << 4;
        x ^= x << 8;
        x ^= x << 16;
        x ^= x << 32;
        return x;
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
            uint64_t Q = ChunkMasks::bits(qv[0], qv[1], qv[2], qv[3]);
            uint64_t ends = ChunkMasks::bits(endv[0], endv[1], endv[2], endv[3]);  // CR or LF
            uint64_t D = ChunkMasks::bits(dv[0], dv[1], dv[2], dv[3]);
            uint64_t blank = ChunkMasks::bits(blankv[0], blankv[1], blankv[2], blankv[3]);
            uint64_t bad = ChunkMasks::bits(nulv[0], nulv[1], nulv[2], nulv[3]);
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
                bad |= ChunkMasks::bits(notTaken[0], notTaken[1], notTaken[2], notTaken[3]) | (matters & taken);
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
        lineBreaks.assign(n, 0);
        const uint8_t* s = q;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* f = ends[i];
            while (s < f && isBlank(*s))
                ++s;
            bool ok;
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

    static uint64_t bits(const __m128i* v)
    {
        return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[0]))) |
               static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[1]))) << 16 |
               static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[2]))) << 32 |
               static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[3]))) << 48;
    }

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
            masks.quote = bits(quotes);
            masks.end = bits(ends);
            masks.delim = bits(delims);
            maskedAt = key;
        }
        return masks;
    }

    // Bit i set when an odd number of the bits 0..i of x are set.
    static uint64_t prefixXor(uint64_t x)
    {
        x ^= x << 1;
        x ^= x << 2;
        x ^= x << 4;
        x ^= x << 8;
        x ^= x << 16;
        x ^= x << 32;
        return x;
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
            uint64_t stops = (m.end | m.delim) & out;
            while (stops) {
                const uint8_t* p = base + start + __builtin_ctzll(stops);
                stops &= stops - 1;
                if (*p == 0)
                    return nullptr;  // NUL outside quotes: the exact reader decides
                ends.push_back(p);
                if (*p != delim)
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
            } else if (b >= 0xC2 && b <= 0xDF) {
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

// UTF-8 bytes of a field enclosed in double quotes, inner quotes doubled.
void encodeQuoted(std::u16string_view value, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(value.size() + 8);
    bytes.push_back('"');
    for (char16_t c : value) {
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
            if (c == Quote)
                bytes.push_back('"');
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    bytes.push_back('"');
}

// Building the tables costs more than reading a short field: handlers share
// one set per delimiter, built on first use and kept for the process (this
// keeps a short-lived handler per value cheap).
const RunTables& tablesFor(char16_t delimiter)
{
    static std::mutex lock;
    static std::map<char16_t, std::unique_ptr<RunTables>> built;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<RunTables>& tables = built[delimiter];
    if (!tables) {
        tables = std::make_unique<RunTables>();
        tables->build(delimiter);
    }
    return *tables;
}

}  // namespace

struct CsvHandler::Impl {
    enum Mode { StringMode, StreamExact, StreamAhead };
    Mode mode;
    filedriver::FileDriver* stream = nullptr;
    WideSource wide{nullptr, 0, 0};
    ExactSource exact;
    AheadSource ahead;
    const RunTables* tables = nullptr;  // set by prepare
    std::string scratch;

    explicit Impl(Mode m) : mode(m) {}

    void prepare(char16_t delimiter)
    {
        if (!tables || tables->delimiter != delimiter)
            tables = &tablesFor(delimiter);
        if (mode == StreamExact)
            exact.sync();
        else if (mode == StreamAhead)
            ahead.start();
    }

    template <typename Sink>
    void read(bool& more, char16_t delimiter, Sink& sink)
    {
        prepare(delimiter);
        switch (mode) {
        case StringMode:
            readFieldFrom(wide, *tables, more, delimiter, sink);
            break;
        case StreamExact:
            readFieldFrom(exact, *tables, more, delimiter, sink);
            break;
        case StreamAhead:
            readFieldFrom(ahead, *tables, more, delimiter, sink);
            break;
        }
    }

    template <typename Source>
    size_t recordFrom(Source& src, char16_t delimiter, std::vector<std::u16string>& values,
                      std::vector<uint8_t>& lineBreaks)
    {
        ScratchSink sink{block};
        spans.clear();
        lineBreaks.clear();
        bool more = false;
        do {
            sink.start = sink.len;
            sink.lineBreak = false;
            readFieldFrom(src, *tables, more, delimiter, sink);
            spans.push_back({sink.start, sink.len});
            lineBreaks.push_back(sink.lineBreak ? 1 : 0);
        } while (more);
        return takeValues(values);
    }

    // The fields noted in `spans` from the record block into `values`.
    size_t takeValues(std::vector<std::u16string>& values)
    {
        size_t n = spans.size();
        if (values.size() < n)
            values.resize(n);
        for (size_t i = 0; i < n; ++i)
            values[i].assign(block.data() + spans[i].first, spans[i].second - spans[i].first);
        values.resize(n);
        return n;
    }

    size_t readRecord(char16_t delimiter, std::vector<std::u16string>& values,
                      std::vector<uint8_t>& lineBreaks)
    {
        prepare(delimiter);
        switch (mode) {
        case StringMode:
            return recordFrom(wide, delimiter, values, lineBreaks);
        case StreamExact:
            return recordFrom(exact, delimiter, values, lineBreaks);
        default:
            if (RecordReader::usable(delimiter)) {
                if (!reader || reader->delimiter() != delimiter)
                    reader = std::make_unique<RecordReader>(ahead, static_cast<uint8_t>(delimiter));
                if (size_t n = reader->read(values, lineBreaks)) {
                    values.resize(n);
                    return n;
                }
            }
            return recordFrom(ahead, delimiter, values, lineBreaks);
        }
    }

    template <typename Source>
    size_t skipFrom(Source& src, char16_t delimiter, bool& firstFilled)
    {
        bool more = false;
        size_t n = 0;
        do {
            CountSink sink;
            readFieldFrom(src, *tables, more, delimiter, sink);
            if (n++ == 0)
                firstFilled = sink.any();
        } while (more);
        return n;
    }

    size_t skipRecord(char16_t delimiter, bool& firstFilled)
    {
        prepare(delimiter);
        switch (mode) {
        case StringMode:
            return skipFrom(wide, delimiter, firstFilled);
        case StreamExact:
            return skipFrom(exact, delimiter, firstFilled);
        default:
            return skipFrom(ahead, delimiter, firstFilled);
        }
    }

    int64_t countRecords(char16_t delimiter)
    {
        prepare(delimiter);
        if (mode == StreamAhead && delimiter < 0x80)
            return RecordCounter(ahead, *tables, delimiter).count();
        int64_t records = 0;
        for (;;) {
            bool firstFilled = false;
            size_t fields = mode == StringMode  ? skipFrom(wide, delimiter, firstFilled)
                            : mode == StreamExact ? skipFrom(exact, delimiter, firstFilled)
                                                  : skipFrom(ahead, delimiter, firstFilled);
            if (fields == 1 && !firstFilled)
                return records;
            ++records;
        }
    }

    std::vector<char16_t> block;
    std::vector<std::pair<size_t, size_t>> spans;
    std::unique_ptr<RecordReader> reader;  // made on the first record read with read-ahead

    // Puts a read-ahead stream back after the last character read and drops
    // the buffer.
    void handBack()
    {
        if (mode != StreamAhead || !ahead.started)
            return;
        int64_t at = ahead.filePosition();
        stream->seek(static_cast<int32_t>(at), filedriver::FromBegin);
        ahead.bufStart = at;
        ahead.p = ahead.e = ahead.buf.get();
        ahead.past = 0;
        ahead.eof = false;
    }
};

CsvHandler::CsvHandler(filedriver::FileDriver& stream, bool readAhead)
    : impl(std::make_unique<Impl>(readAhead ? Impl::StreamAhead : Impl::StreamExact))
{
    impl->stream = &stream;
    impl->exact.f = &stream;
    impl->ahead.f = &stream;
}

CsvHandler::CsvHandler(std::u16string text) : impl(std::make_unique<Impl>(Impl::StringMode)), str(std::move(text))
{
    impl->wide = WideSource{str.data(), static_cast<int64_t>(str.size()), 0};
}

CsvHandler::~CsvHandler()
{
    if (impl)
        impl->handBack();
}

std::u16string CsvHandler::readField(bool& more, char16_t delimiter)
{
    std::u16string out;
    readField(more, delimiter, out);
    return out;
}

void CsvHandler::readField(bool& more, char16_t delimiter, std::u16string& out)
{
    ScratchSink sink{impl->block};
    impl->read(more, delimiter, sink);
    out.assign(impl->block.data(), sink.len);
}

bool CsvHandler::skipField(bool& more, char16_t delimiter)
{
    CountSink sink;
    impl->read(more, delimiter, sink);
    return sink.any();
}

size_t CsvHandler::readRecord(char16_t delimiter, std::vector<std::u16string>& values,
                              std::vector<uint8_t>& lineBreaks)
{
    return impl->readRecord(delimiter, values, lineBreaks);
}

size_t CsvHandler::skipRecord(char16_t delimiter, bool& firstFilled)
{
    firstFilled = false;
    return impl->skipRecord(delimiter, firstFilled);
}

int64_t CsvHandler::countRecords(char16_t delimiter)
{
    return impl->countRecords(delimiter);
}

void CsvHandler::writeField(std::u16string_view value)
{
    if (impl->mode == Impl::StringMode) {
        // The text may move: keep the reading position, renew the pointer.
        str.push_back(Quote);
        for (char16_t c : value) {
            if (c == 0)
                continue;
            str.push_back(c);
            if (c == Quote)
                str.push_back(Quote);
        }
        str.push_back(Quote);
        impl->wide.s = str.data();
        impl->wide.length = static_cast<int64_t>(str.size());
        if (impl->wide.past)
            impl->wide.past = false;
        return;
    }
    impl->handBack();
    encodeQuoted(value, impl->scratch);
    impl->stream->write(impl->scratch.data(), static_cast<uint32_t>(impl->scratch.size()));
    if (impl->mode == Impl::StreamExact)
        impl->exact.pos = impl->exact.streamPos = impl->stream->tell();
}

void CsvHandler::finish()
{
    if (impl->mode == Impl::StringMode)
        return;
    impl->handBack();
    impl->stream->flush();
}

int64_t CsvHandler::position() const
{
    switch (impl->mode) {
    case Impl::StringMode:
        return impl->wide.position();
    case Impl::StreamExact:
        return impl->exact.started ? impl->exact.position() : impl->stream->tell();
    case Impl::StreamAhead:
        return impl->ahead.started ? impl->ahead.position() : impl->stream->tell();
    }
    return 0;
}

bool CsvHandler::exhausted() const
{
    switch (impl->mode) {
    case Impl::StringMode:
        return impl->wide.exhausted();
    case Impl::StreamExact:
        return impl->exact.started && impl->exact.exhausted();
    case Impl::StreamAhead:
        return impl->ahead.started && impl->ahead.exhausted();
    }
    return false;
}

}  // namespace meatparser
