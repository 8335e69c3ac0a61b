// Every fixture made by ogr2ogr, read by the shapefile and dBase parsers in
// lockstep, against ogr2ogr's own reading of it: every record's values, and
// every part's vertices within 1 millisecond of arc of the reference after
// the default recipe "[Format( 3 )]" (decimal degrees).
#include <gtest/gtest.h>

#include "ShpReference.h"
#include "meatparser/DbfParser.h"
#include "meatparser/ShpParser.h"
#include "styles/ImportStyle.h"
#include "zarn/text.h"

using namespace shp_test;

namespace {

// A value as ogr2ogr's CSV writes it, as this system reads it: dates keep
// their stored form (YYYYMMDD), reals are compared as numbers, and a null
// logical ("?", which ogr2ogr passes through as text) is empty.
void expectSameValue(const meatparser::ParserColumn& column, const std::string& ours,
                     const std::string& reference)
{
    // The reference text is copied so it can be normalised step by step before the comparison.
    std::string expected = reference;
    // A 10-character reference with slashes at positions 4 and 7 is read as a date. For example,
    // "1999/12/31" becomes "19991231", the stored form the parser returns.
    if (expected.size() == 10 && expected[4] == '/' && expected[7] == '/')
        expected = expected.substr(0, 4) + expected.substr(5, 2) + expected.substr(8, 2);
    // Width 1 is taken to mean a logical column here, so a reference "?" in such a column becomes
    // empty, matching the parser's null logical.
    if (column.width == 1 && expected == "?")
        expected.clear();
    // Every CR and every LF in the reference becomes a space, each one on its own, so a quoted
    // multi-line CSV field compares against a single-line value.
    for (char& c : expected)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Reals are compared as numbers within 1e-9, so "1.500" and "1.5" match. This happens only
    // when both sides are non-empty; otherwise the exact string comparison below decides.
    if (column.type == meatparser::ColumnReal && !expected.empty() && !ours.empty()) {
        EXPECT_NEAR(std::stod(ours), std::stod(expected), 1e-9) << ours << " vs " << reference;
        return;
    }
    EXPECT_EQ(ours, expected);
}

// One fixture: its base name, the expected kind code (1 icon, 2 line, 4 area, as mapped below),
// and the expected shape type number.
struct ShapeCase {
    const char* name;
    uint32_t kind;
    int32_t shapeType;
};

}  // namespace

