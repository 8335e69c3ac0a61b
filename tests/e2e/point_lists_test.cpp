// Whole imports of OV2, GPX and editable XML sources: objects placed from the
// file's own positions (no coordinate recipe), the counted points without a
// position reported as a warning, and files that cannot be read named in the
// error line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e_support.h"
#include "magma/reader/MefReader6.h"

using namespace e2e;
using testing::HasSubstr;
using testing::Not;

namespace {

// Builds one little-endian OV2 record of type 2: the type byte, a 32-bit length, the longitude,
// the latitude and the name with a closing NUL.
std::string ov2Point(int32_t lon, int32_t lat, const std::string& name)
{
    std::string record(1, '\2');
    // The length covers the whole record: 13 bytes for the type, length, longitude and latitude,
    // plus the name and its NUL; "Pub" gives 13 + 3 + 1 = 17.
    int32_t values[3] = {int32_t(13 + name.size() + 1), lon, lat};
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            record += char(uint32_t(v) >> (8 * i) & 0xFF);
    return record + name + std::string(1, '\0');
}

// The objects of the entity file: kind and first point.
std::vector<std::pair<int, magma::TmPoint<int32_t>>> objectsOf(const fs::path& mef)
{
    std::vector<std::pair<int, magma::TmPoint<int32_t>>> seen;
    magma::MefReader6 reader;
    EXPECT_TRUE(reader.open(zarn::toWide(mef.string()))) << reader.lastError();
    for (int plot : reader.plots()) {
        EXPECT_TRUE(reader.readPlot(plot)) << reader.lastError();
        for (size_t meat = 0; meat < reader.decoder().count(); ++meat) {
            magma::MpvObject<int32_t> object;
            EXPECT_TRUE(reader.loadObject(plot, uint16_t(meat), object)) << reader.lastError();
            seen.emplace_back(object.base.kind,
                              object.base.kind == 1 ? object.base.point() : object.points.at(0));
        }
    }
    return seen;
}

// Every import here uses an empty coordinate recipe, so positions must come from the source file
// itself, a single default icon model, and one column named "name".
Config listConfig(const Workspace& ws, const char* driver, const std::string& source, const char* meaning)
{
    Config c;
    c.driver = driver;
    c.source = ws.path(source).string();
    c.recipe = "";
    c.meaning = meaning;
    ws.writePng("data/default.png");
    c.models = {{0, "", ws.path("data/default.png").string()}};
    c.columns = {{"name", "", true, false, true, 0}};
    return c;
}

TEST(PointListImport, Ov2PointsWithAWarningForThePointOutsideTheWorld)
{
    Workspace ws;
    // The literal is split after \xe4 because 'c' is a hex digit and would otherwise be read as
    // part of the escape.
    writeFile(ws.path("data/pois.ov2"), ov2Point(1442080, 5008800, "B\xe4" "ckerei") +
                                            ov2Point(-12760, 5150720, "Pub") +
                                            ov2Point(20000000, 0, "Nowhere"));
    Config config = listConfig(ws, "ZARNGIS_OV2", "data/pois", "icon");
    writeFile(ws.path("out/tobrin_config.xml"), config.xml());
    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("2 map objects loaded.\r\n"));
    EXPECT_THAT(run.out, HasSubstr("Warning: Points left out because their position lies outside the world: 1 record"));
    EXPECT_THAT(run.out, Not(HasSubstr("Error")));
    auto objects = objectsOf(ws.path("out/import.mef"));
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& [kind, point] : objects) {
        EXPECT_EQ(kind, 1);
        // Each stored coordinate is expected at 36 times the OV2 value, within 100 units; the
        // bakery's x is 1442080 * 36 = 51914880, and the pub's negative x is checked by adding
        // 12760 * 36.
        bool bakery = std::llabs(int64_t(point.x) - 1442080 * 36) < 100 &&
                      std::llabs(int64_t(point.y) - 5008800 * 36) < 100;
        bool pub = std::llabs(int64_t(point.x) + 12760 * 36) < 100 &&
                   std::llabs(int64_t(point.y) - 5150720 * 36) < 100;
        EXPECT_TRUE(bakery || pub) << point.x << "," << point.y;
    }
    EXPECT_TRUE(ws.leftovers().empty());
}

