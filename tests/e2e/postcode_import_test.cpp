// Imports placed by postcode: TobrinConsole with the IDC file of postcode
// sheets written by the sheet builder, in their folder and archive forms.
// The expected positions come from the builder's input: the packed relation
// keeps a position to 64 map units, the area sheet's entity file to its
// 32-unit grid, and the import's own entity file keeps both exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "e2e_support.h"
#include "magma/reader/MefReader6.h"
#include "pcdsheet/PostcodeSheetBuilder.h"

namespace {

using namespace e2e;

// Divides rounding toward negative infinity, whereas C++ `/` truncates toward zero. For example,
// floorDiv(-5, 64) gives -((5 + 63) / 64) = -1, where -5 / 64 gives 0. An exact multiple stays
// exact: floorDiv(-64, 64) = -(127 / 64) = -1.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Converts degrees to thousandths of an arc second (3,600,000 per degree), rounding to the nearest
// whole unit. For example, -2.1 degrees gives -7,560,000.
int64_t units(double degrees)
{
    return std::llround(degrees * 3600000.0);
}

// Rounds each coordinate to the nearest multiple of 64 units as floor((u + 32) / 64) * 64, with
// ties going upward even for negatives. For example, u = 95 gives 64, u = 96 gives 128, and u =
// -96 gives floorDiv(-64, 64) * 64 = -64.
magma::TmPoint<int32_t> onPackedGrid(double lon, double lat)
{
    return {int32_t(64 * floorDiv(units(lon) + 32, 64)), int32_t(64 * floorDiv(units(lat) + 32, 64))};
}

// The same rounding as onPackedGrid, but to multiples of 32 with a half step of 16. For example, u
// = 47 gives 32 and u = 48 gives 64.
magma::TmPoint<int32_t> onAreaGrid(double lon, double lat)
{
    return {int32_t(32 * floorDiv(units(lon) + 16, 32)), int32_t(32 * floorDiv(units(lat) + 16, 32))};
}

// Builder input. The negative longitude exercises the floor rounding below zero, and ZZ9 9ZZ has
// both coordinates empty.
const char* sheetsCsv =
    "postcode,lon,lat\n"
    "AB1 2CD,-2.1,57.15\n"
    "AB3 4EF,0.5,51.5\n"
    "NEG1,-12.5,50.0\n"
    "ZZ9 9ZZ,,\n";

// Records are counted from 1 after the header. Found A is an exact match, Found B is lower case,
// Blanks is padded inside quotes, Missing is absent from the sheets, Empty has an empty postcode
// field, and No position points at the sheet row without coordinates.
const char* addressesCsv =
    "name,postcode\n"
    "Found A,AB1 2CD\n"
    "Found B,ab3 4ef\n"
    "Blanks,\"  NEG1  \"\n"
    "Missing,XX9 9XX\n"
    "Empty,\n"
    "No position,ZZ9 9ZZ\n";

// SetUp builds the sheets and the input once per test. Each test then calls import() with a recipe
// and an IDC file name, and placed() reads back what that run wrote to out/import.mef.
class PostcodeImport : public ::testing::Test {
protected:
    // ASSERT inside SetUp ends the test before import() runs, with the builder's error text.
    void SetUp() override
    {
        pcdsheet::PostcodeSheetBuilder builder;
        ASSERT_TRUE(builder.readText(zarn::toWide(sheetsCsv))) << builder.error();
        // The tests later pass folders.idc or archives.idc from this sheets folder as the second
        // program argument.
        ASSERT_TRUE(builder.build(zarn::toWide(ws.path("sheets").string()))) << builder.error();
        writeFile(ws.path("data/addresses.csv"), addressesCsv);
        ws.writePng("data/default.png");
    }

    // With an empty idc, only the config path is passed; the "no IDC file" case depends on this.
    ProgramRun import(const std::string& recipe, const std::string& idc)
    {
        Config c;
        c.source = ws.path("data/addresses.csv").string();
        c.recipe = recipe;
        c.models = {{0, "", ws.path("data/default.png").string()}};
        c.columns = {{"name", "", true, false, true, 0}, {"postcode", "pcd", false, false, false, 1}};
        writeFile(ws.path("out/tobrin_config.xml"), c.xml());
        // Each path is wrapped in single quotes so that run receives it as one argument.
        std::string args = "'" + ws.path("out/tobrin_config.xml").string() + "'";
        if (!idc.empty())
            args += " '" + ws.path("sheets/" + idc).string() + "'";
        return ws.run(args);
    }

