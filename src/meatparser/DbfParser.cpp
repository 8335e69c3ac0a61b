/*
 * Reads a dBase table through shapelib, with the library's file access going through
 * ShapelibFiles; opening, closing and reading records run inside a ShapelibFiles::Scope, and the
 * messages gathered are taken afterwards. open opens the handle, picks the decoder's code page,
 * builds the columns, takes the record count and cuts it to what the file size holds. next reads
 * the record numbered read and advances it, decoding each non-null attribute. close runs at the
 * start of open and in the destructor, so a reopen starts fresh; rewind only resets the record
 * index, since records are read by number.
 */
#include "meatparser/DbfParser.h"

#include "zarn/text.h"

namespace meatparser_private {

using meatparser::ShapelibFiles;

namespace {

constexpr const char* noteDeleted = "Records flagged deleted left out";
constexpr const char* noteCut = "Records the table's header counts but its file does not hold";
constexpr const char* noteUnknownCpg = "Code page of the .cpg file unknown, texts read as UTF-8";
// Used by findColumn's second pass, which compares names on their first ten characters.
constexpr size_t dbaseNameLength = 10;

// Simple case folding for name lookups: ASCII, Latin-1 and Cyrillic letters.
char16_t fold(char16_t c)
{
    // Lower-case ASCII, Latin-1 0xE0 to 0xFE (except 0xF7) and Cyrillic 0x430 to 0x44F sit 0x20
    // above their capitals; e.g. 0x431 becomes 0x411.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F))
        return char16_t(c - 0x20);
    // Cyrillic 0x450 to 0x45F sit 0x50 above their capitals at 0x400 to 0x40F.
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// CR LF, then LF, then CR become one space each.
void flattenLineBreaks(std::u16string& text)
{
    // A text without CR or LF is returned untouched, with no new string built.
    if (text.find_first_of(u"\r\n") == std::u16string::npos)
        return;
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Only CR followed by LF collapses to one space: "a\r\nb" gives "a b", while "a\n\rb"
        // gives two spaces.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out.push_back(u' ');
            ++i;
        } else {
            out.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
        }
    }
    text.swap(out);
}

}  // namespace

DbfParser::DbfParser() : decoder(std::make_unique<meatparser::TextDecoder>()) {}

DbfParser::~DbfParser()
{
    close();
}

bool DbfParser::open(const std::u16string& path)
{
    close();
    const std::string name = zarn::toNarrow(path);
    {
        // The scope covers only the open call; its messages are then taken, so they are appended
        // to a failure message and dropped on success.
        ShapelibFiles::Scope scope(shapelib);
        handle = DBFOpenLL(name.c_str(), "rb", shapelib.hooks());
    }
    std::string messages = shapelib.takeMessages();
    if (!handle) {
        close();
        error_ = "Can't open file '" + name + "'.";
        if (!messages.empty())
            error_ += " " + messages;
        return false;
    }
    // The code page is chosen before readColumns because the field names are decoded with this
    // decoder.
    chooseCodePage(name);
    if (!readColumns()) {
        // The reason is kept across close and set again after it.
        std::string reason = error_;
        close();
        error_ = reason;
        return false;
    }
    // A negative count from the library is taken as an empty table.
    count_ = DBFGetRecordCount(handle);
    if (count_ < 0)
        count_ = 0;
    cutToFileSize(name);
    // One empty value per column, so values_ matches columns_ before the first next.
    values_.assign(columns_.size(), std::u16string());
    return true;
}

void DbfParser::chooseCodePage(const std::string& path)
{
    std::string cpg;
    std::string codePage;
    // The companion file is tried with a lower-case, then an upper-case extension; only without
    // either is the header's language-driver byte used.
    if (shapelib.readAll(ShapelibFiles::companion(path, "cpg"), cpg) ||
        shapelib.readAll(ShapelibFiles::companion(path, "CPG"), cpg)) {
        codePage = meatparser::codePageOfCpg(cpg);
        if (codePage.empty()) {
            noteFile(noteUnknownCpg, 1);
            codePage = "UTF-8";
        }
    } else {
        codePage = meatparser::codePageOfLanguageDriver(handle->iLanguageDriver);
    }
    if (codePage.empty())
        codePage = "UTF-8";
    // The decoder is replaced only when the code page differs from the current one.
    if (codePage != decoder->codePage())
        decoder = std::make_unique<meatparser::TextDecoder>(codePage);
}

