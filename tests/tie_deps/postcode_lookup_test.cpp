// The two postcode lookups on sheets written by the sheet builder, in their
// folder and archive forms, through the core's database and atlas composer
// as an import sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PostcodeSheets.h"
#include "import/AtlasComposer.h"
#include "import/SheetRegistry.h"
#include "magma/search/Mpv2LatLon.h"
#include "tie/base.h"
#include "tie/engine/relation.h"
#include "tie_deps/PackedPosition.h"
#include "tie_deps/Pcd2LatLon.h"
#include "tie_deps/Pcd2Mpv.h"
#include "tobrin/TobrinCore.h"

namespace {

using magma::TmPoint;
using postcode_test::packed;
using testing_support::TempDir;

// The point that stands for no position; every failed lookup below is compared with it.
const TmPoint<int32_t> none = TmPoint<int32_t>::none();

// The cases show x as (xr - 194000) * 64 and y as (yr + 3094500) * 64. So PACK2 and PACK3 both
// zero give (-12416000, 198048000).
TEST(PackedPosition, DecodesBothColumns)
{
    struct Case {
        int64_t pack2, pack3;
        TmPoint<int32_t> at;
    } cases[] = {
        {0, 0, {-12416000, 198048000}},
        // PACK2 negative: xr = -16 * 16 + 0
        {-16, 0, {(-256 - 194000) * 64, 3094500 * 64}},
        // bits 4-7 and 0-3 of PACK3 are the low bits of xr and yr
        {1, 0x0000A5, {(16 + 10 - 194000) * 64, (5 + 3094500) * 64}},
        // bit 23 of PACK3 set: the y row is negative
        {0, 0x800000, {-194000 * 64, (-32768 * 16 + 3094500) * 64}},
        {0, 0xFFFF00, {-194000 * 64, (-16 + 3094500) * 64}},
        // PACK2 is taken as 16 bits, sign-extended
        {0xFFFF, 0, {(-16 - 194000) * 64, 3094500 * 64}},
        // the marker of a postcode without a position
        {18343, (20560 << 8) | (14 << 4) | 7, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tie_deps::decodePack(c.pack2, c.pack3), c.at) << c.pack2 << " " << c.pack3;
}

const std::string packedCsv =
    "postcode,lon,lat\n"
    "AB1 2CD,-2.1,57.15\n"
    "ab3 4ef,0.5,51.5\n"      // lower case; south of 55.01 degrees: PACK3 bit 23 set
    "ZZ9 9ZZ,,\n"             // no position: the marker
    "NEG1,-12.5,50.0\n"       // PACK2 negative
    "AB1 2CD,1.0,52.0\n";     // a repeat: the first row counts

TEST(Pcd2LatLon, FindsPackedPositionsInFoldersAndArchives)
{
    TempDir dir;
    // Both NAME widths are built without an area sheet. Each is then read through the folder and
    // archive layouts and through both lookups, eight combinations in all.
    for (bool wide : {false, true}) {
        pcdsheet::BuildOptions options;
        options.areaSheet = false;
        options.wideNames = wide;
        // buildSheets returns the output folder; the layout file names are appended to it.
        std::u16string out = postcode_test::buildSheets(dir, wide ? "wide" : "narrow", packedCsv, options);
        for (const char16_t* idc : {u"folders.idc", u"archives.idc"})
          for (bool query : {false, true}) {
            SCOPED_TRACE(zarn::toNarrow(idc) + (wide ? " wide NAME" : " narrow NAME") +
                         (query ? " through the index" : " read once"));
            tobrin::TobrinCore core(out + idc);
            std::unique_ptr<tie_deps::NameLookup> names;
            if (query)
                names = std::make_unique<tie_deps::QueryNameLookup>(core.database());
            else
                names = std::make_unique<tie_deps::TableNameLookup>(core.database());
            // Pcd2LatLon takes ownership of the name lookup and reads the sheet's db_postcode
            // relation.
            tie_deps::Pcd2LatLon lookup(std::move(names), "britain_ta_pcd");
            ASSERT_TRUE(lookup.ready()) << lookup.problem();
            EXPECT_EQ(lookup.relation(), "britain_ta_pcd/db_postcode");
            // The builder's NAME index is installed with the relation.
            tie_engine::relation* relation = core.database().findRelation(lookup.relation());
            ASSERT_NE(relation, nullptr);
            EXPECT_TRUE(relation->hasIndex("britain_ta_pcd/db_postcode_NAME"));
            EXPECT_EQ(lookup.position("AB1 2CD"), packed(-2.1, 57.15));
            // Case and blanks do not matter: "ab12cd" and " a b 1 2 c d " find the first AB1 2CD
            // row, not the later repeat at 1.0, 52.0.
            EXPECT_EQ(lookup.position("ab12cd"), packed(-2.1, 57.15));
            EXPECT_EQ(lookup.position(" a b 1 2 c d "), packed(-2.1, 57.15));
            EXPECT_EQ(lookup.position("AB3 4EF"), packed(0.5, 51.5));
            EXPECT_EQ(lookup.position("NEG1"), packed(-12.5, 50.0));
            // A postcode without a position, one never written and the empty string all give none.
            EXPECT_EQ(lookup.position("ZZ9 9ZZ"), none);
            EXPECT_EQ(lookup.position("XX1 1XX"), none);
            EXPECT_EQ(lookup.position(""), none);
        }
    }
}

TEST(Pcd2LatLon, SaysWhyItCannotRead)
{
    TempDir dir;
    pcdsheet::BuildOptions options;
    options.packedSheet = false;  // only an area sheet is installed
    std::u16string out = postcode_test::buildSheets(dir, "areas", "postcode,lon,lat\nA1,0,52\n", options);
    tobrin::TobrinCore core(out + u"folders.idc");
    // Built from the database alone, the lookup is not ready. Its problem names the missing
    // relation, and every position is none.
    tie_deps::Pcd2LatLon lookup(core.database(), "britain_ta_pcd");
    EXPECT_FALSE(lookup.ready());
    EXPECT_NE(lookup.problem().find("britain_ta_pcd/db_postcode"), std::string::npos) << lookup.problem();
    EXPECT_EQ(lookup.position("A1"), none);
}

// Two area sheets: "AA1 1AA" is in both (the first answers), "BB2 2BB" only
// in the second, "TWO 1" has two objects, "NOPOS 1" none.
const std::string northCsv =
    "postcode,lon,lat\n"
    "AA1 1AA,-1.5,53.5\n"
    "TWO 1,-1.0,53.0\n"
    "TWO 1,-1.2,53.4\n"
    "NOPOS 1,,\n";
const std::string southCsv =
    "postcode,lon,lat\n"
    "BB2 2BB,-0.5,51.5\n"
    "AA1 1AA,0.0,51.0\n";

// Converts degrees to grid integers with the test helper, x from longitude and y from latitude,
// for comparing with positions from the composer.
TmPoint<int32_t> gridPoint(double lon, double lat)
{
    return {int32_t(postcode_test::onGrid(lon)), int32_t(postcode_test::onGrid(lat))};
}

TEST(Pcd2Mpv, ResolvesAreasThroughTheLinkTables)
{
    TempDir dir;
    pcdsheet::BuildOptions north, south;
    north.packedSheet = south.packedSheet = false;
    north.areaId = "britain_ta_north";
    south.areaId = "britain_ta_south";
    // Both sheets are built into the same output folder under the same name, so only the first
    // call's path is kept.
    std::u16string out = postcode_test::buildSheets(dir, "sheets", northCsv, north);
    postcode_test::buildSheets(dir, "sheets", southCsv, south);
    const std::vector<std::string> sheets = {"britain_ta_north", "britain_ta_south"};
    // The two objects of TWO 1 are expected to place at the mean of their grid coordinates. Each
    // axis is summed, then halved with integer division.
    const TmPoint<int32_t> two = {
        int32_t((postcode_test::onGrid(-1.0) + postcode_test::onGrid(-1.2)) / 2),
        int32_t((postcode_test::onGrid(53.0) + postcode_test::onGrid(53.4)) / 2)};

    for (const char16_t* idc : {u"folders.idc", u"archives.idc"})
      for (bool query : {false, true}) {
        SCOPED_TRACE(zarn::toNarrow(idc) + (query ? " through the index" : " read once"));
        tobrin::TobrinCore core(out + idc);
        tie::base& db = core.database();
        // The factory decides whether Pcd2Mpv finds names by query or by table.
        tie_deps::Pcd2Mpv lookup(core.composer(), [&db, query]() -> std::unique_ptr<tie_deps::NameLookup> {
            if (query)
                return std::make_unique<tie_deps::QueryNameLookup>(db);
            return std::make_unique<tie_deps::TableNameLookup>(db);
        });
        magma::Mpv2LatLon place(core.composer());
        for (const std::string& sheet : sheets)
            EXPECT_EQ(lookup.problemOf(sheet), "");
        // Sheet ids come from the registry, so each reference can be checked against the sheet it
        // came from.
        uint16_t north = import::SheetRegistry::instance().idOf("britain_ta_north");
        uint16_t south = import::SheetRegistry::instance().idOf("britain_ta_south");

        // AA11AA is in both sheets, but only the north one answers because it comes first in
        // sheets.
        std::vector<magma::MpvReference> found = lookup.objects(u"AA11AA", sheets);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].sheet, north);
        EXPECT_EQ(found[0].category, 33);
        EXPECT_EQ(place.position(found), gridPoint(-1.5, 53.5));

        found = lookup.objects(u"BB22BB", sheets);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].sheet, south);
        EXPECT_EQ(place.position(found), gridPoint(-0.5, 51.5));

        found = lookup.objects(u"TWO1", sheets);
        EXPECT_EQ(found.size(), 2u);
        EXPECT_EQ(place.position(found), two);

        // NOPOS 1 has no position and so no object; CC3 3CC and the empty name match nothing.
        EXPECT_TRUE(lookup.objects(u"NOPOS1", sheets).empty());
        EXPECT_TRUE(lookup.objects(u"CC3 3CC", sheets).empty());
        EXPECT_TRUE(lookup.objects(u"", sheets).empty());
        // The area relation holds the postcode without blanks, as given.
        EXPECT_TRUE(lookup.objects(u"AA1 1AA", sheets).empty());
        // A position of no references is none.
        EXPECT_EQ(place.position({}), none);
    }
}