    // The imported icons by label.
    std::map<std::u16string, magma::TmPoint<int32_t>> placed()
    {
        std::map<std::u16string, magma::TmPoint<int32_t>> out;
        magma::MefReader6 reader;
        EXPECT_TRUE(reader.open(zarn::toWide(ws.path("out/import.mef").string()))) << reader.lastError();
        // Visits every plot and, within each, every object the decoder counts after readPlot for
        // that plot.
        for (int plot : reader.plots()) {
            EXPECT_TRUE(reader.readPlot(plot)) << reader.lastError();
            for (size_t meat = 0; meat < reader.decoder().count(); ++meat) {
                magma::MpvObject<int32_t> object;
                EXPECT_TRUE(reader.loadObject(plot, uint16_t(meat), object));
                // A later object with the same label overwrites an earlier one. Comparing maps
                // therefore catches extra or wrongly placed labels, but not duplicates.
                out[object.text] = object.base.point();
            }
        }
        return out;
    }

    Workspace ws;
};

TEST_F(PostcodeImport, PackedSheetPlacesFoundPostcodesExactly)
{
    // Both IDC forms must give identical warnings and positions.
    for (const char* idc : {"folders.idc", "archives.idc"}) {
        SCOPED_TRACE(idc);
        ProgramRun run = import("Postcode,britain_ta_pcd", idc);
        EXPECT_EQ(run.code, 0) << run.out;
        // The warning lines end in "\r\n". The not-found count is 2, starting at record 4, so ZZ9
        // 9ZZ is reported as not found rather than placed.
        EXPECT_NE(run.out.find("Warning: Records whose postcode was not found left out: 2 records, the first is "
                               "record 4: Missing,XX9 9XX\r\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Warning: Records with a coordinate column missing or empty left out: 1 record, the "
                               "first is record 5"),
                  std::string::npos)
            << run.out;
        // Found B and Blanks are expected here, so this lookup matches regardless of case and
        // surrounding spaces. Missing, Empty and No position must not appear.
        std::map<std::u16string, magma::TmPoint<int32_t>> expected = {
            {u"Found A", onPackedGrid(-2.1, 57.15)},
            {u"Found B", onPackedGrid(0.5, 51.5)},
            {u"Blanks", onPackedGrid(-12.5, 50.0)}};
        EXPECT_EQ(placed(), expected);
    }
}

TEST_F(PostcodeImport, AreaSheetPlacesAtItsObjects)
{
    // The area relation holds the postcodes upper-cased: the lower-case one
    // is not found there.
    ProgramRun run = import("postcode,britain_ta_north,britain_ta_south", "archives.idc");
    EXPECT_EQ(run.code, 0) << run.out;
    // Records bound for the uninstalled southern sheet are reported as not searched, the first
    // being record 2.
    EXPECT_NE(run.out.find("Warning: Records whose postcode was not found left out (not searched: the sheet "
                           "'britain_ta_south' is not installed): 3 records, the first is record 2: Found B,ab3 4ef"),
              std::string::npos)
        << run.out;
    std::map<std::u16string, magma::TmPoint<int32_t>> expected = {{u"Found A", onAreaGrid(-2.1, 57.15)},
                                                                   {u"Blanks", onAreaGrid(-12.5, 50.0)}};
    EXPECT_EQ(placed(), expected);
}

// Every case must exit with code 1, print its reason exactly once under the one shared warning
// text, and end in "All data was banned".
TEST_F(PostcodeImport, WithoutTheLookupNothingIsPlacedAndTheReasonIsShown)
{
    struct Case {
        const char* recipe;
        const char* idc;
        const char* reason;
    } cases[] = {
        {"Postcode,britain_ta_pcd", "", "no IDC file of the installed sheets was given"},
        {"Postcode,britain_ta_center", "folders.idc", "the sheet 'britain_ta_center' is not installed"},
        {"Postcode,unknown_sheet_id", "folders.idc", "the sheet id 'unknown_sheet_id' is not known"},
        {"Postcode", "folders.idc", "the coordinate recipe names no postcode sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        ProgramRun run = import(c.recipe, c.idc);
        EXPECT_EQ(run.code, 1) << run.out;
        std::string warning = "Warning: Records left out because placement by postcode is not possible: ";
        size_t at = run.out.find(warning + c.reason);
        EXPECT_NE(at, std::string::npos) << run.out;
        // Searching again from just after the first match proves the warning was not printed
        // twice.
        EXPECT_EQ(run.out.find(warning, at + 1), std::string::npos) << "one warning only";
        EXPECT_NE(run.out.find("All data was banned"), std::string::npos) << run.out;
    }
}

}  // namespace
