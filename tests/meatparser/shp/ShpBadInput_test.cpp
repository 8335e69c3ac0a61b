// Damaged and hostile files, read from memory through the library's file
// hooks: a clear error or counted notes, never a crash, and never a record
// placed at a position its file does not give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ShpReference.h"
#include "meatparser/CodePage.h"
#include "meatparser/DbfParser.h"
#include "meatparser/ShpParser.h"

using namespace shp_test;
using meatparser_private::DbfParser;
using meatparser_private::ShpParser;

namespace {

struct Field {
    std::string name;
    char type;
    int width;
    int decimals = 0;
};

// A dBase table: each record is its deletion flag followed by its values
// (each cut or blank-padded to its width).
std::string makeDbf(const std::vector<Field>& fields, const std::vector<std::vector<std::string>>& records,
                    int languageDriver = 0, const std::vector<char>& flags = {})
{
    int recordLength = 1;
    for (const Field& f : fields)
        recordLength += f.width;
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    std::string d(size_t(headerLength), '\0');
    d[0] = 0x03;
    uint32_t n = uint32_t(records.size());
    std::memcpy(&d[4], &n, 4);
    uint16_t h = uint16_t(headerLength), l = uint16_t(recordLength);
    std::memcpy(&d[8], &h, 2);
    std::memcpy(&d[10], &l, 2);
    d[29] = char(languageDriver);
    for (size_t i = 0; i < fields.size(); ++i) {
        char* p = &d[32 + 32 * i];
        std::memcpy(p, fields[i].name.data(), std::min<size_t>(10, fields[i].name.size()));
        p[11] = fields[i].type;
        p[16] = char(fields[i].width);
        p[17] = char(fields[i].decimals);
    }
    d[size_t(headerLength) - 1] = 0x0D;
    for (size_t r = 0; r < records.size(); ++r) {
        d += r < flags.size() ? flags[r] : ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string v = i < records[r].size() ? records[r][i] : "";
            v.resize(size_t(fields[i].width), ' ');
            d += v;
        }
    }
    d += '\x1A';
    return d;
}

void put32(std::string& bytes, size_t at, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
}

std::string fixtureBytes(const std::string& name)
{
    return testing_support::readAll(fixture(name));
}

// All records of a shapefile: the number of parts of each, and the notes.
struct Reading {
    std::vector<size_t> parts;
    size_t notes = 0;
};
Reading readAll(ShpParser& shp)
{
    Reading r;
    bool more = shp.count() > 0;
    while (more) {
        more = shp.next();
        r.parts.push_back(shp.parts().size());
        r.notes += shp.recordNotes().size();
        for (const auto& part : shp.parts())
            EXPECT_FALSE(part.empty());
    }
    return r;
}

}  // namespace

TEST(ShpBadInput, MissingFilesAndUnknownTypes)
{
    ShpParser shp;
    std::string polygon = fixtureBytes("polygon.shp");
    shp.files().useMemory({{"m.shp", polygon}});
    EXPECT_FALSE(shp.open(u"m.shp"));
    EXPECT_EQ(shp.lastError().rfind("Can't open file 'm.shx'.", 0), 0u) << shp.lastError();
    EXPECT_EQ(shp.count(), -1);
    EXPECT_FALSE(shp.next());

    shp.files().useMemory({{"m.shx", fixtureBytes("polygon.shx")}});
    EXPECT_FALSE(shp.open(u"m.shp"));
    EXPECT_EQ(shp.lastError().rfind("Can't open file 'm.shp'.", 0), 0u) << shp.lastError();

    for (uint32_t type : {0u, 31u, 2u, 99u}) {
        std::string shpBytes = polygon, shxBytes = fixtureBytes("polygon.shx");
        put32(shpBytes, 32, type, false);
        put32(shxBytes, 32, type, false);
        shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", shxBytes}});
        EXPECT_FALSE(shp.open(u"m.shp")) << type;
        EXPECT_EQ(shp.lastError(), "Unknown entity type.");
    }
}

