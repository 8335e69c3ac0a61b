// CsvParser over files: counting, the header row, records, rewinding, the
// delimiter property and the failures a user can cause.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TempFiles.h"
#include "filedriver/FileDriver.h"
#include "meatparser/CsvHandler.h"
#include "meatparser/CsvParser.h"
#include "meatparser/MeatParser.h"
#include "zarn/exception.h"
#include "zarn/text.h"

using meatparser::createMeatParser;
using meatparser::MeatParser;
using Values = std::vector<std::u16string>;

namespace {

struct Table {
    int32_t count = -2;
    std::vector<std::u16string> columns;
    std::vector<Values> records;
    std::vector<bool> results;  // what next() returned for each record
};

Table readTable(MeatParser& p)
{
    Table t;
    t.count = p.count();
    for (const auto& c : p.columns())
        t.columns.emplace_back(c.nameText());
    for (;;) {
        bool more = p.next();
        if (p.values().empty())
            break;
        t.records.push_back(p.values());
        t.results.push_back(more);
        if (!more)
            break;
    }
    return t;
}

}  // namespace

class CsvParserTest : public ::testing::Test {
protected:
    std::unique_ptr<MeatParser> csv() { return createMeatParser(meatparser::ParserCsv); }
    std::unique_ptr<MeatParser> mid() { return createMeatParser(meatparser::ParserMid); }
    TempFolder temp;
};

TEST_F(CsvParserTest, HeaderRowGivesTextColumnsAndRecordsFollow)
{
    auto p = csv();
    ASSERT_TRUE(p->open(temp.write("t.csv", "\xEF\xBB\xBFid,name,x\n1,Åsa,10\n\n2,\"Bö, Jr\",20\r\n")));
    Table t = readTable(*p);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.columns, (std::vector<std::u16string>{u"id", u"name", u"x"}));
    for (const auto& c : p->columns()) {
        EXPECT_EQ(c.type, meatparser::ColumnText);
        EXPECT_EQ(c.width, 0);
        EXPECT_EQ(c.decimals, 0);
    }
    EXPECT_EQ(t.records, (std::vector<Values>{{u"1", u"Åsa", u"10"}, {u"2", u"Bö, Jr", u"20"}}));
    EXPECT_EQ(t.results, (std::vector<bool>{true, false}));
    EXPECT_EQ(p->property(meatparser::PropertyCount), "2");
    EXPECT_EQ(p->findColumn(u"name"), 1);
    EXPECT_EQ(p->findColumn(u"Name"), -1);
    EXPECT_EQ(p->lastError(), "");
}

TEST_F(CsvParserTest, CountAndRecordsForTheEdgeCases)
{
    struct Case {
        const char* name;
        std::string bytes;
        int32_t count;
        std::vector<Values> records;
    };
    const Case cases[] = {
        {"no final line end", "h\na\nb", 2, {{u"a"}, {u"b"}}},
        {"cr only", "h1,h2\ra,b\rc,d\r", 2, {{u"a", u"b"}, {u"c", u"d"}}},
        {"header only", "h1,h2\n", 0, {}},
        {"blank lines not counted", "h\n\n\na\n\r\n\nb\n\n", 2, {{u"a"}, {u"b"}}},
        {"empty quoted record ends the table", "h\na\n\"\"\nb\nc\n", 1, {{u"a"}}},
        {"values need not match the columns", "a,b,c\n1\n1,2,3,4\n", 2, {{u"1"}, {u"1", u"2", u"3", u"4"}}},
        {"trailing delimiter gives an empty value", "a,b\n1,\n", 1, {{u"1", u""}}},
        {"line breaks in later values become spaces", "a,b,c\n\"x\r\ny\",\"p\r\nq\",\"r\ns\rt\"\n", 1,
         {{u"x\r\ny", u"p q", u"r s t"}}},
    };
    for (const Case& c : cases) {
        auto p = csv();
        ASSERT_TRUE(p->open(temp.write("e.csv", c.bytes))) << c.name << ": " << p->lastError();
        Table t = readTable(*p);
        EXPECT_EQ(t.count, c.count) << c.name;
        EXPECT_EQ(t.records, c.records) << c.name;
    }
}

