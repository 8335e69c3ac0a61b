// Whole imports of projected shapefiles (British National Grid, with the
// TMercator recipe), one per meaning: the objects read back from the graphic
// entity file lie at the positions PROJ gives (fixtures of
// tests/meatparser/shp/fixtures, made by ogr2ogr and cct).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "e2e_support.h"
#include "magma/reader/MefReader6.h"

using namespace e2e;
using testing::HasSubstr;

namespace {

const std::string fixtures = TOBRIN_SOURCE_DIR "/tests/meatparser/shp/fixtures/";
const char* britishGrid = "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]";

using Point = magma::TmPoint<int32_t>;

// Every vertex PROJ gives for the fixture (all records and parts in order).
std::vector<Point> projVertices(const std::string& name)
{
    std::vector<Point> points;
    std::istringstream in(readAll(fixtures + name + ".positions"));
    int record, part;
    double x, y, lon, lat;
    while (in >> record >> part >> x >> y >> lon >> lat)
        points.push_back(Point{int32_t(std::floor(lon * 3600000.0 + 0.5)), int32_t(std::floor(lat * 3600000.0 + 0.5))});
    return points;
}

Config shapefileConfig(const Workspace& ws, const std::string& name, const std::string& meaning)
{
    Config c;
    c.driver = "ZARNGIS_ARCINFO";
    c.source = fixtures + name;
    c.recipe = britishGrid;
    c.meaning = meaning;
    c.models = {{0, "", ws.path("data/default.png").string()}};
    c.columns = {{"name", "", true, false, true, 0}};
    return c;
}

}  // namespace

TEST(ShapefileImport, EveryMeaningLandsWherePROJPutsIt)
{
    const struct {
        const char* name;
        const char* meaning;
        int kind;
        size_t objects;
    } cases[] = {{"osgb_points", "icon", 1, 3}, {"osgb_lines", "line", 2, 3}, {"osgb_areas", "area", 4, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Workspace ws;
        ws.writePng("data/default.png");
        writeFile(ws.path("out/tobrin_config.xml"), shapefileConfig(ws, k.name, k.meaning).xml());
        ProgramRun run = ws.run("out/tobrin_config.xml");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_THAT(run.out, HasSubstr("Import finished"));
        EXPECT_THAT(run.out, testing::Not(HasSubstr("Warning: ")));

        // Each vertex read back lies, within the plot's coordinate step, at
        // a vertex PROJ gives.
        std::vector<Point> expected = projVertices(k.name);
        magma::MefReader6 reader;
        ASSERT_TRUE(reader.open(zarn::toWide(ws.path("out/import.mef").string()))) << reader.lastError();
        size_t objects = 0, vertices = 0;
        for (int plot : reader.plots()) {
            ASSERT_TRUE(reader.readPlot(plot)) << reader.lastError();
            const int64_t tolerance = (int64_t(1) << reader.decoder().info().shift) / 2 + 1;
            for (size_t meat = 0; meat < reader.decoder().count(); ++meat) {
                magma::MpvObject<int32_t> object;
                ASSERT_TRUE(reader.loadObject(plot, uint16_t(meat), object));
                ++objects;
                EXPECT_EQ(object.base.kind, k.kind);
                std::vector<Point> points = k.kind == 1 ? std::vector<Point>{object.base.point()} : object.points;
                for (const Point& p : points) {
                    ++vertices;
                    bool found = false;
                    for (const Point& e : expected)
                        found = found || (std::llabs(int64_t(p.x) - e.x) <= tolerance &&
                                          std::llabs(int64_t(p.y) - e.y) <= tolerance);
                    EXPECT_TRUE(found) << p.x << " " << p.y;
                }
            }
        }
        EXPECT_EQ(objects, k.objects);
        EXPECT_GE(vertices, k.objects);
    }
}

// A recipe that converts nothing leaves every part out: the import ends in
// "All data was banned", with the parts counted in a warning, instead of
// placing anything at (0,0).
TEST(ShapefileImport, ARecipeThatFailsEverywhereBansEverything)
{
    Workspace ws;
    ws.writePng("data/default.png");
    Config c = shapefileConfig(ws, "osgb_points", "icon");
    c.recipe = "[Format( 3 )]";  // degrees, but the file holds metres
    writeFile(ws.path("out/tobrin_config.xml"), c.xml());
    ProgramRun run = ws.run("out/tobrin_config.xml");
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Warning: Parts left out because a vertex could not be converted to a map "
                                   "position: 3 parts, the first is record 1"));
    EXPECT_THAT(run.out, HasSubstr("All data was banned, cannot finish import."));
    EXPECT_THAT(readAll(ws.path("tobrin.log")), HasSubstr("Parts left out because a vertex"));
}
