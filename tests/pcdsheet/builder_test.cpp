// The postcode sheet builder: what it refuses in its CSV, the packed pairs it
// writes, and the files of both sheets in both forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pcdsheet/PostcodeSheetBuilder.h"
#include "support/TestFiles.h"
#include "tie_deps/PackedPosition.h"

namespace {

// Each malformed CSV must be refused with an error containing the given phrase. The header counts
// as record 1, so the first data line is "Record 2".
TEST(PostcodeSheetBuilder, RefusesMalformedInputWithTheRecord)
{
    struct Case {
        const char* csv;
        const char* message;
    } cases[] = {
        {"", "postcode, lon and lat"},
        {"name,lon,lat\nA,1,52\n", "postcode, lon and lat"},
        {"postcode,lon,lat\n", "no postcode"},
        {"postcode,lon,lat\nA1,1,52\n ,1,52\n", "Record 3: the postcode is empty"},
        {"postcode,lon,lat\nA1,east,52\n", "Record 2: lon and lat"},
        {"postcode,lon,lat\nA1,1,\n", "Record 2: lon and lat"},
        {"postcode,lon,lat\nA1,1.5x,52\n", "Record 2: lon and lat"},
        {"postcode,lon,lat\nA1,190,52\n", "Record 2: lon and lat"},
        {"postcode,lon,lat,area\nA1,,,1 52;2 52\n", "Record 2: an area needs at least three vertices"},
        {"postcode,lon,lat,area\nA1,,,1 52;2;3 53\n", "Record 2: an area vertex"},
    };
    // A fresh builder is made per case, so no rows or error from an earlier case carry over.
    for (const Case& c : cases) {
        pcdsheet::PostcodeSheetBuilder builder;
        EXPECT_FALSE(builder.readText(zarn::toWide(c.csv))) << c.csv;
        EXPECT_NE(builder.error().find(c.message), std::string::npos) << c.csv << " -> " << builder.error();
    }
    pcdsheet::PostcodeSheetBuilder builder;
    EXPECT_FALSE(builder.read(u"/nonexistent/postcodes.csv"));
    EXPECT_NE(builder.error().find("Cannot open"), std::string::npos) << builder.error();
}

// Each point is encoded into pack2/pack3 and decoded back. x must come back as a multiple of 64,
// and both coordinates must lie within 32 of the input, half that step.
TEST(PostcodeSheetBuilder, PacksPositionsToTheDecoder)
{
    struct Case {
        int32_t x, y;
    } cases[] = {{0, 200000000}, {-12416000, 198048000}, {-45000000, 180000000}, {20000000, 230000000},
                 {-31, 198048031}, {33, 164493600}};
    for (const Case& c : cases) {
        int32_t pack2 = 0, pack3 = 0;
        ASSERT_TRUE(pcdsheet::encodePack({c.x, c.y}, pack2, pack3)) << c.x << " " << c.y;
        EXPECT_GE(pack3, 0);
        // pack3 must fit in 24 bits, as a non-negative value below 2^24.
        EXPECT_LT(pack3, 1 << 24);
        magma::TmPoint<int32_t> back = tie_deps::decodePack(pack2, pack3);
        EXPECT_LE(std::abs(back.x - c.x), 32) << c.x;
        EXPECT_LE(std::abs(back.y - c.y), 32) << c.y;
        EXPECT_EQ(back.x % 64, 0);
    }
    int32_t pack2 = 0, pack3 = 0;
    // Both points must be refused, and the equator is outside the range pack3 can hold.
    EXPECT_FALSE(pcdsheet::encodePack({0, 0}, pack2, pack3));            // the equator: beyond PACK3
    EXPECT_FALSE(pcdsheet::encodePack({-648000000, 200000000}, pack2, pack3));
}

TEST(PostcodeSheetBuilder, WritesBothSheetsAsFoldersAndArchives)
{
    testing_support::TempDir dir;
    pcdsheet::PostcodeSheetBuilder builder;
    // Two data rows are used, one with a lowercase postcode, and both are kept as rows.
    ASSERT_TRUE(builder.readText(u"postcode,lon,lat\nAB1 2CD,-2.1,57.15\nab3 4ef,0.5,51.5\n")) << builder.error();
    EXPECT_EQ(builder.rows().size(), 2u);
    ASSERT_TRUE(builder.build(zarn::toWide(dir.file("out")))) << builder.error();
    namespace fs = std::filesystem;
    // A single build writes both sheets, each as a folder tree and as an archive, along with their
    // index files.
    for (const char* file : {"folders.idc", "archives.idc", "archives/britain_ta_pcd.mca", "archives/britain_ta_north.mca",
                             "folders/britain_ta_pcd/id.tm6", "folders/britain_ta_pcd/db_postcode.ttr",
                             "folders/britain_ta_pcd/db_postcode_NAME.thf", "folders/britain_ta_north/id.tm6",
                             "folders/britain_ta_north/pcd_area.ttr", "folders/britain_ta_north/pcd_area_NAME.thf",
                             "folders/britain_ta_north/33.mef", "folders/britain_ta_north/tie_2_d2m.tth",
                             "folders/britain_ta_north/tie_2_m2d.tth"})
        EXPECT_TRUE(fs::exists(dir.file("out/") + file)) << file;
    std::string identity = testing_support::readAll(dir.file("out/folders/britain_ta_pcd/id.tm6"));
    EXPECT_NE(identity.find("<purpose>postcode</purpose>"), std::string::npos) << identity;

    // A position outside the packed range stops the build with its record.
    pcdsheet::PostcodeSheetBuilder far;
    // FAR1 at latitude 0 lies outside the packed range. Since the header is record 1, the failing
    // row is reported as "Record 3".
    ASSERT_TRUE(far.readText(u"postcode,lon,lat\nA1,0,52\nFAR1,100,0\n"));
    EXPECT_FALSE(far.build(zarn::toWide(dir.file("far"))));
    EXPECT_NE(far.error().find("Record 3"), std::string::npos) << far.error();
}

}  // namespace
