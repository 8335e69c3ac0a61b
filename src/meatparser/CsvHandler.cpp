/*
 * Reads and writes CSV fields over an in-memory UTF-16 string or a file stream, the stream being
 * read exactly or through a read-ahead buffer. CsvHandler forwards to Impl, which picks the source
 * by mode and runs the shared field reader with a sink. ScratchSink gathers characters into block;
 * CountSink only notes whether a field had content. Each read first calls prepare(), which fetches
 * the per-delimiter tables and syncs or starts the stream source. Writes and finish() first hand a
 * read-ahead stream back to just after the last character consumed.
 */
#include "meatparser/CsvHandler.h"

#include <map>
#include <memory>
#include <mutex>

#include "filedriver/FileDriver.h"
#include "meatparser/csv/CsvDecoding.h"
#include "meatparser/csv/CsvFieldReader.h"
#include "meatparser/csv/CsvRecordCounter.h"
#include "meatparser/csv/CsvRecordReader.h"
#include "meatparser/csv/CsvSources.h"

namespace meatparser {

using namespace csv;

namespace {

// UTF-8 bytes of a field enclosed in double quotes, inner quotes doubled.
void encodeQuoted(std::u16string_view value, std::string& bytes)
{
    // E.g. a"b becomes "a""b". Each UTF-16 unit is encoded on its own, in one to three bytes.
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
    // The mutex guards the map. Tables are never removed, so the returned reference stays valid
    // for the life of the process.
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
    WideSource wide{{}, {}, nullptr, 0, 0};
    ExactSource exact;
    AheadSource ahead;
    const RunTables* tables = nullptr;  // set by prepare
    std::string scratch;

    explicit Impl(Mode m) : mode(m) {}

    void prepare(char16_t delimiter)
    {
        // The pointer is cached; the shared map is searched again only when the delimiter changes.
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
        // All fields of one record go into a single block. sink.len keeps growing across fields,
        // and spans note each field's [start, end), so values are copied out only once the whole
        // record is read.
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
        // Grows values before assigning, so that existing strings are reused, then trims the
        // vector to exactly n fields.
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
            // Delimiters the record reader accepts take its faster path. It is rebuilt when the
            // delimiter changes, and a result of 0 fields falls back to the general per-field
            // path.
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
            // Only the first field's content is noted; countRecords uses it to recognise the end.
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
        // ASCII delimiters with read-ahead use the dedicated counter; the other cases skip record
        // by record.
        if (mode == StreamAhead && delimiter < 0x80)
            return RecordCounter(ahead, *tables, delimiter).count();
        int64_t records = 0;
        for (;;) {
            bool firstFilled = false;
            size_t fields = mode == StringMode  ? skipFrom(wide, delimiter, firstFilled)
                            : mode == StreamExact ? skipFrom(exact, delimiter, firstFilled)
                                                  : skipFrom(ahead, delimiter, firstFilled);
            // A record of a single empty field ends the count and is not counted itself.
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
        // Seeks the stream to the logical position, so that a following write or flush lands after
        // the last character consumed. Emptying the buffer makes the next read refill it from
        // there.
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
    impl->wide = WideSource{{}, {}, str.data(), static_cast<int64_t>(str.size()), 0};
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
    // sink.len is the field's length, measured from the start of block.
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
    // Reset here, so the caller's flag holds only what this skip reports.
    firstFilled = false;
    return impl->skipRecord(delimiter, firstFilled);
}

int64_t CsvHandler::countRecords(char16_t delimiter)
{
    return impl->countRecords(delimiter);
}

void CsvHandler::writeField(std::u16string_view value)
{
    // String mode appends to the in-memory text with nothing encoded; NUL units are dropped and
    // quotes are doubled.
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
        // push_back may reallocate str. The pointer and length are renewed, and past is cleared,
        // so reading can go on into the appended text.
        impl->wide.s = str.data();
        impl->wide.length = static_cast<int64_t>(str.size());
        if (impl->wide.past)
            impl->wide.past = false;
        return;
    }
    // Handing back first makes the bytes land at the logical read position rather than at the end
    // of the read-ahead buffer.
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
        // Before the first read a stream source has no position of its own, so the stream's tell()
        // is used.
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

int64_t CsvHandler::recodedFields() const
{
    // Sums the counters of all three sources, whichever mode is in use.
    return impl->wide.recoded + impl->exact.recoded + impl->ahead.recoded;
}

}  // namespace meatparser