TEST(Pcd2Mpv, AreaMeanCountsTheClosingVertexOnce)
{
    TempDir dir;
    pcdsheet::BuildOptions options;
    options.packedSheet = false;
    // A quadrilateral given closed, a triangle given open.
    std::u16string out = postcode_test::buildSheets(
        dir, "areas",
        "postcode,lon,lat,area\n"
        "SQ1,,,-1.0 53.0;-0.9 53.0;-0.8 53.3;-1.0 53.1;-1.0 53.0\n"
        "TRI1,,,0.1 52.0;0.3 52.0;0.2 52.25\n"
        "EMPTY1,,,\n",
        options);
    tobrin::TobrinCore core(out + u"archives.idc");
    tie_deps::Pcd2Mpv lookup(core.database(), core.composer());
    magma::Mpv2LatLon place(core.composer());
    const std::vector<std::string> sheets = {"britain_ta_north"};
    // Averages the grid values with an int64 sum and a division that truncates toward zero. SQ1's
    // closing vertex is left out, so its mean is over four points, not five.
    auto mean = [](std::vector<double> values) {
        int64_t sum = 0;
        for (double v : values)
            sum += postcode_test::onGrid(v);
        return int32_t(sum / int64_t(values.size()));
    };
    EXPECT_EQ(place.position(lookup.objects(u"SQ1", sheets)),
              (TmPoint<int32_t>{mean({-1.0, -0.9, -0.8, -1.0}), mean({53.0, 53.0, 53.3, 53.1})}));
    EXPECT_EQ(place.position(lookup.objects(u"TRI1", sheets)),
              (TmPoint<int32_t>{mean({0.1, 0.3, 0.2}), mean({52.0, 52.0, 52.25})}));
    // A postcode with no area gives none.
    EXPECT_EQ(place.position(lookup.objects(u"EMPTY1", sheets)), none);
}

