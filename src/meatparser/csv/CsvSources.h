#pragma once
// Where the CSV readers take their characters from: a wide string, a stream
// read byte by byte through itself, or a stream read ahead in large blocks.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "filedriver/FileDriver.h"
#include "meatparser/csv/CsvDecoding.h"

namespace meatparser::csv {

// --- Sources: where the characters come from.

// A source without fast runs: every character goes through get().
struct NoFastRuns {
    template <typename Sink>
    void plainRun(const RunTables&, Sink&) {}
    template <typename Sink>
    void quotedRun(const RunTables&, Sink&) {}
    void closedRun(const RunTables&) {}
};

// A wide string; reading at its end gives NUL without advancing.
struct WideSource : NoFastRuns, DecodeCounts {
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
};

// A stream read one byte at a time through the stream itself, so that its
// position always follows the characters read. Past the end the position
// keeps counting here while the stream stays at its end.
struct ExactSource : NoFastRuns, DecodeCounts {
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
    // Steps back over the last k bytes read (only after a sequence that was
    // cut short: rare).
    void unread(int64_t k)
    {
        pos -= k;
        int64_t at = pos < size ? pos : size;
        if (at != streamPos) {
            f->seek(static_cast<int32_t>(at), filedriver::FromBegin);
            streamPos = at;
        }
    }
    char16_t get()
    {
        uint8_t b = nextByte();
        if (b < 0x80)
            return b;
        unsigned n = sequenceLength(b);
        uint8_t rest[3];
        for (unsigned i = 0; i + 1 < n; ++i) {
            bool inFile = pos < size;
            rest[i] = nextByte();
            if (!inFile || !continues(b, i, rest[i])) {
                unread(i + 1);
                n = 0;
                break;
            }
        }
        if (n == 0) {
            ++markers;
            return marker(b);
        }
        return decodeSequence(b, rest, n);
    }
    bool exhausted() const { return pos > size; }
    int64_t position() const { return pos; }
};

// A stream read in large blocks into a buffer of its own. The fast runs
// decode whole stretches of ordinary characters straight from the buffer.
struct AheadSource : DecodeCounts {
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
    // Makes at least n bytes available from p, fewer only at the end of
    // the file: the bytes left are moved to the front of the buffer.
    void ensure(size_t n)
    {
        if (static_cast<size_t>(e - p) >= n || eof)
            return;
        size_t keep = static_cast<size_t>(e - p);
        std::memmove(buf.get(), p, keep);
        bufStart += p - buf.get();
        p = buf.get();
        e = p + keep;
        uint32_t room = blockSize - static_cast<uint32_t>(keep);
        uint32_t got = f->read(buf.get() + keep, room);
        if (got == 0 || got > room)
            eof = true;
        else
            e += got;
    }
    __attribute__((noinline)) char16_t getSlow()
    {
        uint8_t b = nextByte();
        if (b < 0x80)
            return b;
        unsigned n = sequenceLength(b);
        if (n) {
            ensure(n - 1);
            if (static_cast<size_t>(e - p) >= n - 1 && wellFormed(b, p, n)) {
                char16_t c = decodeSequence(b, p, n);
                p += n - 1;
                return c;
            }
        }
        ++markers;
        return marker(b);
    }
    bool exhausted() const { return past > 0; }
    int64_t position() const { return bufStart + (p - buf.get()) + past; }
    // The position after the last byte taken from the file.
    int64_t filePosition() const { return bufStart + (p - buf.get()); }

    // Whether the lead byte at q begins a sequence of n bytes (2 or 3, from
    // the tables) that is well formed and lies wholly in the buffer.
    bool continuedWithin(const uint8_t* q, unsigned n) const
    {
        if (n == 0 || n > static_cast<size_t>(e - q))
            return false;
        return (q[1] & 0xC0) == 0x80 && (n == 2 || (q[2] & 0xC0) == 0x80);
    }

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
                    if (!continuedWithin(q, n)) {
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
                if (!continuedWithin(q, n)) {
                    stop = true;
                    break;
                }
                *d++ = decodeSequence(b, q + 1, n);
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

}  // namespace meatparser::csv
