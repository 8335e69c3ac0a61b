#include "meatparser/CsvHandler.h"

#include <cstring>
#include <limits>

#include "filedriver/FileDriver.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace meatparser {

namespace {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';
constexpr char16_t Quote = u'"';

inline bool isLineEnd(char16_t c) { return c == CR || c == LF || c == 0; }

// Character classes of ASCII bytes inside the fast runs: 0 ordinary, 1 stops
// the run (to be looked at by the field reader one character at a time).
struct RunTables {
    uint8_t plain[128];
    uint8_t quoted[128];
    char16_t delimiter = 0xFFFF;

    void build(char16_t delim)
    {
        std::memset(plain, 0, sizeof plain);
        std::memset(quoted, 0, sizeof quoted);
        plain[0] = plain['\r'] = plain['\n'] = plain['"'] = 1;
        if (delim < 128)
            plain[delim] = 1;
        // Line breaks inside quotes go the slow way so that the reader can
        // tell the caller about them.
        quoted['"'] = quoted['\r'] = quoted['\n'] = 1;
        delimiter = delim;
    }
};

// --- Sinks: where the characters of a field go.

// Keeps the characters.
struct TextSink {
    std::u16string& out;
    bool lineBreak = false;

    void put(char16_t c)
    {
        if (c == CR || c == LF)
            lineBreak = true;
        out.push_back(c);
    }
    bool any() const { return !out.empty(); }
    static constexpr bool keeps = true;
};

// Only notes that there was a character.
struct CountSink {
    bool seen = false;
    void put(char16_t) { seen = true; }
    bool any() const { return seen; }
    static constexpr bool keeps = false;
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
        buf.reset(new uint8_t[blockSize]);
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
    char16_t get()
    {
        if (p < e) {
            uint8_t b = *p++;
            if (b < 0x80)
                return b;
            return decodeLead(b, [this] { return nextByte(); });
        }
        uint8_t b = nextByte();
        if (b < 0x80)
            return b;
        return decodeLead(b, [this] { return nextByte(); });
    }
    bool exhausted() const { return past > 0; }
    int64_t position() const { return bufStart + (p - buf.get()) + past; }
    // The position after the last byte taken from the file.
    int64_t filePosition() const { return bufStart + (p - buf.get()); }

    // Decodes, from the buffer, characters that need no decision: ASCII
    // bytes not stopped by the table, and complete 2- and 3-byte sequences
    // (when they cannot be the delimiter). Stops before anything else.
    template <typename Sink>
    void run(const uint8_t* stop, bool decodeWide, Sink& sink)
    {
        const uint8_t* q = p;
        while (q < e) {
            uint8_t b = *q;
            if (b < 0x80) {
                if (stop[b])
                    break;
                ++q;
            } else if (!decodeWide) {
                break;
            } else if ((b & 0xE0) == 0xC0 && e - q >= 2) {
                q += 2;
            } else if ((b & 0xF0) == 0xE0 && e - q >= 3) {
                q += 3;
            } else {
                break;
            }
        }
        if (q == p)
            return;
        if constexpr (Sink::keeps) {
            std::u16string& out = sink.out;
            size_t old = out.size();
            out.resize(old + static_cast<size_t>(q - p));
            char16_t* d = out.data() + old;
            const uint8_t* s = p;
            while (s < q) {
                uint8_t b = *s;
                if (b < 0x80) {
                    *d++ = b;
                    ++s;
                } else if ((b & 0xE0) == 0xC0) {
                    *d++ = static_cast<char16_t>(((b << 6) & 0x7FF) | (s[1] & 0x3F));
                    s += 2;
                } else {
                    *d++ = static_cast<char16_t>((b << 12) | ((s[1] << 6) & 0xFFF) | (s[2] & 0x3F));
                    s += 3;
                }
            }
            out.resize(static_cast<size_t>(d - out.data()));
        } else {
            sink.put(0);
        }
        p = q;
    }
    template <typename Sink>
    void plainRun(const RunTables& t, Sink& sink)
    {
        run(t.plain, t.delimiter < 0x80, sink);
    }
    template <typename Sink>
    void quotedRun(const RunTables& t, Sink& sink)
    {
        run(t.quoted, true, sink);
    }
    void closedRun(const RunTables& t)
    {
        CountSink dropped;
        run(t.plain, t.delimiter < 0x80, dropped);
    }
};

namespace {

[[noreturn]] void strayQuote(int64_t position)
{
    ZARN_THROW("invalid UTF-8 sequence in the input at position %d", static_cast<int>(position));
}

// The field reader, shared by every source and sink.
template <typename Source, typename Sink>
void readFieldFrom(Source& src, const RunTables& tables, bool& more, char16_t delimiter, Sink& sink)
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
        if (state == Plain) {
            std::u16string& out = sink.out;
            size_t n = out.size();
            while (n > 0 && (out[n - 1] == u' ' || out[n - 1] == u'\t' || out[n - 1] == CR ||
                             out[n - 1] == LF))
                --n;
            out.resize(n);
        }
    }
}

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

}  // namespace

struct CsvHandler::Impl {
    enum Mode { StringMode, StreamExact, StreamAhead };
    Mode mode;
    filedriver::FileDriver* stream = nullptr;
    WideSource wide{nullptr, 0, 0};
    ExactSource exact;
    AheadSource ahead;
    RunTables tables;
    std::string scratch;

    explicit Impl(Mode m) : mode(m) { tables.build(0xFFFF); }

    void prepare(char16_t delimiter)
    {
        if (tables.delimiter != delimiter)
            tables.build(delimiter);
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
            readFieldFrom(wide, tables, more, delimiter, sink);
            break;
        case StreamExact:
            readFieldFrom(exact, tables, more, delimiter, sink);
            break;
        case StreamAhead:
            readFieldFrom(ahead, tables, more, delimiter, sink);
            break;
        }
    }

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
    out.clear();
    TextSink sink{out};
    impl->read(more, delimiter, sink);
}

bool CsvHandler::skipField(bool& more, char16_t delimiter)
{
    CountSink sink;
    impl->read(more, delimiter, sink);
    return sink.any();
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