TEST_F(CsvParserTest, NextAfterTheLastRecordIsFalseAndEmpty)
{
    auto p = csv();
    ASSERT_TRUE(p->open(temp.write("t.csv", "h\na\n")));
    EXPECT_FALSE(p->next());
    EXPECT_EQ(p->values(), (Values{u"a"}));
    EXPECT_FALSE(p->next());
    EXPECT_TRUE(p->values().empty());
}

TEST_F(CsvParserTest, RewindRereadsTheHeaderAndStartsAgain)
{
    auto p = csv();
    ASSERT_TRUE(p->open(temp.write("t.csv", "\xEF\xBB\xBFk,v\n1,a\n2,b\n")));
    Table first = readTable(*p);
    ASSERT_TRUE(p->rewind());
    Table second = readTable(*p);
    EXPECT_EQ(first.records, second.records);
    EXPECT_EQ(second.columns, (std::vector<std::u16string>{u"k", u"v"}));  // no byte order mark
}

TEST_F(CsvParserTest, MidParserHasNoHeaderAndTakesTheDelimiterFromTheMif)
{
    auto p = mid();
    EXPECT_EQ(p->property(meatparser::PropertyDelimiter), "\t");
    ASSERT_TRUE(p->open(temp.write("t.mid", " a \t b \n1\t2\n")));
    EXPECT_FALSE(p->provides(meatparser::AspectColumns));
    EXPECT_FALSE(p->provides(meatparser::AspectGeometry));
    EXPECT_TRUE(p->provides(meatparser::AspectValues));
    EXPECT_TRUE(p->columns().empty());
    Table t = readTable(*p);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.records, (std::vector<Values>{{u"a", u"b"}, {u"1", u"2"}}));

    // The MapInfo connection passes the MIF header's delimiter.
    ASSERT_TRUE(p->open(temp.write("c.mid", "x;y,z\n")));
    EXPECT_TRUE(p->setProperty(meatparser::PropertyDelimiter, ";"));
    EXPECT_EQ(p->property(meatparser::PropertyDelimiter), ";");
    EXPECT_TRUE(p->rewind());
    EXPECT_FALSE(p->next());
    EXPECT_EQ(p->values(), (Values{u"x", u"y,z"}));
    EXPECT_FALSE(p->setProperty(meatparser::PropertyDelimiter, ""));
    EXPECT_FALSE(p->setProperty(meatparser::PropertyRecipe, ";"));
}

TEST_F(CsvParserTest, FailuresLeaveAClosedParserWithAReason)
{
    auto p = csv();
    EXPECT_EQ(p->property(meatparser::PropertyCount), "");  // closed: not "-1"

    std::u16string missing = temp.path("missing.csv");
    EXPECT_FALSE(p->open(missing));
    EXPECT_EQ(p->lastError(), "Can't open file '" + zarn::toNarrow(missing) + "'.");
    EXPECT_EQ(p->count(), -1);

    EXPECT_FALSE(p->open(temp.write("q.csv", "a,b\n1,x\"y\n")));
    EXPECT_NE(p->lastError().find("invalid UTF-8 sequence in the input at position 8"), std::string::npos)
        << p->lastError();
    EXPECT_EQ(p->count(), -1);
    EXPECT_TRUE(p->columns().empty());
    EXPECT_FALSE(p->next());

    // An empty file, or one holding only the byte order mark, has no header.
    for (const char* bytes : {"", "\xEF\xBB\xBF", "\n\n"}) {
        EXPECT_FALSE(p->open(temp.write("empty.csv", bytes)));
        EXPECT_EQ(p->lastError(), "");
        EXPECT_EQ(p->count(), -1);
    }
    // Without a header row the empty file is an empty table.
    auto m = mid();
    EXPECT_TRUE(m->open(temp.write("empty.mid", "")));
    EXPECT_EQ(m->count(), 0);
    EXPECT_FALSE(m->next());
}

TEST_F(CsvParserTest, ADelimiterChangedAfterOpenCannotThrowOutOfNext)
{
    // Counted with TAB this line is two fields; read with "," its second
    // field "b<TAB>"c"" holds a stray quote.
    auto p = std::make_unique<meatparser_private::CsvParser>(u'\t', false);
    ASSERT_TRUE(p->open(temp.write("t.mid", "\"a\" ,b\t\"c\"\n")));
    EXPECT_EQ(p->count(), 1);
    ASSERT_TRUE(p->setProperty(meatparser::PropertyDelimiter, ","));
    ASSERT_TRUE(p->rewind());
    EXPECT_FALSE(p->next());
    EXPECT_TRUE(p->values().empty());
    EXPECT_NE(p->lastError().find("invalid UTF-8 sequence in the input at position 8"), std::string::npos)
        << p->lastError();
}

