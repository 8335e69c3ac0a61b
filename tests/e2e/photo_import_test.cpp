// A whole import of a folder of geotagged photographs: icons at the
// positions exiftool reads, labelled with the camera; photographs without a
// position reported as a warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "e2e_support.h"
#include "magma/reader/MefReader6.h"

using namespace e2e;
using testing::HasSubstr;

TEST(PhotoImport, FolderOfPhotographsImportsAsIcons)
{
    Workspace ws;
    fs::copy(TOBRIN_SOURCE_DIR "/tests/meatparser/exif/fixtures/photos", ws.path("photos"));
    ws.writePng("data/default.png");
    Config c;
    c.driver = "ZARNEXIF_DRIVER";
    c.source = ws.path("photos").string();
    c.models = {{0, "", ws.path("data/default.png").string()}};
    c.columns = {{"multimedia", "", false, true, false, 0}, {"camera", "", true, false, true, 1}};
    writeFile(ws.path("out/tobrin_config.xml"), c.xml());

    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("8 map objects loaded.\r\n"));
    EXPECT_THAT(run.out, HasSubstr("Warning: Photographs without a usable GPS position left out: 2 records, "
                                   "the first is record 5: #mm:img:"));
    EXPECT_THAT(run.out, HasSubstr("Import finished\r\n"));

    std::map<std::u16string, magma::TmPoint<int32_t>> icons;
    magma::MefReader6 reader;
    ASSERT_TRUE(reader.open(zarn::toWide(ws.path("out/import.mef").string()))) << reader.lastError();
    // Tracks the largest shift over all plots read, so the tolerance below covers the coarsest
    // coordinate precision of any plot.
    int shift = 0;
    for (int plot : reader.plots()) {
        ASSERT_TRUE(reader.readPlot(plot)) << reader.lastError();
        shift = std::max(shift, reader.decoder().info().shift);
        for (size_t meat = 0; meat < reader.decoder().count(); ++meat) {
            magma::MpvObject<int32_t> object;
            ASSERT_TRUE(reader.loadObject(plot, uint16_t(meat), object)) << reader.lastError();
            EXPECT_EQ(object.base.kind, 1);
            // Appending the current map size keeps photographs with the same camera label from
            // sharing a key; the second "Fictive Optics - FX-1" photograph becomes "Fictive Optics
            // - FX-1 1", so its position is not overwritten.
            icons[object.text + u" " + zarn::toWide(std::to_string(icons.size()))] = {object.base.icon.x, object.base.icon.y};
        }
    }
    // Eight distinct keys show that every loaded object was kept and none collided.
    ASSERT_EQ(icons.size(), 8u);
    // The photographs of Prague (two byte orders) and the harbour.
    int tolerance = 1 << shift;
    int prague = 0, harbour = 0;
    for (const auto& [label, at] : icons) {
        // The label starts with the camera text and ends with the suffix added above, so only the
        // prefix is compared.
        if (label.starts_with(u"Fictive Optics - FX-1")) {
            ++prague;
            EXPECT_NEAR(at.x, 51900000, tolerance);
            EXPECT_NEAR(at.y, 180312000, tolerance);
        }
        // Only the Tide 7 photograph with a negative x counts as the harbour, so other photographs
        // with this camera are not matched here.
        if (label.starts_with(u"Invented Lenses - Tide 7") && at.x < 0) {
            ++harbour;
            EXPECT_NEAR(at.x, -544346789, tolerance);
            EXPECT_NEAR(at.y, -121924567, tolerance);
        }
    }
    EXPECT_EQ(prague, 2);
    EXPECT_EQ(harbour, 1);
}
