// --png on a small sheet (pixels at known places) and --config on good and
// wrong recipes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inspect_support.h"
#include "pictures/PictureReader.h"

using namespace inspect_test;
using testing::HasSubstr;

namespace {

// Red, green and blue only, with alpha ignored. The defaulted == compares all three.
struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

// Channels 0 to 2 of the sample at (x, y).
Pixel pixelAt(const pictures::PictureReader& picture, int32_t x, int32_t y)
{
    return {picture.pixels().sample(x, y, 0), picture.pixels().sample(x, y, 1), picture.pixels().sample(x, y, 2)};
}

// Lets gtest print both sides of a failed pixel comparison.
std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
}

}  // namespace

TEST(InspectPicture, IconsInTheirOwnColoursOnThePlainBackgroundWithAScaleBar)
{
    Workspace ws;
    // A cafe in the middle of the box, a pub at a quarter, the default style
    // at three quarters (the box is 2 degrees square around the equator).
    std::vector<Place> list = {{"Middle", 10.0, 0.0, "cafe", ""},
                               {"Quarter", 9.5, -0.5, "pub", ""},
                               {"Three", 10.5, 0.5, "other", ""}};
    // The sheet is packed, so the import writes sheet.mca in the workspace root.
    importPlaces(ws, "sheet", true, list);
    ProgramRun run = inspect(ws, "sheet.mca --png map.png --size 200x200 --bbox 9,-1,11,1");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    pictures::PicturePngReader picture(zarn::toWide(ws.path("map.png").string()));
    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 200);
    // The box fills 168 pixels (16 of margin each side) around the centre.
    const Pixel red{0xE0, 0, 0}, blue{0, 0, 0xE0}, green{0, 0xA0, 0}, black{0, 0, 0};
    const Pixel background{0xF2, 0xEF, 0xE9};
    // With 168 pixels for 2 degrees, a degree is 84 pixels: x = 16 + 84(lon - 9) and y = 16 + 84(1
    // - lat). The cafe at (10, 0) lands at (100, 100), the pub at (9.5, -0.5) at (58, 142), and
    // the default at (10.5, 0.5) at (142, 58).
    EXPECT_EQ(pixelAt(picture, 100, 100), red);
    EXPECT_EQ(pixelAt(picture, 58, 142), blue);
    EXPECT_EQ(pixelAt(picture, 142, 58), green);
    // The corner lies in the margin and (190, 100) lies east of the box. (100, 60) is above the
    // cafe and level with the default icon but 42 pixels west of it.
    EXPECT_EQ(pixelAt(picture, 5, 5), background);
    EXPECT_EQ(pixelAt(picture, 190, 100), background);
    EXPECT_EQ(pixelAt(picture, 100, 60), background);
    // The scale bar: its outline in the bottom-left corner.
    EXPECT_EQ(pixelAt(picture, 16, 200 - 9 - 2), black);

    // The whole sheet fits the picture: every icon is on it.
    ProgramRun whole = inspect(ws, "sheet.mca --png whole.png --size 300x200");
    // With no --bbox given, the tool picks the box itself, and the counts below show all three
    // icons land in the picture.
    ASSERT_EQ(whole.code, 0) << whole.err;
    pictures::PicturePngReader all(zarn::toWide(ws.path("whole.png").string()));
    ASSERT_EQ(all.width(), 300);
    // Only exact colour matches are counted, so anti-aliased edge pixels add nothing. A 9x9 source
    // icon has 81 pixels.
    int redPixels = 0, bluePixels = 0, greenPixels = 0;
    for (int32_t y = 0; y < all.height(); ++y)
        for (int32_t x = 0; x < all.width(); ++x) {
            Pixel p = pixelAt(all, x, y);
            redPixels += p == red;
            bluePixels += p == blue;
            greenPixels += p == green;
        }
    EXPECT_GT(redPixels, 40);
    EXPECT_GT(bluePixels, 40);
    EXPECT_GT(greenPixels, 40);
}