TEST(ShpReference, EveryFixtureReadsAsOgr2ogrReadsIt)
{
    // Z, M and ZM variants share the kind of their plain family. Note that linezm is expected to
    // report shape type 13, the same as linez.
    const ShapeCase cases[] = {
        {"multipoint", 1, 8},  {"line", 2, 3},      {"multiline", 2, 3}, {"polygon", 4, 5},
        {"pointz", 1, 11},     {"pointm", 1, 21},   {"multipointz", 1, 18}, {"linez", 2, 13},
        {"linem", 2, 23},      {"linezm", 2, 13},   {"polygonz", 4, 15}, {"polygonm", 4, 25},
        {"places", 1, 1},      {"deleted", 1, 1},
    };
    for (const ShapeCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Row 0 of the reference is the header. Column 0 of every row is the geometry as WKT, and
        // the attribute values follow it.
        std::vector<Row> reference = readCsv(testing_support::readAll(fixture(std::string(k.name) + ".csv")));
        // At least the header and one record are needed, because the loop below reads before
        // checking.
        ASSERT_GE(reference.size(), 2u);
        meatparser_private::ShpParser shp;
        meatparser_private::DbfParser dbf;
        ASSERT_TRUE(shp.open(zarn::toWide(fixture(std::string(k.name) + ".shp")))) << shp.lastError();
        ASSERT_TRUE(dbf.open(zarn::toWide(fixture(std::string(k.name) + ".dbf")))) << dbf.lastError();
        EXPECT_EQ(shp.shapeType(), k.shapeType);
        EXPECT_EQ(shp.property(meatparser::PropertyKinds),
                  k.kind == 1 ? "icon" : k.kind == 2 ? "line" : "area");
        ASSERT_NE(shp.style(), nullptr);
        EXPECT_EQ(uint32_t(shp.style()->meaning()), k.kind);
        // Equal counts are what allow the two parsers to be stepped together.
        EXPECT_EQ(shp.count(), dbf.count());
        // The reference has one extra column, the geometry, in front of the attribute columns.
        ASSERT_EQ(dbf.columns().size() + 1, reference[0].size());
        for (size_t c = 0; c < dbf.columns().size(); ++c)
            EXPECT_EQ(zarn::toNarrow(dbf.columns()[c].nameText()), reference[0][c + 1]);

        // This indexes the reference rows and starts past the header. It only advances for records
        // that are not deleted.
        size_t row = 1;
        bool more = true;
        // Each next() loads a record and returns whether another follows, so the last record is
        // read on the call that returns false. Both parsers must give the same flag on every step.
        while (more) {
            more = shp.next();
            EXPECT_EQ(dbf.next(), more);
            EXPECT_TRUE(shp.recordNotes().empty());
            // The shape record is still consumed, which keeps the .shp and .dbf aligned, but no
            // reference row is used up.
            if (dbf.recordLeftOut())
                continue;  // ogr2ogr leaves deleted records out as well
            ASSERT_LT(row, reference.size());
            const Row& expected = reference[row++];
            auto parts = wktParts(expected[0]);
            ASSERT_EQ(shp.parts().size(), parts.size()) << expected[0];
            for (size_t p = 0; p < parts.size(); ++p) {
                ASSERT_EQ(shp.parts()[p].size(), parts[p].size()) << expected[0];
                for (size_t v = 0; v < parts[p].size(); ++v) {
                    // Parser points are in milliseconds of arc, that is degrees × 3,600,000; for
                    // example, 1.5° gives 5,400,000. A tolerance of 1.0 allows one millisecond of
                    // arc.
                    EXPECT_NEAR(shp.parts()[p][v].x, parts[p][v].x * 3600000.0, 1.0) << expected[0];
                    EXPECT_NEAR(shp.parts()[p][v].y, parts[p][v].y * 3600000.0, 1.0) << expected[0];
                }
            }
            ASSERT_EQ(dbf.values().size() + 1, expected.size());
            for (size_t c = 0; c < dbf.values().size(); ++c)
                expectSameValue(dbf.columns()[c], zarn::toNarrow(dbf.values()[c]), expected[c + 1]);
        }
        // Every reference row must have been matched, so no extra rows remain.
        EXPECT_EQ(row, reference.size());
    }
}

TEST(DbfReference, EveryEncodingReadsAsOgr2ogrReadsIt)
{
    const struct {
        const char* name;
        const char* codePage;
    } cases[] = {
        {"enc_default", "CP1252"},  // language-driver byte 87, no .cpg
        {"enc_utf8", "UTF-8"},
        {"enc_cp1252", "CP1252"},
        {"enc_cp1251", "CP1251"},
        {"enc_cp866", "CP866"},
        {"enc_iso8859_2", "ISO-8859-2"},
        {"enc_ldid201", "CP1251"},  // language-driver byte 201, no .cpg
    };
    // There is no .shp here; only the table is read, so the reference has no geometry column and
    // columns line up one to one.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Row> reference = readCsv(testing_support::readAll(fixture(std::string(k.name) + ".csv")));
        meatparser_private::DbfParser dbf;
        ASSERT_TRUE(dbf.open(zarn::toWide(fixture(std::string(k.name) + ".dbf")))) << dbf.lastError();
        // The expected page comes from the .cpg if present, otherwise from the language-driver
        // byte, as the two commented cases show.
        EXPECT_EQ(dbf.codePage(), k.codePage);
        EXPECT_TRUE(dbf.fileNotes().empty());
        ASSERT_EQ(dbf.columns().size(), reference[0].size());
        for (size_t c = 0; c < dbf.columns().size(); ++c)
            EXPECT_EQ(zarn::toNarrow(dbf.columns()[c].nameText()), reference[0][c]);
        ASSERT_EQ(size_t(dbf.count()), reference.size() - 1);
        for (size_t r = 1; r < reference.size(); ++r) {
            // The return value is ignored because the count was already checked against the
            // reference rows.
            dbf.next();
            ASSERT_EQ(dbf.values().size(), reference[r].size());
            for (size_t c = 0; c < dbf.values().size(); ++c)
                expectSameValue(dbf.columns()[c], zarn::toNarrow(dbf.values()[c]), reference[r][c]);
        }
    }
}
