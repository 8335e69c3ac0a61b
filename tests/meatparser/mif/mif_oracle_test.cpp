// MIF/MID files written by ogr2ogr in several coordinate systems, read as
// ogr2ogr itself reads them: the reference dumps (fixtures/*.csv, made by
// fixtures/make_fixtures.sh) hold every record's geometry in WGS 84 degrees
// and its values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "meatparser/CsvParser.h"
#include "meatparser/MidParser.h"
#include "meatparser/MifParser.h"
#include "styles/ImportStyle.h"
#include "zarn/text.h"

namespace {

std::u16string fixture(const std::string& name)
{
    // Absolute paths under TOBRIN_FIXTURES, converted to UTF-16 for open.
    return zarn::toWide(std::string(TOBRIN_FIXTURES) + "/" + name);
}

// Every number of a WKT text, in order.
std::vector<double> wktNumbers(const std::string& wkt)
{
    std::vector<double> numbers;
    const char* p = wkt.c_str();
    while (*p) {
        // A number starts at a digit, '-' or '.' and is read by strtod. Letters, parentheses,
        // commas and spaces are skipped, so "POINT (1 2)" gives 1 and 2.
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            char* end = nullptr;
            numbers.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return numbers;
}

// One reference dump: column names, and rows of text whose first value is the WKT geometry,
// followed by one value per MIF column.
struct Reference {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;  // WKT first
};

Reference readReference(const std::string& name)
{
    Reference ref;
    meatparser_private::CsvParser csv(u',', true);
    EXPECT_TRUE(csv.open(fixture(name + ".csv"))) << csv.lastError();
    for (const auto& c : csv.columns())
        ref.columns.push_back(zarn::toNarrow(c.nameText()));
    // Same pattern as the parsers: next reports whether another row follows, so the last row is
    // still stored, and a count of 0 reads nothing.
    bool more = csv.count() > 0;
    while (more) {
        more = csv.next();
        std::vector<std::string> row;
        for (const auto& v : csv.values())
            row.push_back(zarn::toNarrow(v));
        ref.rows.push_back(row);
    }
    return ref;
}

bool numericColumn(int32_t type)
{
    // Every type except text and date is compared as a number, so "3" and "3.00" match.
    return type != meatparser::ColumnText && type != meatparser::ColumnDate;
}

// Opens the pair as the MapInfo connection does.
bool openPair(const std::string& name, meatparser_private::MifParser& mif, meatparser_private::MidParser& mid)
{
    if (!mif.open(fixture(name + ".mif")))
        return false;
    // The MID reader needs the MIF header's delimiter, charset and column count before it opens. A
    // failed open of either file returns false.
    mid.setProperty(meatparser::PropertyDelimiter, zarn::toNarrow(mif.properties().at(u"DELIMITER")));
    mid.setProperty(meatparser::PropertyCharset, zarn::toNarrow(mif.properties().at(u"CHARSET")));
    mid.setProperty(meatparser::PropertyColumnCount, std::to_string(mif.columns().size()));
    return mid.open(fixture(name + ".mid"));
}

class MifOracle : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MifOracle, PositionsAndValuesEqualTheReference)
{
    const std::string name = GetParam();
    // One millisecond of arc, and the tolerance of the conversion steps (below
    // a millimetre for the projections, 0.1 m for a datum shift), in
    // milliseconds of arc of latitude and of longitude at the record's place.
    const double metresPerMsec = 0.0309;
    Reference ref = readReference(name);
    meatparser_private::MifParser mif;
    meatparser_private::MidParser mid;
    ASSERT_TRUE(openPair(name, mif, mid)) << mif.lastError() << mid.lastError();
    ASSERT_EQ(mif.count(), int32_t(ref.rows.size()));
    ASSERT_EQ(mid.count(), mif.count());
    // The reference holds one more column than the MIF: its WKT.
    ASSERT_EQ(mif.columns().size() + 1, ref.columns.size());
    double worst = 0;
    for (size_t r = 0; r < ref.rows.size(); ++r) {
        bool more = mif.next();
        EXPECT_EQ(mid.next(), more);
        const auto& row = ref.rows[r];
        std::vector<double> expected = wktNumbers(row[0]);
        std::vector<double> got;
        for (const auto& part : mif.parts())
            for (const auto& p : part) {
                got.push_back(p.x / 3600000.0);
                got.push_back(p.y / 3600000.0);
            }
        ASSERT_EQ(got.size(), expected.size()) << name << " record " << r;
        for (size_t i = 0; i < got.size(); ++i) {
            double error = std::fabs(got[i] - expected[i]) * 3600000.0;
            // Even indices are longitudes, scaled by the cosine of the latitude that follows.
            // Worked: tolerance = 1 + 0.1 / (0.0309 × scale), about 4.2 ms for a latitude and
            // about 7.5 ms for a longitude at 60° (cos 0.5).
            double scale = i % 2 == 0 ? std::cos(expected[i + 1] * M_PI / 180) : 1.0;
            double tolerance = 1.0 + 0.1 / (metresPerMsec * scale);
            worst = std::max(worst, error);
            EXPECT_LE(error, tolerance) << name << " record " << r << " number " << i;
        }
        ASSERT_EQ(mid.values().size(), mif.columns().size());
        for (size_t c = 0; c < mif.columns().size(); ++c) {
            std::string value = zarn::toNarrow(mid.values()[c]);
            if (numericColumn(mif.columns()[c].type))
                EXPECT_DOUBLE_EQ(std::strtod(value.c_str(), nullptr), std::strtod(row[c + 1].c_str(), nullptr))
                    << name << " record " << r << " column " << c;
            else
                EXPECT_EQ(value, row[c + 1]) << name << " record " << r << " column " << c;
        }
    }
    // The largest error seen is written as a test property into the result output.
    RecordProperty("worst_msec", std::to_string(worst));
}

// Each value names a fixture pair and its reference dump.
INSTANTIATE_TEST_SUITE_P(Ogr2ogr, MifOracle,
                         ::testing::Values("wgs84", "ed50", "osgb", "irish", "nztm", "utm31", "feet", "towgs3",
                                           "latin1", "onecolumn", "text"));

// Systems refused in the CoordSys table fail here as a whole header, with that same text.
TEST(MifOracleRefused, SevenParametersAndLambert)
{
    for (const char* name : {"towgs7", "lambert"}) {
        meatparser_private::MifParser mif;
        EXPECT_FALSE(mif.open(fixture(std::string(name) + ".mif"))) << name;
        EXPECT_EQ(mif.lastError(), "Can't parse file header.") << name;
    }
}

TEST(MifOracleText, TheLabelAndItsFont)
{
    meatparser_private::MifParser mif;
    meatparser_private::MidParser mid;
    ASSERT_TRUE(openPair("text", mif, mid));
    mif.next();
    // The text fixture's label and its font come out as the same style meaning and properties as
    // in the unit test.
    EXPECT_EQ(mif.recordStyle().meaning(), 16);
    EXPECT_EQ(mif.recordStyle().getProperty(1, 32), u"Quay label");
    EXPECT_EQ(mif.recordStyle().getProperty(0, 30), u"Arial|FF0000");
}