TEST_F(CsvParserTest, LongFieldsAndManyRecords)
{
    std::string bytes = "name,text\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "n" + std::to_string(i) + ",\"" + std::string(static_cast<size_t>(i % 50), 'z') + "\"\n";
    bytes += "big," + std::string(1 << 20, 'y') + "\n";
    auto p = csv();
    ASSERT_TRUE(p->open(temp.write("big.csv", bytes)));
    Table t = readTable(*p);
    EXPECT_EQ(t.count, 20001);
    ASSERT_EQ(t.records.size(), 20001u);
    EXPECT_EQ(t.records[12345][0], u"n12345");
    EXPECT_EQ(t.records[12345][1].size(), 12345u % 50);
    EXPECT_EQ(t.records.back()[1].size(), size_t(1) << 20);
}

// Long tables mixing ordinary rows with every form that the counter's bulk
// path and the record reader's plain path must leave to the exact reading
// (blank lines, blanks before quotes, text after a closing quote, records
// that start with two quotes, NUL, lone CR, overlong and broken UTF-8,
// Windows-1252 text, lead bytes before a line end or a quote, stray quotes), at every
// offset against the 64-byte stretches: the count and the records must be
// what reading the same bytes one character at a time gives, and a fault
// must fail the open. Records read with read-ahead (every value, line-break
// flag and fault message) must equal the character-by-character ones.
TEST_F(CsvParserTest, LongMixedTablesCountAsFieldByFieldReading)
{
    using namespace std::string_view_literals;
    const char* const ordinary[] = {
        "17,\"M\xC3\xBCller, J\xC3\xBCrgen\",Z\xC3\xBCrich,47.1,8.5,\"Caf\xC3\xA9 \"\"Zum L\xC3\xB6wen\"\"\"\r\n",
        "2,plain,\xE2\x82\xAC text,\xF0\x9F\x98\x80,\"\"\r\n",
        "3,\"line\r\nbreak\",\"a,b\",,x\n",
        "\"q\",\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\",\"\"\"x\"\"\"\n",
        ",,,\n",
        "1,Caf\xE9,bar,Paris,2.5,2.35,48.85\n",
    };
    const std::string_view unusual[] = {
        "\r\n"sv,       "   \n"sv,          "4, \"b\",c\n"sv, "\"a\" tail,b\n"sv, "\"\",x\n"sv,
        "\"\"\n"sv,    "\"\"  \r\n"sv,  "5,a\0b\n"sv,      "6\r7,8\r"sv,       "9,\xC0\x80z\n"sv, "9,\"\xC0\xA2\xC0\xA2\",z\n"sv,
        "10,\xE0\x80\x8A,z\n"sv, "11,\xE0\xA4\x85,z\n"sv, "12,\xC3,\xFF\xBF\n"sv, "13,\xF8\x88\x80\x80\x80,z\n"sv,
        "\t14,a\n"sv,   "\"\"\"\",x\n"sv, "15,\"open\nstill\"\n"sv,
        "20,\xC3\nmore,x\n"sv, "21,\xE2\r\nx\n"sv, "22,\"\xF0\"\r\n"sv,
        "23,\"a\"\"\",\"\"\"\"\"\"\n"sv, "24,\"a\0b\",x\n"sv, "25,\"x\xC3\"\"\",y\n"sv,
        "27,plain  ,  padded\t ,x \r\n"sv,
        "28,Caf\xE9,Cr\xE8me\n"sv, "29,\"\x93quoted\x94\",x\n"sv, "30,M\xFC\r\nx\n"sv, "31,\xC3\xA9\xE9,\"\xE9\"\n"sv,
        "32,\"ok\"\xE9,\xE9\n"sv,
        "26,\"a long quoted value with a line break\nafter which the value goes on, past sixty-four bytes\",z\n"sv,
    };
    const char* const faults[] = {"16,a\"b\n", "\"a\"b\"\n", "18,a\"b\",c\n", "19,\"a\" \"b\",x\n"};
    const char16_t delimiters[] = {u',', u';', u'\t'};
    // The count and records of the parser against reading the same bytes
    // one character at a time; returns whether the open succeeded.
    auto check = [this](const std::string& bytes, char16_t delimiter, const std::string& label) {
        std::u16string path = temp.write(label + ".csv", bytes);
        // One character at a time: the records up to the first single
        // empty field, or the fault.
        // Whole records (values and line-break flags) and the fault, read
        // one character at a time or with read-ahead.
        struct Reading {
            std::vector<Values> records;
            std::vector<std::vector<uint8_t>> breaks;
            std::vector<int64_t> recoded;  // fields read as Windows-1252 after each record
            std::string fault;
        };
        auto readAll = [&path, delimiter](bool ahead) {
            Reading r;
            try {
                filedriver::FileDriver file(path, ahead ? filedriver::OpenRead : filedriver::OpenReadBuffered);
                meatparser::CsvHandler handler(file, ahead);
                std::vector<std::u16string> values;
                std::vector<uint8_t> lineBreaks;
                for (;;) {
                    size_t n = handler.readRecord(delimiter, values, lineBreaks);
                    if (n == 1 && values[0].empty())
                        break;
                    r.records.push_back(values);
                    r.breaks.push_back(lineBreaks);
                    r.recoded.push_back(handler.recodedFields());
                }
            } catch (const zarn::exception& ex) {
                r.fault = ex.what();
            }
            return r;
        };
        Reading exactReading = readAll(false);
        const std::vector<Values>& expected = exactReading.records;
        bool fault = !exactReading.fault.empty();
        // The read-ahead record reader gives the same records and fault.
        Reading aheadReading = readAll(true);
        EXPECT_EQ(aheadReading.fault, exactReading.fault) << label;
        EXPECT_EQ(aheadReading.records, exactReading.records) << label;
        EXPECT_EQ(aheadReading.breaks, exactReading.breaks) << label;
        EXPECT_EQ(aheadReading.recoded, exactReading.recoded) << label;
        meatparser_private::CsvParser parser(delimiter, false);
        bool isOpen = parser.open(path);
        EXPECT_EQ(isOpen, !fault) << label << ": " << parser.lastError();
        if (!isOpen)
            return false;
        Table t = readTable(parser);
        EXPECT_EQ(t.count, static_cast<int32_t>(expected.size())) << label;
        EXPECT_EQ(t.records.size(), expected.size()) << label;
        for (size_t i = 0; i < expected.size() && i < t.records.size(); ++i) {
            // The parser turns line breaks after the first field into spaces.
            EXPECT_EQ(t.records[i][0], expected[i][0]) << label << " record " << i;
            EXPECT_EQ(t.records[i].size(), expected[i].size()) << label << " record " << i;
        }
        return true;
    };
    uint32_t seed = 7;
    int opened = 0;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 150; ++round) {
        char16_t delimiter = delimiters[round % 3];
        std::string bytes(next(70), 'p');
        bytes += "\n";
        int rows = 20 + static_cast<int>(next(200));
        // Some tables longer than the read-ahead block (64 KiB), so that
        // records cross its end.
        if (round % 30 == 1)
            rows += 1500;
        for (int r = 0; r < rows; ++r) {
            uint32_t pick = next(100);
            if (pick < 85)
                bytes += ordinary[next(std::size(ordinary))];
            else if (pick < 99 || round % 5 != 0)
                bytes += unusual[next(std::size(unusual))];
            else
                bytes += faults[next(std::size(faults))];
        }
        if (round % 4 == 1)
            bytes += "last,row";
        else if (round % 4 == 3)
            bytes += "\"unclosed,\r\n";
        // The pieces are written with commas.
        for (char& b : bytes)
            if (b == ',')
                b = static_cast<char>(delimiter);
        if (check(bytes, delimiter, "mixed" + std::to_string(round)))
            ++opened;
    }
    // A lead byte at each offset before a 64-byte boundary, followed by a
    // line end or quote of the next stretch, which it must not take.
    const char* const taking[] = {"1,\xE2\r\nx\n", "2,\"\xF0\"\r\n", "3,\xC3\n4\n"};
    for (int pad = 0; pad < 70; ++pad) {
        for (const char* row : taking) {
            std::string rows;
            for (int r = 0; r < 12; ++r)
                rows += "ab,cd\n";
            std::string bytes = std::string(static_cast<size_t>(pad), 'p') + "\n" + rows + row + rows;
            check(bytes, u',', "pad" + std::to_string(pad) + "_" + row[0]);
        }
    }
    // Most tables are read to their end, not stopped by a fault.
    EXPECT_GT(opened, 100);
}