TEST(ShpBadInput, DamagedRecordsAreLeftOutAndTheRestIsRead)
{
    const std::string shpBytes = fixtureBytes("line.shp");
    const std::string shxBytes = fixtureBytes("line.shx");
    ShpParser shp;

    // Intact: five records, two of them null shapes.
    shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", shxBytes}});
    ASSERT_TRUE(shp.open(u"m.shp"));
    Reading intact = readAll(shp);
    EXPECT_EQ(intact.parts, (std::vector<size_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(intact.notes, 0u);

    // The .shp cut inside its last record: only that record is lost.
    shp.files().useMemory({{"m.shp", shpBytes.substr(0, shpBytes.size() - 10)}, {"m.shx", shxBytes}});
    ASSERT_TRUE(shp.open(u"m.shp"));
    Reading cut = readAll(shp);
    EXPECT_EQ(cut.parts, (std::vector<size_t>{1, 0, 1, 0, 0}));
    EXPECT_EQ(cut.notes, 1u);

    // The index pointing past the file for record 3.
    std::string pastEnd = shxBytes;
    put32(pastEnd, 100 + 2 * 8, 0x7FFFFFF0u, true);
    shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", pastEnd}});
    ASSERT_TRUE(shp.open(u"m.shp"));
    Reading past = readAll(shp);
    EXPECT_EQ(past.parts, (std::vector<size_t>{1, 0, 0, 0, 1}));
    EXPECT_EQ(past.notes, 1u);

    // The index cut after two entries: a clear refusal or fewer records,
    // never a read beyond it.
    shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", shxBytes.substr(0, 100 + 2 * 8 + 3)}});
    if (shp.open(u"m.shp")) {
        Reading shortIndex = readAll(shp);
        EXPECT_LE(shortIndex.parts.size(), 3u);
    } else {
        EXPECT_FALSE(shp.lastError().empty());
    }
    // An index shorter than its header.
    shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", shxBytes.substr(0, 50)}});
    EXPECT_FALSE(shp.open(u"m.shp"));
    EXPECT_FALSE(shp.lastError().empty());
}

// A vertex that cannot be converted refuses its part, which is noted; it
// never becomes some other point.
TEST(ShpBadInput, VerticesThatCannotBeConvertedRefuseTheirPart)
{
    std::string shpBytes = fixtureBytes("multipoint.shp");
    const std::string shxBytes = fixtureBytes("multipoint.shx");
    // Record 1 holds five points from byte 100 + 8 (record header) + 40
    // (type, box, count); its second point's x becomes NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&shpBytes[100 + 8 + 40 + 16], &nan, 8);
    ShpParser shp;
    shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", shxBytes}});
    ASSERT_TRUE(shp.open(u"m.shp"));
    shp.next();
    EXPECT_EQ(shp.parts().size(), 4u);  // one icon per point, the NaN one refused
    ASSERT_EQ(shp.recordNotes().size(), 1u);
    EXPECT_EQ(shp.recordNotes()[0], meatparser::noteVertexFailed);

    const struct {
        const char* recipe;
        size_t parts;  // of record 1 (five points in degrees)
    } recipes[] = {
        {"", 0},                  // converts nothing
        {"[NoSuchStep()]", 0},
        {"[Format( 3 )]", 4},
        {"[Null()]", 4},          // numeric: the degrees taken as milliseconds of arc
    };
    for (const auto& r : recipes) {
        SCOPED_TRACE(r.recipe);
        ASSERT_TRUE(shp.open(u"m.shp"));
        EXPECT_TRUE(shp.setProperty(meatparser::PropertyRecipe, r.recipe));
        shp.next();
        EXPECT_EQ(shp.parts().size(), r.parts);
        EXPECT_EQ(shp.recordNotes().size(), 5 - r.parts);
    }
    // A point beyond the world: refused as well.
    const double beyond = 200.0;
    std::memcpy(&shpBytes[100 + 8 + 40 + 32], &beyond, 8);
    shp.files().useMemory({{"m.shp", shpBytes}, {"m.shx", shxBytes}});
    ASSERT_TRUE(shp.open(u"m.shp"));
    shp.next();
    EXPECT_EQ(shp.parts().size(), 3u);
    EXPECT_EQ(shp.recordNotes().size(), 2u);

    // Closing brings back the default recipe.
    shp.close();
    EXPECT_EQ(shp.property(meatparser::PropertyRecipe), "[Format( 3 )]");
    EXPECT_FALSE(shp.setProperty(meatparser::PropertyDelimiter, ";"));
}

TEST(DbfBadInput, HostileHeadersFailOrAreCut)
{
    const std::vector<Field> fields = {{"NAME", 'C', 8}, {"N", 'N', 4}};
    const std::string good = makeDbf(fields, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    DbfParser dbf;

    auto withHeader = [&](size_t at, uint32_t value, int bytes) {
        std::string d = good;
        std::memcpy(&d[at], &value, size_t(bytes));
        return d;
    };
    // Record length 0, and a field wider than the record.
    for (const std::string& bad : {withHeader(10, 0, 2), withHeader(10, 5, 2), withHeader(32 + 16, 200, 1)}) {
        dbf.files().useMemory({{"t.dbf", bad}});
        EXPECT_FALSE(dbf.open(u"t.dbf"));
        EXPECT_FALSE(dbf.lastError().empty());
        EXPECT_FALSE(dbf.next());
    }

    // A record count far beyond the file: cut to the three records held.
    dbf.files().useMemory({{"t.dbf", withHeader(4, 0x7FFFFFFF, 4)}});
    ASSERT_TRUE(dbf.open(u"t.dbf")) << dbf.lastError();
    EXPECT_EQ(dbf.count(), 3);
    ASSERT_EQ(dbf.fileNotes().size(), 1u);
    EXPECT_EQ(dbf.fileNotes()[0].count, 0x7FFFFFFF - 3);
    int read = 0;
    bool more = true;
    while (more) {
        more = dbf.next();
        ++read;
    }
    EXPECT_EQ(read, 3);
    EXPECT_EQ(dbf.values()[0], u"c");

    // No fields; a header cut short; not a table at all.
    dbf.files().useMemory({{"t.dbf", makeDbf({}, {})}});
    EXPECT_FALSE(dbf.open(u"t.dbf"));
    EXPECT_EQ(dbf.lastError().substr(0, 30), "Can't read columns from table.");
    dbf.files().useMemory({{"t.dbf", good.substr(0, 40)}, {"u.dbf", "hello"}});
    EXPECT_FALSE(dbf.open(u"t.dbf"));
    EXPECT_FALSE(dbf.open(u"u.dbf"));
    EXPECT_FALSE(dbf.open(u"missing.dbf"));
    EXPECT_EQ(dbf.lastError(), "Can't open file 'missing.dbf'.");
    EXPECT_EQ(dbf.count(), -1);
    EXPECT_TRUE(dbf.columns().empty());
}

TEST(DbfValues, NullsDeletedRecordsLineBreaksAndTypes)
{
    const std::vector<Field> fields = {
        {"NAME", 'C', 12}, {"COUNT", 'N', 6}, {"RATIO", 'N', 10, 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}, {"MEMO", 'M', 10}};
    const std::string d = makeDbf(fields,
                                  {{"two\r\nlines", "  42", "  1.500", "19991231", "T", "x"},
                                   {"gone", "1", "1", "20000101", "F", "y"},
                                   {"a\rb\nc", "******", "**********", "00000000", "?", ""}},
                                  0, {' ', '*', ' '});
    DbfParser dbf;
    dbf.files().useMemory({{"t.dbf", d}});
    ASSERT_TRUE(dbf.open(u"t.dbf")) << dbf.lastError();
    std::vector<int32_t> types;
    for (const auto& c : dbf.columns())
        types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<int32_t>{0, 1, 4, 0, 0, 0}));
    EXPECT_EQ(dbf.columns()[2].width, 10);
    EXPECT_EQ(dbf.columns()[2].decimals, 3);

    EXPECT_TRUE(dbf.next());
    EXPECT_FALSE(dbf.recordLeftOut());
    EXPECT_EQ(dbf.values()[0], u"two lines");
    EXPECT_EQ(std::stoi(zarn::toNarrow(dbf.values()[1])), 42);
    EXPECT_EQ(dbf.values()[3], u"19991231");
    EXPECT_EQ(dbf.values()[4], u"T");

    EXPECT_TRUE(dbf.next());
    EXPECT_TRUE(dbf.recordLeftOut());
    EXPECT_EQ(dbf.values(), std::vector<std::u16string>(6));
    ASSERT_EQ(dbf.recordNotes().size(), 1u);

    EXPECT_FALSE(dbf.next());
    EXPECT_FALSE(dbf.recordLeftOut());
    EXPECT_EQ(dbf.values()[0], u"a b c");
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(dbf.values()[i], u"") << i;  // null number, real, date, logical
    EXPECT_FALSE(dbf.next());

    // Empty table.
    dbf.files().useMemory({{"e.dbf", makeDbf(fields, {})}});
    ASSERT_TRUE(dbf.open(u"e.dbf"));
    EXPECT_EQ(dbf.count(), 0);
    EXPECT_FALSE(dbf.next());
    EXPECT_EQ(dbf.values(), std::vector<std::u16string>(6));
}

TEST(DbfValues, CodePageChoiceAndFieldNames)
{
    // 0xC6: "Ж" in CP1251, "Æ" in CP1252, "╞" in CP866; 0xE9: "й", "é", "щ".
    const std::vector<Field> fields = {{"\xc6\xc6", 'C', 4}};
    const std::string d = makeDbf(fields, {{"\xc6\xe9"}}, 201);
    const struct {
        const char* cpg;  // null: no .cpg
        const char* codePage;
        const char16_t* name;
        const char16_t* value;
        size_t notes;
    } cases[] = {
        {nullptr, "CP1251", u"ЖЖ", u"Жй", 0},          // language-driver byte 201
        {"CP1252", "CP1252", u"ÆÆ", u"Æé", 0},
        {" utf-8\r\n", "UTF-8", u"??", u"??", 0},
        {"1251", "CP1251", u"ЖЖ", u"Жй", 0},
        {"CP866", "CP866", u"╞╞", u"╞щ", 0},
        {"no such page", "UTF-8", u"??", u"??", 1},   // noted, read as UTF-8
        {"", "UTF-8", u"??", u"??", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.codePage);
        std::map<std::string, std::string> files{{"t.dbf", d}};
        if (k.cpg)
            files["t.cpg"] = k.cpg;
        DbfParser dbf;
        dbf.files().useMemory(files);
        ASSERT_TRUE(dbf.open(u"t.dbf"));
        EXPECT_EQ(dbf.codePage(), k.codePage);
        EXPECT_EQ(dbf.columns()[0].nameText(), k.name);
        dbf.next();
        EXPECT_EQ(dbf.values()[0], k.value);
        EXPECT_EQ(dbf.fileNotes().size(), k.notes);
    }
}

TEST(DbfValues, FindColumnByWholeNameThenTenCharacters)
{
    const std::vector<Field> fields = {{"ROADNAME_L", 'C', 4}, {"Kind", 'C', 4}, {"kind", 'C', 4}};
    DbfParser dbf;
    dbf.files().useMemory({{"t.dbf", makeDbf(fields, {})}});
    ASSERT_TRUE(dbf.open(u"t.dbf"));
    const struct {
        const char16_t* name;
        int32_t column;
    } cases[] = {
        {u"ROADNAME_L", 0}, {u"roadname_l", 0}, {u"ROADNAME_LONGER", 0}, {u"roadname_longer_still", 0},
        {u"ROADNAME", -1},  {u"ROADNAME_", -1}, {u"KIND", 1},            {u"kind", 1},
        {u"", -1},          {u"Kin", -1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(dbf.findColumn(k.name), k.column) << zarn::toNarrow(k.name);
}

TEST(CodePage, Utf8DecodingOfBrokenSequences)
{
    const struct {
        const char* bytes;
        const char16_t* text;
    } cases[] = {
        {"plain", u"plain"},
        {"\xc3\xa9t\xc3\xa9", u"été"},
        {"\xe2\x82\xac", u"€"},
        {"\xf0\x9f\x98\x80!", u"?!"},      // four bytes: one "?"
        {"\x80" "a", u"?a"},               // cannot begin a sequence
        {"\xfe\xff", u"??"},
        {"\xc3" "a", u"?a"},               // broken: decoding goes on at "a"
        {"\xe2\x82" "b", u"?b"},
        {"\xe2\x82", u"?"},                // cut by the end of the value
        {"ab\0cd", u"ab"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(meatparser::decodeUtf8(k.bytes), k.text) << k.bytes;
    EXPECT_EQ(meatparser::codePageOfCpg("ISO 88591"), "ISO-8859-1");
    EXPECT_EQ(meatparser::codePageOfCpg("88592"), "ISO-8859-2");
    EXPECT_EQ(meatparser::codePageOfCpg("windows-1250"), "CP1250");
    EXPECT_EQ(meatparser::codePageOfCpg("CP99999"), "");
    EXPECT_EQ(meatparser::codePageOfLanguageDriver(87), "CP1252");
    EXPECT_EQ(meatparser::codePageOfLanguageDriver(123), "CP932");
    EXPECT_EQ(meatparser::codePageOfLanguageDriver(0), "");

    // A double-byte code page, and a byte it leaves undefined.
    meatparser::TextDecoder sjis("CP932");
    EXPECT_EQ(sjis.codePage(), "CP932");
    EXPECT_EQ(sjis.decode("\x93\x8c\x8b\x9e" "a"), u"東京a");
    EXPECT_EQ(sjis.decode("a\xa0" "b").size(), 3u);
}