TEST(InspectConfig, ReportsWhatAnImportWouldMeetWithoutWriting)
{
    Workspace ws;
    // The default list plus the positionless row gives 6 records, 5 of them with a position, as
    // the good case expects.
    writeFile(ws.path("data/places.csv"), placesCsv(places()));
    for (const char* icon : {"data/default.png", "data/cafe.png", "data/pub.png"})
        writeIcon(ws, icon, 0x808080);
    // Projected coordinates (metres of a transverse Mercator zone).
    writeFile(ws.path("data/projected.csv"),
              "name,lon,lat,kind,note\nA,458123.5,5545012.25,cafe,x\nB,459000,5546000,pub,y\n");

    // Each case has a label, a change applied to a fresh configuration, the expected exit code,
    // and substrings that must all appear in stdout.
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        int code;
        std::vector<const char*> findings;
    };
    // Each failing case changes one thing: the source, the driver, a column's name or a column's
    // source index. For the moved column, index 3 is set where the header has note at 4.
    const std::vector<Case> cases = {
        {"good", [](Config&) {}, 0,
         {"OK: the driver ZARNCSV_DRIVER is served", "records", "5 of the first 6 records got a position",
          "record 6: no value in the column 'lon'", "bounding box -58.38", "ready to import"}},
        {"projected source, degree recipe",
         [&](Config& c) { c.source = ws.path("data/projected.csv").string(); }, 1,
         {"0 of the first 2 records got a position",
          "record 1: '458123.5', '5545012.25' do not convert with the recipe '[Format( 3 )]'",
          "no record got a position: the recipe '[Format( 3 )]' does not fit"}},
        {"unknown driver", [](Config& c) { c.driver = "NO_SUCH_DRIVER"; }, 1,
         {"the driver 'NO_SUCH_DRIVER' is not served (served: ", "ZARNCSV_DRIVER"}},
        {"missing source", [&](Config& c) { c.source = ws.path("data/none.csv").string(); }, 1,
         {"does not open"}},
        {"renamed column", [](Config& c) { c.columns[4].name = "remark"; }, 1,
         {"the column 'remark' is not in the source"}},
        {"moved column", [](Config& c) { c.columns[4].original = 3; }, 1,
         {"the column 'note' is column 4 of the source, the configuration says 3"}},
    };
    for (const auto& c : cases) {
        // A new packed configuration for each case, so changes from earlier cases do not carry
        // over.
        Config config = placesConfig(ws, true);
        c.change(config);
        writeFile(ws.path("probe/tobrin_config.xml"), config.xml());
        // Only the configuration path is given; --config is meant to read it without importing.
        ProgramRun run = inspect(ws, "--config probe/tobrin_config.xml");
        EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.out << run.err;
        for (const char* finding : c.findings)
            EXPECT_THAT(run.out, HasSubstr(finding)) << c.what << "\n" << run.out;
        // Nothing is written: no output folder, no archive, no log.
        EXPECT_EQ(std::distance(fs::directory_iterator(ws.path("probe")), fs::directory_iterator()), 1)
            << c.what;
        // A packed import would have written probe.mca, so its absence shows that no import ran.
        EXPECT_FALSE(fs::exists(ws.path("probe.mca")));
        EXPECT_FALSE(fs::exists(ws.path("tobrin.log")));
        EXPECT_TRUE(ws.leftovers().empty()) << c.what;
    }

    // XML cut off after its opening tags, which cannot load.
    writeFile(ws.path("broken/tobrin_config.xml"), "<settings><import>");
    ProgramRun broken = inspect(ws, "--config broken/tobrin_config.xml");
    EXPECT_EQ(broken.code, 1);
    // The failures here are reported on stdout, not stderr, with exit code 1.
    EXPECT_THAT(broken.out, HasSubstr("does not load"));
    ProgramRun missing = inspect(ws, "--config nowhere/tobrin_config.xml");
    EXPECT_EQ(missing.code, 1);
    // A configuration path that does not exist gives its own message, distinct from one that fails
    // to load.
    EXPECT_THAT(missing.out, HasSubstr("does not exist"));
}