bool DbfParser::readColumns()
{
    const int n = DBFGetFieldCount(handle);
    if (n <= 0) {
        error_ = "Can't read columns from table.";
        return false;
    }
    for (int i = 0; i < n; ++i) {
        char rawName[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFFieldType fieldType = DBFGetFieldInfo(handle, i, rawName, &width, &decimals);
        if (fieldType == FTInvalid) {
            error_ = "Unknown column type in table.";
            return false;
        }
        // The library reads a field by its offset and width within the record.
        const long long end = static_cast<long long>(handle->panFieldOffset[i]) + handle->panFieldSize[i];
        // A non-positive width, a negative offset, or a field reaching past the record fails the
        // open; e.g. offset 90 and width 20 with record length 100 give end 110 > 100.
        if (handle->panFieldSize[i] <= 0 || handle->panFieldOffset[i] < 0 || end > handle->nRecordLength) {
            error_ = "Can't read columns from table: a field does not fit the table's records.";
            return false;
        }
        // Only integer and double fields get their own type; every other valid type stays text.
        int32_t columnType = meatparser::ColumnText;
        if (fieldType == FTInteger)
            columnType = meatparser::ColumnInteger;
        else if (fieldType == FTDouble)
            columnType = meatparser::ColumnReal;
        columns_.emplace_back(decoder->decode(std::string_view(rawName)), columnType, width, decimals);
    }
    return true;
}

void DbfParser::cutToFileSize(const std::string& path)
{
    const long long size = shapelib.size(path);
    const long long header = handle->nHeaderLength;
    const long long length = handle->nRecordLength;
    if (size < 0 || length <= 0)
        return;
    // Whole records after the header: size 1000, header 200, record length 100 give 8. A negative
    // size or a non-positive record length leaves the count alone.
    const long long held = size > header ? (size - header) / length : 0;
    if (count_ > held) {
        // The note carries the number of records dropped.
        noteFile(noteCut, count_ - held);
        count_ = static_cast<int32_t>(held);
    }
}

void DbfParser::close()
{
    MeatParser::close();
    if (handle) {
        ShapelibFiles::Scope scope(shapelib);
        DBFClose(handle);
        handle = nullptr;
    }
    // Messages left by closing, or by any earlier call, are discarded.
    shapelib.takeMessages();
    read = 0;
}

bool DbfParser::rewind()
{
    // Records are read by number, so going back needs no seek.
    read = 0;
    return true;
}

bool DbfParser::provides(int32_t aspect) const
{
    return aspect == meatparser::AspectColumns || aspect == meatparser::AspectValues;
}

bool DbfParser::next()
{
    if (count_ < 0 || !handle || read >= count_)
        return false;
    clearRecord();
    // read advances before the record is read, so the return below tells whether another record
    // follows.
    const int record = read++;
    const size_t n = columns_.size();
    // Values are emptied for each record, so null, unreadable or deleted fields stay empty.
    values_.assign(n, std::u16string());
    ShapelibFiles::Scope scope(shapelib);
    if (DBFIsRecordDeleted(handle, record)) {
        leftOut_ = true;
        noteRecord(noteDeleted);
    } else {
        for (size_t i = 0; i < n; ++i) {
            const int field = static_cast<int>(i);
            // A null attribute, or one the library gives as a null pointer, stays empty.
            if (DBFIsAttributeNULL(handle, record, field))
                continue;
            const char* text = DBFReadStringAttribute(handle, record, field);
            if (!text)
                continue;
            values_[i] = decoder->decode(text);
            flattenLineBreaks(values_[i]);
        }
    }
    shapelib.takeMessages();
    // With count_ 3, the third call reads record 2 and returns false.
    return read < count_;
}

int32_t DbfParser::findColumn(const std::u16string& name) const
{
    // A match on the whole name wins over a prefix match, even one at an earlier column.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameIgnoringCase(columns_[i].nameText(), name))
            return static_cast<int32_t>(i);
    // Second pass: both names cut to ten characters, so "POPULATION_2020" finds a column named
    // "population"; -1 when nothing matches.
    const std::u16string_view head = std::u16string_view(name).substr(0, dbaseNameLength);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameIgnoringCase(columns_[i].nameText().substr(0, dbaseNameLength), head))
            return static_cast<int32_t>(i);
    return -1;
}

}  // namespace meatparser_private
