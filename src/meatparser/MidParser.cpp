/*
 * Reads a MID file as a cursor of value-only records, one per text line. open reads every line
 * once to count them, then rewinds; next decodes one line with the character-set decoder and
 * splits it into values, padded or cut to the column count when one is set. Delimiter, character
 * set and column count are members that setProperty changes and next reads, so they are set before
 * open.
 */
#include "meatparser/MidParser.h"

#include <climits>
#include <exception>

#include "filedriver/FileDriver.h"
#include "meatparser/CsvHandler.h"
#include "meatparser/TextLines.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/numbers.h"
#include "zarn/text.h"

namespace meatparser_private {

namespace {
const char* const defaultCharset = "Neutral";
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
}  // namespace

MidParser::MidParser() : charsetName(defaultCharset)
{
    decoder.setName(charsetName);
}

MidParser::~MidParser()
{
    MidParser::close();
}

bool MidParser::open(const std::u16string& path)
{
    close();
    if (!openSourceFile(path, stream))
        return false;
    try {
        lines = std::make_unique<meatparser::TextLines>(*stream);
        int64_t n = 0;
        std::string_view ignored;
        while (lines->next(ignored))
            ++n;
        // A count above INT32_MAX is held at INT32_MAX, and next stops after that many lines.
        count_ = int32_t(std::min<int64_t>(n, INT32_MAX));
        if (rewind())
            return true;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        close();
        // close runs first because it empties error_; the message set after it survives.
        error_ = ex.what();
        return false;
    } catch (const std::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtStd, ex.what());
        close();
        error_ = ex.what();
        return false;
    }
    close();
    return false;
}

void MidParser::close()
{
    // The line reader was built on *stream, so it is released before the stream.
    lines.reset();
    stream.reset();
    read = 0;
    MeatParser::close();
}

bool MidParser::rewind()
{
    read = 0;
    if (!lines)
        return false;
    lines->seek(0, 0);
    return true;
}

bool MidParser::next()
{
    // Clearing first means every false return below leaves an empty record.
    clearRecord();
    if (!lines || read >= count_)
        return false;
    std::string_view bytes;
    try {
        if (!lines->next(bytes))
            return false;
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        error_ = ex.what();
        return false;
    }
    // The mark is dropped only from the first line read; rewind sets read back to 0, so it is
    // dropped again after a rewind.
    if (read == 0 && bytes.substr(0, utf8Mark.size()) == utf8Mark)
        bytes.remove_prefix(utf8Mark.size());
    decoder.decode(bytes, line);
    splitFields();
    // With columnCount 4, a line of six fields keeps its first four and a line of two gets two
    // empty values added; at -1 the split stands as it is.
    if (columnCount >= 0)
        values_.resize(size_t(columnCount));
    ++read;
    // With count_ 3 the third call still fills values but returns false, so callers use that
    // record before stopping.
    return read < count_;
}

// The fields of the decoded line, read by the CSV reader. A line the reader
// refuses (a double quote inside a plain field) is split at every delimiter.
void MidParser::splitFields()
{
    meatparser::CsvHandler fields(line);
    try {
        fields.readRecord(delimiter, values_, lineBreaks);
    } catch (const zarn::exception&) {
        values_ = zarn::split(line, std::u16string_view(&delimiter, 1), true);
        noteRecord("MID rows read without their quoting because a double quote stands inside a value");
    }
}

bool MidParser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectValues;
}

std::string MidParser::property(int32_t which) const
{
    switch (which) {
    case meatparser::PropertyDelimiter:
        return zarn::toNarrow(std::u16string(1, delimiter));
    case meatparser::PropertyCharset:
        return charsetName;
    case meatparser::PropertyColumnCount:
        return columnCount < 0 ? std::string() : std::to_string(columnCount);
    default:
        return MeatParser::property(which);
    }
}

bool MidParser::setProperty(int32_t which, const std::string& text)
{
    switch (which) {
    case meatparser::PropertyDelimiter: {
        std::u16string wide = zarn::toWide(text);
        if (wide.empty())
            return false;
        // Only the first character is kept, so "ab" sets the delimiter to 'a'.
        delimiter = wide[0];
        return true;
    }
    case meatparser::PropertyCharset:
        charsetName = text;
        decoder.setName(charsetName);
        return true;
    case meatparser::PropertyColumnCount: {
        int64_t n = zarn::parseInt(text);
        // Negative counts and counts too large for int32_t are refused and leave the column count
        // as it was.
        if (n < 0 || n > INT32_MAX)
            return false;
        columnCount = int32_t(n);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace meatparser_private
