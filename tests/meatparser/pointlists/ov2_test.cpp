// Ov2Parser: records of every type, the oracle file written by gpsbabel
// (nested skippers, Windows-1252 names), positions outside the world and
// truncated or unknown records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../csv/TempFiles.h"
#include "ReferenceCsv.h"
#include "meatparser/Ov2Parser.h"
#include "styles/ImportStyle.h"
#include "zarn/text.h"

namespace {

using meatparser_private::Ov2Parser;

// Appends value as four little-endian bytes, low byte first. For example, 17 becomes 11 00 00 00
// in hex, and negative values keep their two's-complement bits through the uint32_t cast.
void put32(std::string& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += char(uint32_t(value) >> (8 * i) & 0xFF);
}

// Builds a point record: the type byte, then a length covering the whole record (1 + 4 + 4 + 4 =
// 13 plus the text), then lon, lat and the raw text. No zero byte is added.
std::string point(int32_t lon, int32_t lat, const std::string& text, uint8_t type = 2)
{
    std::string record(1, char(type));
    put32(record, int32_t(13 + text.size()));
    put32(record, lon);
    put32(record, lat);
    return record + text;
}

// Builds a deleted record: type 0 with a length of 5 for its header plus the body.
std::string deleted(const std::string& body)
{
    std::string record(1, '\0');
    put32(record, int32_t(5 + body.size()));
    return record + body;
}

// Builds a skipper record of 21 bytes: type 1, the covered length, and four 32-bit numbers 0, 100,
// 200 and 300.
std::string skipper(int32_t covered)
{
    std::string record(1, '\1');
    put32(record, covered);
    for (int i = 0; i < 4; ++i)
        put32(record, 100 * i);
    return record;
}

struct Read {
    std::vector<std::u16string> names;
    std::vector<meatparser::MeatPart> parts;
    std::vector<std::string> notes;
};

Read readAll(Ov2Parser& parser)
{
    Read read;
    bool more = parser.count() > 0;
    while (more) {
        more = parser.next();
        read.names.push_back(parser.values().empty() ? u"<none>" : parser.values()[0]);
        read.parts.push_back(parser.parts().empty() ? meatparser::MeatPart() : parser.parts()[0]);
        for (const auto& note : parser.recordNotes())
            read.notes.push_back(note.reason);
    }
    return read;
}

TEST(Ov2Parser, ReadsPointsPastDeletedRecordsAndSkippers)
{
    TempFolder folder;
    // The first skipper claims 999 bytes, far more than the file's 101. The count of 2 shows the
    // reader does not jump by the covered length.
    std::string bytes = skipper(999) + deleted("gone") + point(1000000, 4500000, "East") +
                        skipper(21) + point(-250, 100, std::string("Id\0" "Name\0extra\0", 15), 3) +
                        deleted("");
    Ov2Parser parser;
    ASSERT_TRUE(parser.open(folder.write("p.ov2", bytes))) << parser.lastError();
    EXPECT_EQ(parser.count(), 2);
    EXPECT_EQ(parser.property(meatparser::PropertyKinds), "icon");
    ASSERT_EQ(parser.columns().size(), 1u);
    EXPECT_EQ(parser.columns()[0].nameText(), u"name");
    Read read = readAll(parser);
    ASSERT_EQ(read.names.size(), 2u);
    EXPECT_EQ(read.names[0], u"East");
    EXPECT_EQ(read.names[1], u"Id");  // a type 3 text: only its first item
    ASSERT_EQ(read.parts[0].size(), 1u);
    // OV2 positions are in hundred-thousandths of a degree, and each one is 36 map units. So
    // 1000000 becomes 36000000, 4500000 becomes 162000000, and -250 becomes -9000.
    EXPECT_EQ(read.parts[0][0].x, 36000000);  // 10 degrees east
    EXPECT_EQ(read.parts[0][0].y, 162000000);
    EXPECT_EQ(read.parts[1][0].x, -9000);
    EXPECT_EQ(read.parts[1][0].y, 3600);
    ASSERT_NE(parser.style(), nullptr);
    EXPECT_EQ(parser.style()->meaning(), 1);

    // Rewound, the same records again.
    ASSERT_TRUE(parser.rewind());
    EXPECT_EQ(readAll(parser).names, read.names);
}

TEST(Ov2Parser, NamesAreUtf8WhenValidElseWindows1252)
{
    struct Case {
        std::string bytes;
        std::u16string name;
        bool recoded;
    } cases[] = {
        {"Caf\xc3\xa9", u"Caf\u00e9", false},           // UTF-8
        {"Caf\xe9", u"Caf\u00e9", true},                 // Windows-1252, as gpsbabel writes it
        {"\x80 5 \x9f", u"\u20ac 5 \u0178", true},       // the code page's own 0x80..0x9F
        {"\xc3", u"\u00c3", true},                       // a cut UTF-8 sequence
        {"\xed\xa0\x80", u"\u00ed\u00a0\u20ac", true},   // a UTF-8 surrogate is not UTF-8
        {"\x81", u"?", true},                            // undefined in the code page
        {std::string("ab\0c\xe9", 5), u"ab", false},     // up to the first zero byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        // recoded starts as the opposite of the expected value, so the check proves that
        // decodeOv2Name writes it.
        bool recoded = !c.recoded;
        EXPECT_EQ(meatparser_private::decodeOv2Name(bytes, c.bytes.size(), &recoded), c.name);
        EXPECT_EQ(recoded, c.recoded);
    }
}

// gpsbabel wrote the file (nested skipper blocks, Windows-1252 names) and
// read it back as unicsv: our points equal its points, in the same order.
TEST(Ov2Parser, EqualsGpsbabelReading)
{
    std::vector<reference::Row> rows = reference::readCsv("babel.ov2.csv");
    ASSERT_EQ(rows.size(), 240u);
    Ov2Parser parser;
    ASSERT_TRUE(parser.open(zarn::toWide(std::string(TOBRIN_FIXTURES) + "/babel.ov2")))
        << parser.lastError();
    ASSERT_EQ(parser.count(), 240);
    Read read = readAll(parser);
    ASSERT_EQ(read.names.size(), rows.size());
    // Every name has a letter outside ASCII, written in Windows-1252.
    EXPECT_EQ(read.notes, std::vector<std::string>(240, "Names not valid UTF-8 read as Windows-1252"));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zarn::toNarrow(read.names[i]), rows[i]["Name"]);
        ASSERT_EQ(read.parts[i].size(), 1u);
        // The positions are equal exactly, not within a tolerance as in the GPX oracle.
        EXPECT_EQ(read.parts[i][0].x, reference::mapUnit(std::stod(rows[i]["Longitude"])));
        EXPECT_EQ(read.parts[i][0].y, reference::mapUnit(std::stod(rows[i]["Latitude"])));
    }
}