// The delimiter a comma-separated table with a header row is read with:
// ';', TAB or '|' when the header holds one of them but no comma outside
// quotes (the most frequent; ';' before TAB before '|' on a tie).
TEST_F(CsvParserTest, TheHeaderRowChoosesTheDelimiter)
{
    struct Case {
        const char* what;
        std::string bytes;
        char16_t delimiter;
        std::vector<std::u16string> columns;
        Values first;
    } cases[] = {
        {"comma", "a,b;c\n1,2;3\n", u',', {u"a", u"b;c"}, {u"1", u"2;3"}},
        {"semicolon", "a;b;c\n1;2,5;x\n", u';', {u"a", u"b", u"c"}, {u"1", u"2,5", u"x"}},
        {"tab", "a\tb\n1,5\t2\n", u'\t', {u"a", u"b"}, {u"1,5", u"2"}},
        {"bar", "a|b\n1|2\n", u'|', {u"a", u"b"}, {u"1", u"2"}},
        {"semicolons outnumber a bar", "a;b|c;d\n1;2|3;4\n", u';', {u"a", u"b|c", u"d"}, {u"1", u"2|3", u"4"}},
        {"tie goes to the semicolon", "a\tb;c\n1\t2;3\n", u';', {u"a\tb", u"c"}, {u"1\t2", u"3"}},
        {"quoted semicolon, comma outside", "\"a;b\",c\n1,2\n", u',', {u"a;b", u"c"}, {u"1", u"2"}},
        {"quoted comma, semicolons outside", "\"a,b\";c;d\n1;2;3\n", u';', {u"a,b", u"c", u"d"},
         {u"1", u"2", u"3"}},
        {"a comma only in a later row", "a;b\n1,5;2\n", u';', {u"a", u"b"}, {u"1,5", u"2"}},
        {"blank lines and a byte order mark first", "\xEF\xBB\xBF\r\n\na;b\n1;2\n", u';', {u"a", u"b"},
         {u"1", u"2"}},
        {"a quoted header spanning lines", "\"a\nb\";c\n1;2\n", u';', {u"a\nb", u"c"}, {u"1", u"2"}},
        {"a single column", "name\nx;y\n", u',', {u"name"}, {u"x;y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meatparser_private::CsvParser parser(u',', true);
        ASSERT_TRUE(parser.open(temp.write("d.csv", c.bytes))) << parser.lastError();
        EXPECT_EQ(parser.delimiter(), c.delimiter);
        EXPECT_EQ(parser.property(meatparser::PropertyDelimiter), zarn::toNarrow(std::u16string(1, c.delimiter)));
        Table t = readTable(parser);
        EXPECT_EQ(t.columns, c.columns);
        ASSERT_EQ(t.records.size(), 1u);
        EXPECT_EQ(t.records[0], c.first);
    }
    // The choice is made per file: the next file with commas reads with commas.
    meatparser_private::CsvParser parser(u',', true);
    ASSERT_TRUE(parser.open(temp.write("s.csv", "a;b\n1;2\n")));
    EXPECT_EQ(parser.delimiter(), u';');
    ASSERT_TRUE(parser.open(temp.write("c.csv", "a,b\n1,2\n")));
    EXPECT_EQ(parser.delimiter(), u',');
    // Tables without a header row keep the delimiter they are given.
    meatparser_private::CsvParser noHeader(u',', false);
    ASSERT_TRUE(noHeader.open(temp.write("n.csv", "a;b\n")));
    EXPECT_EQ(noHeader.delimiter(), u',');
}

// The parser tells, per record, how many fields it read as Windows-1252.
TEST_F(CsvParserTest, RecodedFieldsPerRecord)
{
    auto p = csv();
    ASSERT_TRUE(p->open(temp.write("w.csv", "id,name,city\n1,Caf\xE9,Paris\n2,ok,Lyon\n3,Cr\xE8me,N\xEEmes\n")));
    std::vector<int32_t> recoded;
    std::vector<Values> records;
    for (bool more = true; more;) {
        more = p->next();
        recoded.push_back(p->recodedFields());
        records.push_back(p->values());
    }
    EXPECT_EQ(recoded, (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(records[2], (Values{u"3", u"Crème", u"Nîmes"}));
}