TEST(PointListImport, GpxTracksAsLines)
{
    Workspace ws;
    writeFile(ws.path("data/walk.gpx"),
              "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">"
              "<wpt lat=\"50\" lon=\"14\"><name>Start</name></wpt>"
              "<trk><name>Loop</name><trkseg><trkpt lat=\"50\" lon=\"14\"/><trkpt lat=\"50.1\" lon=\"14.1\"/></trkseg>"
              "<trkseg><trkpt lat=\"51\" lon=\"15\"/><trkpt lat=\"51.2\" lon=\"15\"/></trkseg></trk></gpx>\n");
    Config config = listConfig(ws, "ZARNGIS_GPX", "data/walk", "line");
    // The icon model from listConfig is dropped and replaced with a line drawer, which is inserted
    // directly into the XML before the first column element; if there were no column element, find
    // would return npos and insert would throw.
    config.models = {};
    std::string xml = config.xml();
    xml.insert(xml.find("<column>"), "<model index=\"0\"><drawer type=\"line\"><props>"
                                     "2|1|50|round|round|FF0000|000000|000000|solid</props></drawer></model>\n");
    writeFile(ws.path("out/tobrin_config.xml"), xml);
    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("2 map objects loaded.\r\n"));
    auto objects = objectsOf(ws.path("out/import.mef"));
    ASSERT_EQ(objects.size(), 2u);
    // Both objects are lines (kind 2), so the waypoint "Start" is not among the loaded objects.
    EXPECT_EQ(objects[0].first, 2);
    EXPECT_EQ(objects[1].first, 2);
}

TEST(PointListImport, EditableXmlWithItsOwnStyles)
{
    Workspace ws;
    writeFile(ws.path("data/own.xml"),
              readAll(fs::path(TOBRIN_SOURCE_DIR) / "tests/meatparser/pointlists/fixtures/drawers.xml"));
    Config config = listConfig(ws, "ZARNGIS_EDITABLE_XML", "data/own", "icon");
    // The fixture's objects are labelled from a column named "title" instead of "name".
    config.columns = {{"title", "", true, false, true, 0}};
    writeFile(ws.path("out/tobrin_config.xml"), config.xml());
    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    // The icons: the bakery, the well and the entity of an unknown style.
    EXPECT_THAT(run.out, HasSubstr("3 map objects loaded.\r\n"));
}

TEST(PointListImport, UnreadableFilesAreNamedInTheError)
{
    struct Case {
        const char* driver;
        const char* file;
        const char* text;
        std::string error;
    } cases[] = {
        {"ZARNGIS_GPX", "data/bad.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"></gpx>", "Error: Can't read the GPX file '"},
        {"ZARNGIS_EDITABLE_XML", "data/bad.xml", "not xml at all", "Error: Can't read the editable XML file '"},
        {"ZARNGIS_OV2", "data/bad.ov2", "\x02\x10\x00", "Error: quillmoor exception: truncated OV2 record at byte 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        Workspace ws;
        writeFile(ws.path(c.file), c.text);
        std::string source = c.file;
        // The source is the file path without its extension, so "data/bad.gpx" is passed as
        // "data/bad".
        Config config = listConfig(ws, c.driver, source.substr(0, source.rfind('.')), "icon");
        writeFile(ws.path("out/tobrin_config.xml"), config.xml());
        ProgramRun run = ws.run("out/tobrin_config.xml");
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_THAT(run.out, HasSubstr(c.error));
        // The OV2 error reports a byte offset rather than the file name, so the name is checked
        // only for the other two drivers.
        if (std::string(c.driver) != "ZARNGIS_OV2") {
            // Dropping the leading "data/" leaves the bare file name, such as "bad.gpx", which the
            // error line must contain.
            EXPECT_THAT(run.out, HasSubstr(std::string(c.file).substr(5)));
        }
        EXPECT_THAT(run.out, HasSubstr("Cannot connect to a data source."));
        EXPECT_TRUE(ws.leftovers().empty());
    }
}

}  // namespace