TEST(Ov2Parser, PointsOutsideTheWorldAddNoPosition)
{
    TempFolder folder;
    // 18000001 is just past 180 degrees and -9000001 is just past the south pole. The corner at
    // exactly -180, 90 is kept, and INT32_MAX must not overflow while being scaled.
    std::string bytes = point(18000001, 0, "too far east") + point(-18000000, 9000000, "corner") +
                        point(INT32_MAX, 0, "overflow") + point(0, -9000001, "below the pole");
    Ov2Parser parser;
    ASSERT_TRUE(parser.open(folder.write("w.ov2", bytes)));
    Read read = readAll(parser);
    ASSERT_EQ(read.names.size(), 4u);
    EXPECT_TRUE(read.parts[0].empty());
    EXPECT_EQ(read.parts[1], (meatparser::MeatPart{{-648000000, 324000000}}));
    EXPECT_TRUE(read.parts[2].empty());
    EXPECT_TRUE(read.parts[3].empty());
    // A record whose position is refused still keeps its name.
    EXPECT_EQ(read.names[2], u"overflow");
    // One note is added for each of the three refused positions.
    EXPECT_EQ(read.notes.size(), 3u);
}

TEST(Ov2Parser, TruncatedOrUnknownRecordsFailToOpen)
{
    // Being 15 bytes long, good puts the next record at byte 15, the offset named in the errors.
    std::string good = point(1, 2, "ok");  // 15 bytes
    std::string shortDeleted(1, '\0');
    // A length of 4 is less than the 5-byte header of a deleted record.
    put32(shortDeleted, 4);  // would step backwards
    std::string negativeDeleted(1, '\0');
    put32(negativeDeleted, -100);
    std::string shortPoint = point(1, 2, "");
    // Lowers the length byte to 12, one less than a point's fixed 13 bytes.
    shortPoint[1] = 12;
    std::string hugePoint = point(1, 2, "x");
    // Byte 4 is the high byte of the length, so the length becomes at least 0x7F000000.
    hugePoint[4] = 0x7F;  // length near 2 GiB
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"deleted record shorter than its header", good + shortDeleted + good,
         "truncated OV2 record at byte 15"},
        {"deleted record of negative length", negativeDeleted, "truncated OV2 record at byte 0"},
        {"point shorter than 13 bytes", shortPoint, "truncated OV2 record at byte 0"},
        {"length past the end", good + hugePoint, "truncated OV2 record at byte 15"},
        {"record cut by the end", good + good.substr(0, 10), "truncated OV2 record at byte 15"},
        {"header cut by the end", good + "\x02\x10", "truncated OV2 record at byte 15"},
        {"skipper without its box", good + skipper(21).substr(0, 12), "truncated OV2 record at byte 15"},
        {"unknown type", good + "\x04" + good.substr(1), "unknown OV2 file structure"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ov2Parser parser;
        EXPECT_FALSE(parser.open(folder.write("bad.ov2", c.bytes)));
        // The exception's text: its prefix, then the reason.
        EXPECT_EQ(parser.lastError(), "quillmoor exception: " + c.error);
        EXPECT_EQ(parser.count(), -1);
        EXPECT_FALSE(parser.next());
    }
}

// An empty file opens without error and has no records.
TEST(Ov2Parser, EmptyAndMissingFiles)
{
    TempFolder folder;
    Ov2Parser parser;
    ASSERT_TRUE(parser.open(folder.write("empty.ov2", "")));
    EXPECT_EQ(parser.count(), 0);
    EXPECT_FALSE(parser.next());
    std::u16string missing = folder.path("missing.ov2");
    EXPECT_FALSE(parser.open(missing));
    EXPECT_EQ(parser.lastError(), "Can't open file '" + zarn::toNarrow(missing) + "'.");
}

}  // namespace
