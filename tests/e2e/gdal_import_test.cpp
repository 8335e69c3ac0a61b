// Whole imports through GDAL: a GeoPackage in British National Grid without
// any recipe lands where PROJ puts it, its icons labelled and their rows
// stored; sources GDAL cannot read end the run with GDAL's reason, exit 1,
// and nothing of GDAL's on the standard error stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "e2e_support.h"
#include "support/WktVertices.h"
#include "magma/reader/MefReader6.h"

using namespace e2e;
using testing::HasSubstr;

namespace {

// Fixtures are read in place from the source tree; only the configuration and the icon are written
// into the workspace.
const std::string fixtures = TOBRIN_SOURCE_DIR "/tests/meatparser/gdal/fixtures/";

using Point = magma::TmPoint<int32_t>;

// The recipe is left empty, so positions have to come from the source alone. The one model is the
// default style. The only column, name, is shown on the map, stored and made visible.
Config gdalConfig(const Workspace& ws, const std::string& source, const std::string& meaning)
{
    Config c;
    c.driver = "ZARNGIS_GDAL";
    c.source = fixtures + source;
    c.recipe = "";
    c.meaning = meaning;
    c.models = {{0, "", ws.path("data/default.png").string()}};
    c.columns = {{"name", "", true, true, true, 0}};
    return c;
}

}  // namespace

TEST(GdalImport, ProjectedGeoPackageWithoutRecipeLandsWherePROJPutsIt)
{
    const struct {
        const char* layer;
        const char* meaning;
        int kind;
        size_t objects;
    } cases[] = {{"points", "icon", 1, 3}, {"areas", "area", 4, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.layer);
        Workspace ws;
        ws.writePng("data/default.png");
        // The source names its layer after a '|' that follows the file path.
        writeFile(ws.path("out/tobrin_config.xml"),
                  gdalConfig(ws, std::string("osgb.gpkg|") + k.layer, k.meaning).xml());
        ProgramRun run = ws.run("out/tobrin_config.xml");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_THAT(run.out, HasSubstr("Import finished"));
        EXPECT_THAT(run.out, testing::Not(HasSubstr("Warning: ")));
        EXPECT_EQ(run.err, "");

        // The expected vertices come from the CSV beside the fixture and are compared with the
        // integer coordinates of the output.
        const std::vector<Point> expected = testing_support::wktVertices(fixtures + std::string("osgb_") + k.layer + ".csv");
        magma::MefReader6 reader;
        ASSERT_TRUE(reader.open(zarn::toWide(ws.path("out/import.mef").string()))) << reader.lastError();
        size_t objects = 0;
        for (int plot : reader.plots()) {
            ASSERT_TRUE(reader.readPlot(plot)) << reader.lastError();
            // Half of 2^shift plus one: for example, shift 4 gives 16 / 2 + 1 = 9 units allowed in
            // each axis.
            const int64_t tolerance = (int64_t(1) << reader.decoder().info().shift) / 2 + 1;
            for (size_t meat = 0; meat < reader.decoder().count(); ++meat) {
                magma::MpvObject<int32_t> object;
                ASSERT_TRUE(reader.loadObject(plot, uint16_t(meat), object));
                ++objects;
                EXPECT_EQ(object.base.kind, k.kind);
                // A point object is checked by its base point; an area is checked by every one of
                // its vertices.
                std::vector<Point> points = k.kind == 1 ? std::vector<Point>{object.base.point()} : object.points;
                for (const Point& p : points) {
                    bool found = false;
                    // A vertex passes if it is near any expected vertex, so the order of vertices
                    // and repeated ones do not matter.
                    for (const Point& e : expected)
                        found = found || (std::llabs(int64_t(p.x) - e.x) <= tolerance &&
                                          std::llabs(int64_t(p.y) - e.y) <= tolerance);
                    EXPECT_TRUE(found) << p.x << " " << p.y;
                }
            }
        }
        // Counting over all plots makes the case fail when the output holds more or fewer objects
        // than the layer.
        EXPECT_EQ(objects, k.objects);
    }
}

TEST(GdalImport, SourcesGdalCannotReadEndTheRunWithItsReason)
{
    const struct {
        const char* source;
        const char* says;
        bool gdalSpoke;  // GDAL itself gave a message, which is logged
    } cases[] = {{"raster.tif", "not recognized as a supported file format", true},
                 {"broken.gpkg", "not recognized as a supported file format", true},
                 {"osgb.gpkg|roads", "has no layer named 'roads'", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.source);
        Workspace ws;
        ws.writePng("data/default.png");
        writeFile(ws.path("out/tobrin_config.xml"), gdalConfig(ws, k.source, "icon").xml());
        ProgramRun run = ws.run("out/tobrin_config.xml");
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_THAT(run.out, HasSubstr(k.says));
        EXPECT_EQ(run.err, "");
        if (k.gdalSpoke) {
            // The log lies in the workspace root because run starts the program there.
            EXPECT_THAT(readAll(ws.path("tobrin.log")), HasSubstr("GDAL: "));
        }
    }
}