TEST(Pcd2Mpv, SaysWhichSheetCannotAnswer)
{
    TempDir dir;
    pcdsheet::BuildOptions options;
    options.packedSheet = false;
    std::u16string out = postcode_test::buildSheets(dir, "s", northCsv, options);
    tobrin::TobrinCore core(out + u"folders.idc");
    tie_deps::Pcd2Mpv lookup(core.database(), core.composer());
    // An unknown sheet id, a known sheet that is not installed, and the installed sheet give the
    // three outcomes.
    EXPECT_NE(lookup.problemOf("nowhere_sheet").find("not known"), std::string::npos);
    EXPECT_NE(lookup.problemOf("britain_ta_south").find("not installed"), std::string::npos);
    EXPECT_EQ(lookup.problemOf("britain_ta_north"), "");
}

}  // namespace

namespace {

// Cuts the file to the fraction keep of its size, rounding down: 1000 bytes with 0.5 leave 500.
void truncateFile(const std::u16string& path, double keep)
{
    std::string narrow = zarn::toNarrow(path);
    auto size = std::filesystem::file_size(narrow);
    std::filesystem::resize_file(narrow, uintmax_t(double(size) * keep));
}

TEST(PostcodeSheets, DamagedFilesGiveNoPositionAndAReason)
{
    TempDir dir;
    pcdsheet::BuildOptions options;
    // Only the folder layout is built, so the files can be truncated in place.
    options.archives = false;
    std::u16string out = postcode_test::buildSheets(dir, "s", packedCsv, options);
    std::u16string packedFolder = out + u"folders/britain_ta_pcd/";
    std::u16string areaFolder = out + u"folders/britain_ta_north/";
    // The damage from each block stays for the next ones. Later cores also read the truncated
    // entity file, and the second file of the loop is cut while the first is still damaged.
    const std::vector<std::string> sheets = {"britain_ta_north"};
    {
        // A truncated entity file: the area is found, its objects are not.
        truncateFile(areaFolder + u"33.mef", 0.6);
        tobrin::TobrinCore core(out + u"folders.idc");
        tie_deps::Pcd2Mpv lookup(core.database(), core.composer());
        magma::Mpv2LatLon place(core.composer());
        // The sheet still reports no problem, so the damage shows only when its objects are read.
        EXPECT_EQ(lookup.problemOf("britain_ta_north"), "");
        EXPECT_EQ(place.position(lookup.objects(u"AB12CD", sheets)), none);
    }
    {
        // A damaged link table: the sheet cannot answer, and says why.
        truncateFile(areaFolder + u"tie_2_d2m.tth", 0.5);
        tobrin::TobrinCore core(out + u"folders.idc");
        tie_deps::Pcd2Mpv lookup(core.database(), core.composer());
        EXPECT_NE(lookup.problemOf("britain_ta_north").find("tie_2_d2m.tth"), std::string::npos);
        EXPECT_TRUE(lookup.objects(u"AB12CD", sheets).empty());
    }
    for (const char16_t* file : {u"db_postcode_NAME.thf", u"db_postcode.ttr"}) {
        // A damaged relation or index: the packed lookup cannot be prepared.
        SCOPED_TRACE(zarn::toNarrow(file));
        truncateFile(packedFolder + file, 0.5);
        tobrin::TobrinCore core(out + u"folders.idc");
        tie_deps::Pcd2LatLon lookup(core.database(), "britain_ta_pcd");
        EXPECT_FALSE(lookup.ready());
        EXPECT_NE(lookup.problem().find("britain_ta_pcd/db_postcode"), std::string::npos) << lookup.problem();
        EXPECT_EQ(lookup.position("AB1 2CD"), none);
    }
}

}  // namespace

