// Field reading and writing of CsvHandler: one table of inputs, read in the
// three ways the handler offers (string, stream byte by byte, stream with
// read-ahead), which must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFiles.h"
#include "filedriver/FileDriver.h"
#include "meatparser/CsvHandler.h"
#include "zarn/exception.h"
#include "zarn/text.h"

using meatparser::CsvHandler;
using Records = std::vector<std::vector<std::u16string>>;

namespace {

// Records as the parser reads them: a first field that is empty and ends
// the line ends the input.
Records readRecords(CsvHandler& csv, char16_t delimiter)
{
    // readField reports through more whether another field of the same record follows; a record is
    // the run of fields up to the first call that leaves more false, as when a line end or the end
    // of input stops it.
    Records records;
    for (;;) {
        bool more = false;
        std::u16string first = csv.readField(more, delimiter);
        // An empty first field with nothing after it is the stop signal. Blank lines never reach
        // here, yet a quoted empty record gives the same pair, so the table expects input to end
        // there. A line such as ",a" starts with an empty field but has more set, so it is kept.
        if (first.empty() && !more)
            break;
        records.push_back({first});
        // The first field is already pushed, so every record holds at least one entry before the
        // remaining fields are appended.
        while (more)
            records.back().push_back(csv.readField(more, delimiter));
    }
    return records;
}

// String reads from decoded UTF-16 text in memory; the two stream modes read a file, without or
// with the handler's read-ahead. Every parameterised test runs under all three.
enum class Mode { String, StreamExact, StreamAhead };

struct Case {
    const char* name;
    std::string bytes;  // UTF-8 file content
    char16_t delimiter;
    Records expected;
    // The string mode is fed text that zarn::toWide has already decoded, not the raw bytes, so
    // cases marked here run only in the stream modes.
    bool bytesOnly = false;  // not valid UTF-8 text: no string-mode run
};

// Each row gives a name for failure messages, the raw file bytes, the delimiter passed to
// readField and the records readRecords must return.
std::vector<Case> cases()
{
    return {
        {"simple", "a,b,c\n1,2,3\n", u',', {{u"a", u"b", u"c"}, {u"1", u"2", u"3"}}},
        {"no final line end", "a,b\n1,2", u',', {{u"a", u"b"}, {u"1", u"2"}}},
        {"crlf", "a,b\r\n1,2\r\n", u',', {{u"a", u"b"}, {u"1", u"2"}}},
        {"cr only", "a,b\r1,2\r", u',', {{u"a", u"b"}, {u"1", u"2"}}},
        {"blank lines vanish", "\n\na\n\n\r\n\nb\n\n", u',', {{u"a"}, {u"b"}}},
        {"plain blanks trimmed", "  a  , b\t,c \n", u',', {{u"a", u"b", u"c"}}},
        {"quoted keeps blanks and delimiter", "\" a, b \",x\n", u',', {{u" a, b ", u"x"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",2\n", u',', {{u"say \"hi\"", u"2"}}},
        {"text after closing quote dropped", "\"ab\"cd,e\n", u',', {{u"ab", u"e"}}},
        {"delimiter ends line", "a,b,\nc\n", u',', {{u"a", u"b", u""}, {u"c"}}},
        {"delimiter is last byte", "a,", u',', {{u"a", u""}}},
        {"empty first field", ",a\n", u',', {{u"", u"a"}}},
        {"line break inside quotes", "\"x\ny\",\"p\r\nq\"\n", u',', {{u"x\ny", u"p\r\nq"}}},
        {"empty quoted record ends input", "a\n\"\"\nb\n", u',', {{u"a"}}},
        {"unterminated quote", "x,\"abc", u',', {{u"x", u"abc"}}},
        {"tab delimiter", " a \t b \n", u'\t', {{u"a", u"b"}}},
        {"tab delimiter empty field", "a\t\tb\n", u'\t', {{u"a", u"", u"b"}}},
        {"semicolon keeps commas", "a,b;c\n", u';', {{u"a,b", u"c"}}},
        {"non-ascii", "Zürich,Ελλάδα,日本\n", u',', {{u"Zürich", u"Ελλάδα", u"日本"}}},
        {"empty input", "", u',', {}},
        {"only line ends", "\r\n\r\n", u',', {}},
        {"byte order mark", "\xEF\xBB\xBF" "id,name\n", u',', {{u"id", u"name"}}, true},
        {"only the byte order mark", "\xEF\xBB\xBF", u',', {}, true},
        {"four-byte sequence", "\xF0\x9F\x98\x80x,y\n", u',', {{u"?x", u"y"}}, true},
        {"nul ends a plain line", std::string("a\0b\n", 4), u',', {{u"a"}, {u"b"}}, true},
        // Bytes that are not valid UTF-8: the field is read as Windows-1252,
        // and the byte never takes a delimiter, quote or line end with it.
        {"windows-1252 row", "1,Caf\xE9,bar,Paris,2.5,2.35,48.85\n", u',',
         {{u"1", u"Café", u"bar", u"Paris", u"2.5", u"2.35", u"48.85"}}, true},
        {"windows-1252 before a quote", "\"Cr\xE8me\",\"x\xC3\",z\n", u',', {{u"Crème", u"xÃ", u"z"}}, true},
        {"windows-1252 before line ends", "Caf\xE9\nNa\xEF\r\nd\xE9\rx\n", u',',
         {{u"Café"}, {u"Naï"}, {u"dé"}, {u"x"}}, true},
        {"windows-1252 before a tab", "M\xFC\tx\n", u'\t', {{u"Mü", u"x"}}, true},
        {"windows-1252 punctuation", "\x93hi\x94 \x80\x85,\x81\n", u',', {{u"“hi” €…", u"\u0081"}}, true},
        {"iso-8859-1 letters", "\xC5ngstr\xF6m,\xDF\xE6\xFE\xFF\n", u',', {{u"Ångström", u"ßæþÿ"}}, true},
        {"whole field read as windows-1252", "\xC3\xA9\xE9,\xC3\xA9\n", u',', {{u"Ã©é", u"é"}}, true},
        {"bytes fe ff", "\xFE\xFF,x\n", u',', {{u"þÿ", u"x"}}, true},
        {"stray continuation byte", "a\x80" "b,c\n", u',', {{u"a€b", u"c"}}, true},
        {"overlong comma is no delimiter", "a\xC0\xAC" "b,c\n", u',', {{u"aÀ¬b", u"c"}}, true},
        {"surrogate forms of the cache are utf-8", "\xED\xA0\xBD\xED\xB8\x80,x\n", u',',
         {{u"\xD83D\xDE00", u"x"}}, true},
        {"text after a closing quote does not count", "\"ok\"\xE9,x\n", u',', {{u"ok", u"x"}}, true},
        {"truncated sequence at end", "a,b\xC3", u',', {{u"a", u"bÃ"}}, true},
        {"long runs of every kind",
         "0123456789abcdefghijklmnopqrstuvwxyz,\"Παπαδόπουλος Ελένη, Дмитрий Иванов \"\"ok\"\"\",end\n", u',',
         {{u"0123456789abcdefghijklmnopqrstuvwxyz", u"Παπαδόπουλος Ελένη, Дмитрий Иванов \"ok\"", u"end"}}},
    };
}

// The only way bytes reach the string mode, which is why raw-byte behaviour can only be checked
// through the streams.
std::u16string decodeForStringMode(const std::string& bytes)
{
    return zarn::toWide(bytes);
}

// Parameterised fixture: GetParam picks the mode and read builds the matching handler for one
// case.
class CsvHandlerModes : public ::testing::TestWithParam<Mode> {
protected:
    Records read(const Case& c)
    {
        if (GetParam() == Mode::String) {
            // String mode needs no file; the handler reads the decoded text directly.
            CsvHandler csv(decodeForStringMode(c.bytes));
            return readRecords(csv, c.delimiter);
        }
        // Stream modes write the bytes to in.csv in the fixture's temporary folder and open that
        // path.
        std::u16string path = temp.write("in.csv", c.bytes);
        bool ahead = GetParam() == Mode::StreamAhead;
        // The open flag and the handler's ahead argument go together: OpenRead with read-ahead,
        // OpenReadBuffered without it.
        filedriver::FileDriver file(path, ahead ? filedriver::OpenRead : filedriver::OpenReadBuffered);
        CsvHandler csv(file, ahead);
        return readRecords(csv, c.delimiter);
    }
    TempFolder temp;
};

}  // namespace

TEST_P(CsvHandlerModes, ReadsTheTableOfInputs)
{
    for (const Case& c : cases()) {
        // A marked case would give the string mode decoded text rather than its raw bytes, so it
        // is skipped there.
        if (c.bytesOnly && GetParam() == Mode::String)
            continue;
        // The case name goes into the failure message so that a mismatch names its row of the
        // table.
        EXPECT_EQ(read(c), c.expected) << c.name;
    }
}

TEST_P(CsvHandlerModes, StrayQuoteNamesThePositionAfterIt)
{
    struct Bad {
        std::string bytes;
        int position;
    };
    // Each position is the index just after the offending quote. In ab"c the quote is at index 2,
    // giving 3; in "a" "b" the second opening quote is at 4, giving 5; in the third, a doubled
    // quote and a closing quote are followed by q and a quote at 13, giving 14.
    const Bad bad[] = {
        {"ab\"c\n", 3},        // inside a plain field
        {"\"a\" \"b\"\n", 5},  // after a closing quote
        {"x,y\nok,\"z\"\"\"q\"\n", 14},
    };
    for (const Bad& b : bad) {
        try {
            // Only the throw matters; reaching the next line means none came.
            read(Case{"bad", b.bytes, u',', {}});
            ADD_FAILURE() << "no exception for " << b.bytes;
        } catch (const zarn::exception& ex) {
            std::string expected =
                "invalid UTF-8 sequence in the input at position " + std::to_string(b.position);
            // find rather than equality: the message only has to contain this text.
            EXPECT_NE(std::string(ex.what()).find(expected), std::string::npos) << ex.what();
        }
    }
}

TEST_P(CsvHandlerModes, VeryLongFieldsAndLines)
{
    // A million-byte plain field, a quoted field made of 200,000 delimiters that must stay one
    // field, and a second line of many short fields.
    std::string longPlain(1'000'000, 'x');
    std::string longQuoted = "\"" + std::string(200'000, ',') + "\"";
    std::string manyFields;
    for (int i = 0; i < 50'000; ++i)
        manyFields += "f,";
    manyFields += "end\n";
    // First row: the two long fields; second row: 50,000 copies of f and then end, hence 50,001
    // fields.
    Records r = read(Case{"long", longPlain + "," + longQuoted + "\n" + manyFields, u',', {}});
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].size(), 2u);
    EXPECT_EQ(r[0][0].size(), longPlain.size());
    EXPECT_EQ(r[0][1], std::u16string(200'000, u','));
    ASSERT_EQ(r[1].size(), 50'001u);
    EXPECT_EQ(r[1].back(), u"end");
}

// Runs every parameterised test once for each of the three modes.
INSTANTIATE_TEST_SUITE_P(All, CsvHandlerModes,
                         ::testing::Values(Mode::String, Mode::StreamExact, Mode::StreamAhead));

// Fields read as Windows-1252 are counted alike whichever way the stream is
// read, whole records (the record reader) or field by field.
TEST(CsvHandler, CountsTheFieldsReadAsWindows1252)
{
    TempFolder temp;
    // Five records: the header, one field read as Windows-1252, a clean row, two such fields (one
    // of them quoted), then a row of valid UTF-8.
    std::string bytes = "id,name\n1,Caf\xE9\n2,ok\n3,\"Cr\xE8me\",Na\xEF\n4,\xC3\xA9\n";
    std::u16string path = temp.write("w.csv", bytes);
    for (bool ahead : {false, true}) {
        filedriver::FileDriver file(path, ahead ? filedriver::OpenRead : filedriver::OpenReadBuffered);
        CsvHandler csv(file, ahead);
        std::vector<std::u16string> values;
        std::vector<uint8_t> breaks;
        std::vector<int64_t> counts;
        for (int i = 0; i < 5; ++i) {
            csv.readRecord(u',', values, breaks);
            // recodedFields is a running total, not a per-record count: 0 after the header, 1,
            // still 1, up by two to 3, and the UTF-8 row leaves it at 3.
            counts.push_back(csv.recodedFields());
        }
        EXPECT_EQ(counts, (std::vector<int64_t>{0, 1, 1, 3, 3})) << ahead;
        // Each readRecord overwrites values, so after the loop it holds only the fifth record.
        EXPECT_EQ(values, (std::vector<std::u16string>{u"4", u"é"})) << ahead;
    }
}

TEST(CsvHandler, ExactStreamPositionFollowsTheFields)
{
    TempFolder temp;
    std::u16string path = temp.write("rows.csv", "a,b\nccc,d\n");
    filedriver::FileDriver file(path, filedriver::OpenReadBuffered);
    file.seek(4, filedriver::FromBegin);  // the second row, as the import cache does
    // The handler is built on a stream already at byte 4 and starts reading from there.
    CsvHandler csv(file);
    bool more = false;
    EXPECT_EQ(csv.readField(more, u','), u"ccc");
    // Bytes 4 to 6 are ccc and byte 7 is the comma, so exact reading leaves the file at 8; after d
    // and its line end it stands at 10.
    EXPECT_EQ(file.tell(), 8);
    EXPECT_EQ(csv.readField(more, u','), u"d");
    EXPECT_FALSE(more);
    EXPECT_EQ(file.tell(), 10);
    // The caller moves the stream between rows: the handler follows.
    file.seek(0, filedriver::FromBegin);
    more = false;
    // No reset call is made: the next field comes from wherever the stream now stands.
    EXPECT_EQ(csv.readField(more, u','), u"a");
}

TEST(CsvHandler, ReadAheadHandsThePositionBackOnFinish)
{
    TempFolder temp;
    std::u16string path = temp.write("rows.csv", "a,b\nccc,d\n");
    filedriver::FileDriver file(path, filedriver::OpenRead);
    {
        CsvHandler csv(file, true);
        bool more = false;
        csv.readField(more, u',');
        csv.readField(more, u',');
        // finish sets the file to the end of what the fields consumed: a, b and the line end fill
        // bytes 0 to 3, so the position is 4.
        csv.finish();
        EXPECT_EQ(file.tell(), 4);
        more = false;
        // Reading goes on after finish, from that position.
        EXPECT_EQ(csv.readField(more, u','), u"ccc");
    }
    EXPECT_EQ(file.tell(), 8);  // the destructor hands back as well
}

TEST(CsvHandler, PastTheEndReadsCountAsExhausted)
{
    CsvHandler csv(std::u16string(u"a"));
    bool more = false;
    EXPECT_EQ(csv.readField(more, u','), u"a");
    EXPECT_FALSE(more);
    EXPECT_TRUE(csv.exhausted());
    EXPECT_EQ(csv.position(), 1);  // string mode does not advance at the end
    // A read past the end gives an empty field with more false, the same pair readRecords takes as
    // the end of input.
    EXPECT_EQ(csv.readField(more, u','), u"");
    EXPECT_FALSE(more);
}

TEST(CsvHandler, WritesQuotedUtf8Fields)
{
    TempFolder temp;
    {
        filedriver::FileDriver file(temp.path("out.csv"), filedriver::OpenWriteCreateBuffered);
        CsvHandler csv(file);
        // Every value here comes out quoted, even the empty one, with inner quotes doubled and
        // UTF-16 written as UTF-8; delimiters go straight into the file.
        csv.writeField(u"a\"b");
        file.write(",", 1);
        csv.writeField(u"é€");
        file.write(",", 1);
        csv.writeField(u"");
        // finish is called while the driver is still open, before both go out of scope.
        csv.finish();
    }
    EXPECT_EQ(temp.read("out.csv"), "\"a\"\"b\",\"\xC3\xA9\xE2\x82\xAC\",\"\"");

    // In string mode written fields are appended to the text the handler was built with.
    CsvHandler text(std::u16string(u"x,"));
    // The explicit length puts a NUL inside the value; the written field drops it and gives nul.
    text.writeField(std::u16string(u"n\0ul", 4));
    EXPECT_EQ(text.text(), u"x,\"nul\"");
}

TEST(CsvHandler, WrittenFieldsReadBackUnchanged)
{
    // Values that stress the quoting, including ones that start and end with
    // a double quote: they are written with their quotes doubled like any
    // other, so that they come back exactly.
    const std::vector<std::u16string> values = {
        u"plain",  u"  padded  ", u"with,comma", u"quote\"inside", u"\"quoted\"", u"\"a\"b\"",
        u"\"",     u"line\nbreak", u"cr\r\nlf",  u"",              u"Ünïcödé 日本", u"tab\there",
    };
    TempFolder temp;
    {
        filedriver::FileDriver file(temp.path("rt.csv"), filedriver::OpenWriteCreateBuffered);
        CsvHandler csv(file);
        for (const auto& v : values) {
            csv.writeField(v);
            file.write(",", 1);
        }
        // The loop leaves a delimiter after the last value; stepping back one byte lets the line
        // end overwrite it.
        file.seek(-1, filedriver::FromCurrent);  // the cache's way of ending a row
        file.write("\n", 1);
        csv.finish();
    }
    filedriver::FileDriver file(temp.path("rt.csv"), filedriver::OpenReadBuffered);
    // Read back in exact mode as a single record, until more turns false.
    CsvHandler csv(file);
    std::vector<std::u16string> back;
    bool more = false;
    do
        back.push_back(csv.readField(more, u','));
    while (more);
    // The empty value sits mid-record, where an empty field is ordinary rather than the
    // end-of-input signal of a lone empty first field.
    EXPECT_EQ(back, values);
}
