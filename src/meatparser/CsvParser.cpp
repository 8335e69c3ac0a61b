#include "meatparser/CsvParser.h"

#include <climits>
#include <exception>

#include "filedriver/FileDriver.h"
#include "meatparser/CsvHandler.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {

// Line breaks inside a value that is not the first of its record: every CR
// LF pair, then every LF, then every CR becomes one space.
void flattenLineBreaks(std::u16string& value)
{
    size_t out = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        char16_t c = value[i];
        if (c == u'\r') {
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            c = u' ';
        } else if (c == u'\n') {
            c = u' ';
        }
        value[out++] = c;
    }
    value.resize(out);
}

// The delimiter a header row stands for: its own when it holds a comma
// outside quotes, else the one of ';', TAB, '|' met most often outside
// quotes, else the comma. Leading line ends and blanks are skipped as the
// field reader skips them; the header ends at a line end outside quotes.
char16_t delimiterOfHeader(const uint8_t* b, size_t n)
{
    size_t i = 0;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        i = 3;
    while (i < n && (b[i] == '\r' || b[i] == '\n' || b[i] == ' ' || b[i] == '\t'))
        ++i;
    const char candidates[] = {';', '\t', '|'};
    size_t met[3] = {0, 0, 0};
    bool quoted = false;
    for (; i < n; ++i) {
        uint8_t c = b[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '\r' || c == '\n' || c == 0)
            break;
        if (c == ',')
            return u',';
        for (size_t k = 0; k < 3; ++k)
            met[k] += c == static_cast<uint8_t>(candidates[k]) ? 1 : 0;
    }
    size_t best = 0;
    for (size_t k = 1; k < 3; ++k)
        if (met[k] > met[best])
            best = k;
    return met[best] > 0 ? static_cast<char16_t>(candidates[best]) : u',';
}

}  // namespace

CsvParser::CsvParser(char16_t delimiter, bool headerRow)
    : configured(delimiter), delim(delimiter), header(headerRow)
{
}

CsvParser::~CsvParser()
{
    CsvParser::close();
}

bool CsvParser::open(const std::u16string& path)
{
    close();
    if (!openSourceFile(path, stream))
        return false;
    try {
        delim = configured;
        if (header && delim == u',')
            chooseDelimiter();
        countRecords();
        if (rewind())
            return true;
        close();
        return false;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        close();
        error_ = ex.what();
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        close();
        error_ = ex.what();
    }
    return false;
}

void CsvParser::close()
{
    // The handler hands its position back to the stream: it goes first.
    handler.reset();
    stream.reset();
    read = 0;
    recoded = 0;
    lastField.clear();
    MeatParser::close();
}

void CsvParser::chooseDelimiter()
{
    // A header longer than this is taken as comma-separated.
    constexpr uint32_t headerBytes = 1 << 16;
    std::vector<uint8_t> bytes(headerBytes);
    stream->seek(0, filedriver::FromBegin);
    uint32_t n = stream->read(bytes.data(), headerBytes);
    if (n > headerBytes)
        n = 0;
    delim = delimiterOfHeader(bytes.data(), n);
    stream->seek(0, filedriver::FromBegin);
}

void CsvParser::countRecords()
{
    handler = std::make_unique<meatparser::CsvHandler>(*stream, true);
    int64_t records = handler->countRecords(delim);
    if (records > INT32_MAX)
        records = INT32_MAX;
    count_ = static_cast<int32_t>(records) - (header ? 1 : 0);
}

bool CsvParser::rewind()
{
    read = 0;
    if (!stream)
        return false;
    handler.reset();
    stream->seek(0, filedriver::FromBegin);
    handler = std::make_unique<meatparser::CsvHandler>(*stream, true);
    if (header)
        return readHeader();
    return true;
}

bool CsvParser::readHeader()
{
    columns_.clear();
    bool more = false;
    handler->readField(more, delim, lastField);
    if (lastField.empty() && !more)
        return false;
    columns_.emplace_back(lastField);
    while (more) {
        handler->readField(more, delim, lastField);
        columns_.emplace_back(lastField);
    }
    return true;
}

bool CsvParser::next()
{
    parts_.clear();
    if (!handler) {
        values_.clear();
        return false;
    }
    // The strings of the previous record are overwritten in place, which
    // keeps their memory from record to record.
    recoded = 0;
    try {
        int64_t recodedBefore = handler->recodedFields();
        size_t n = handler->readRecord(delim, values_, lineBreaks);
        recoded = static_cast<int32_t>(handler->recodedFields() - recodedBefore);
        if (n == 1 && values_[0].empty()) {
            values_.clear();
            return false;
        }
        for (size_t i = 1; i < n; ++i)
            if (lineBreaks[i])
                flattenLineBreaks(values_[i]);
    } catch (const zarn::exception& ex) {
        // Only a delimiter changed after open can meet a fault that the
        // count did not: the record is dropped and the reading ends.
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        error_ = ex.what();
        values_.clear();
        handler.reset();
        return false;
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        error_ = ex.what();
        values_.clear();
        handler.reset();
        return false;
    }
    ++read;
    return read < count_;
}

bool CsvParser::provides(int32_t aspect) const
{
    switch (aspect) {
    case meatparser::AspectColumns:
        return header;
    case meatparser::AspectValues:
        return true;
    default:
        return false;
    }
}

std::string CsvParser::property(int32_t which) const
{
    if (which == meatparser::PropertyDelimiter)
        return zarn::toNarrow(std::u16string(1, delim));
    return MeatParser::property(which);
}

bool CsvParser::setProperty(int32_t which, const std::string& text)
{
    if (which != meatparser::PropertyDelimiter || text.empty())
        return false;
    std::u16string wide = zarn::toWide(text);
    if (wide.empty())
        return false;
    configured = delim = wide[0];
    return true;
}

}  // namespace meatparser_private
