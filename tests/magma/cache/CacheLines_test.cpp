// The cache's UTF-8 lines decode back to the 16-bit text they were written
// from; malformed bytes give '?' and never read past the line. Object lines
// and attribute lines read back as written; lines are found at any offset
// of a file, read front to back a block at a time.
#include <gtest/gtest.h>

#include <string>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "magma/cache/CacheLines.h"
#include "magma/model/MpvText.h"

using namespace magma;
using namespace magma::cache_lines;
using Object = MpvObject<int32_t>;

namespace {

// Everything an object holds, as text.
std::u16string whole(const Object& o)
{
    return toText(o.view(), 0x3F) + u"|" + std::u16string(o.house.begin(), o.house.end());
}

TEST(CacheLines, Utf8DecodesWrittenTextsAndMarksMalformedBytes)
{
    struct Case {
        std::string bytes;
        std::u16string text;
        bool written;  // bytes the writer makes from the text
    };
    const Case cases[] = {
        {"", u"", true},
        {"plain,1,2", u"plain,1,2", true},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", true},
        {"\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF", true},
        {"a\xF0\x9F\x98\x80z", u"a?z", false},      // 4-byte sequence
        {"\xF8\x88\x80\x80\x80!", u"?!", false},    // 5-byte sequence
        {"\x80x", u"?x", false},                    // continuation byte alone
        {"x\xE2\x82", u"x\u2080", false},           // cut at the end: missing bits are 0
        {"\xC3", u"\u00C0", false},                // cut after its first byte
    };
    std::u16string out = u"left over";
    for (const Case& c : cases) {
        magma::cache_lines::decodeUtf8(c.bytes, out);
        EXPECT_EQ(out, c.text) << c.bytes;
        if (c.written) {
            std::string back;
            magma::cache_lines::appendUtf8(back, c.text);
            EXPECT_EQ(back, c.bytes);
        }
    }
}

// The object lines written directly are the bytes of the object's text form
// in UTF-8, and read back to the object fromText makes of them.
TEST(CacheLines, ObjectLinesAreTheTextFormInUtf8AndReadBack)
{
    Object lineWithoutVertices = Object::shape(KindLine, {});
    Object areaShortOfPoints = Object::shape(KindArea, {{1, 2}});
    areaShortOfPoints.base.line.count = 3;  // more than the list holds
    const Object objects[] = {
        Object::icon({0, 0}),
        Object::icon({-648000000, 2147483647}, u"Caf\u00e9 \"Zum Ochsen\", \u4e2d\nnext"),
        Object::icon({-1, 1}, u"\"\"\""),
        Object::icon({5, 5}, std::u16string(u"nul\0inside", 10)),
        Object::shape(KindLine, {{1, 2}, {-3, 4}, {2147483647, -2147483647 - 1}}),
        Object::shape(KindArea, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
        lineWithoutVertices,
        areaShortOfPoints,
        Object::linkObject({{0, 0}, {10, 10}}, u"Main \"St\"", u"a,b"),
        Object::textObject({7, 8}, u"t\u00e9xt"),
        Object::markObject({1, 1}, 2, {0x00, 0xAB}),
    };
    for (const Object& o : objects) {
        std::string direct = "keep:";
        appendObjectLine(direct, o.view());
        std::string expected = "keep:";
        appendUtf8(expected, toText(o.view(), 0));
        EXPECT_EQ(direct, expected);

        std::u16string text;
        decodeUtf8(std::string_view(direct).substr(5), text);
        Object viaText;
        ASSERT_TRUE(fromText(text, 0, viaText)) << direct;
        Object direct2 = Object::icon({9, 9}, u"left over");
        if (readObjectLine(std::string_view(direct).substr(5), direct2)) {
            EXPECT_EQ(whole(direct2), whole(viaText)) << direct;
            EXPECT_EQ(direct2.points, viaText.points) << direct;
        } else {
            // Only kinds with texts of their own forms, and a label with a
            // NUL, are left to fromText.
            EXPECT_TRUE(o.base.kind == KindLink || o.base.kind == KindText || o.base.kind == KindMark
                        || o.text.find(u'\0') != std::u16string::npos)
                << direct;
        }
    }
    Object o;
    for (const char* bad : {"", "icon", "icon,1,2", "icon,1,2,\"open", "icon,1,2,\"x\"y", "icon,1,x,\"\"",
                            "line,2,1,2,3", "line,1,1,2,3,4", "area,99999999999,1,2", "link,0"})
        EXPECT_FALSE(readObjectLine(bad, o)) << bad;
}

TEST(CacheLines, AttributeLinesSplitIntoTheirValues)
{
    struct Case {
        std::string line;
        bool ok;
        std::vector<std::u16string> values;
    };
    const Case cases[] = {
        {"\"\"", true, {u""}},
        {"\"a\",\"\",\"b\"", true, {u"a", u"", u"b"}},
        {"\"a,b\",\"say \"\"hi\"\"\",\"\"\"\"", true, {u"a,b", u"say \"hi\"", u"\""}},
        {"\"two\nlines\",\"\xC3\xA9\"", true, {u"two\nlines", u"\u00e9"}},
        {"", false, {}},
        {"a", false, {}},
        {"\"a\",b", false, {}},
        {"\"a\"\"", false, {}},
        {"\"a\";\"b\"", false, {}},
        {"\"a\",", false, {}},
    };
    std::vector<std::u16string> values{u"old", u"old", u"old", u"old", u"old"};
    for (const Case& c : cases) {
        EXPECT_EQ(splitQuotedFields(c.line, values), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(values, c.values) << c.line;
        }
    }
}

// Values are stored as quoted fields: inner quotes doubled, NUL characters
// left out, every 16-bit character in one to three bytes (a surrogate on its
// own); appended after what the buffer holds, and read back by the splitter.
TEST(CacheLines, CsvFieldsQuoteTheirValues)
{
    struct Case {
        std::u16string value;
        std::string field;
        std::u16string back;
    };
    const Case cases[] = {
        {u"", "\"\"", u""},
        {u"plain", "\"plain\"", u"plain"},
        {u"\"", "\"\"\"\"", u"\""},
        {u"say \"hi\",\nthen", "\"say \"\"hi\"\",\nthen\"", u"say \"hi\",\nthen"},
        {std::u16string(u"a\0b\0", 4) + u"\"", "\"ab\"\"\"", u"ab\""},
        {u"\u00e9\"\u20ac", "\"\xC3\xA9\"\"\xE2\x82\xAC\"", u"\u00e9\"\u20ac"},
        {u"\xD83D\xDE00", "\"\xED\xA0\xBD\xED\xB8\x80\"", u"\xD83D\xDE00"},
    };
    std::vector<std::u16string> values;
    for (const Case& c : cases) {
        std::string out = "x,";
        appendCsvField(out, c.value);
        EXPECT_EQ(out, "x," + c.field);
        ASSERT_TRUE(splitQuotedFields(std::string_view(out).substr(2), values)) << c.field;
        EXPECT_EQ(values, std::vector<std::u16string>{c.back}) << c.field;
    }
}

// Lines found at any offset: rising offsets that skip lines, the same line
// twice, a step back, lines longer than a block, quoted line feeds, a last
// line without its line feed, offsets at or beyond the end.
TEST(CacheLines, LinesAtOffsetsComeBackWholeInAnyOrder)
{
    std::u16string path = filedriver::tempFolder() + u"cache_lines_at.txt";
    std::vector<std::string> lines = {"first", "", "\"quoted\nfeed\",x", std::string(70000, 'a'),
                                      "\"" + std::string(150000, 'q') + "\n\"", "short", "last"};
    std::vector<uint32_t> offsets;
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        offsets.push_back(uint32_t(bytes.size()));
        bytes += lines[i];
        if (i + 1 < lines.size())
            bytes += '\n';
    }
    {
        filedriver::FileDriver out(path, filedriver::OpenWriteCreate);
        ASSERT_EQ(out.write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    }
    filedriver::FileDriver file(path, filedriver::OpenRead);
    LineAtReader reader(file, uint32_t(bytes.size()));
    std::string_view line;
    for (size_t i : {0, 2, 2, 3, 4, 5, 6, 1, 0, 6, 3}) {
        ASSERT_TRUE(reader.lineAt(offsets[i], line)) << i;
        EXPECT_EQ(line, lines[i]) << i;
    }
    // A line read from its middle ends where the line ends.
    ASSERT_TRUE(reader.lineAt(offsets[5] + 2, line));
    EXPECT_EQ(line, "ort");
    EXPECT_FALSE(reader.lineAt(uint32_t(bytes.size()), line));
    EXPECT_FALSE(reader.lineAt(0xFFFFFFF0u, line));
    // A file shorter than it was said to be.
    LineAtReader beyond(file, uint32_t(bytes.size()) + 100);
    EXPECT_FALSE(beyond.lineAt(uint32_t(bytes.size()) + 10, line));
    file.close();
    filedriver::removePath(path);
}

}  // namespace