namespace {

TEST(Pcd2Mpv, FindsObjectsInEveryPlotOfALargeSheet)
{
    // 5000 points fill three plots of the entity file; the packed sheet of
    // the same rows is checked too.
    TempDir dir;
    std::string csv = "postcode,lon,lat\n";
    // Point i lies in column i % 100 and row i / 100 of a grid spaced 0.061 degrees in longitude
    // and 0.13 in latitude. So point 2500 is at -5.0 and 50.5 + 25 * 0.13.
    auto lonOf = [](int i) { return -5.0 + (i % 100) * 0.061; };
    auto latOf = [](int i) { return 50.5 + (i / 100) * 0.13; };
    for (int i = 0; i < 5000; ++i)
        csv += "P" + std::to_string(i) + "," + std::to_string(lonOf(i)) + "," + std::to_string(latOf(i)) + "\n";
    std::u16string out = postcode_test::buildSheets(dir, "large", csv);
    tobrin::TobrinCore core(out + u"archives.idc");
    tie_deps::Pcd2Mpv areas(core.database(), core.composer());
    tie_deps::Pcd2LatLon packedLookup(core.database(), "britain_ta_pcd");
    magma::Mpv2LatLon place(core.composer());
    std::set<uint16_t> plots;
    // The chosen points run from the first to the last row and lie on both sides of 2048 and 4096.
    for (int i : {0, 1, 2047, 2048, 3000, 4095, 4096, 4999, 17, 2500}) {
        SCOPED_TRACE(i);
        // std::to_string gives six decimals, as the builder read them.
        double lon = std::stod(std::to_string(lonOf(i))), lat = std::stod(std::to_string(latOf(i)));
        std::vector<magma::MpvReference> found = areas.objects(zarn::toWide("P" + std::to_string(i)), {"britain_ta_north"});
        ASSERT_EQ(found.size(), 1u);
        // plots collects the plot of each found object, and the ten points must fall in three
        // different plots.
        plots.insert(found[0].plot);
        EXPECT_EQ(place.position(found), gridPoint(lon, lat));
        // The packed lookup is asked in lower case and must still find the upper-case name the
        // builder wrote.
        EXPECT_EQ(packedLookup.position("p" + std::to_string(i)), packed(lon, lat));
    }
    EXPECT_EQ(plots.size(), 3u);
}

}  // namespace
