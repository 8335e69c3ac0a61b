// Whole imports: the program runs on a CSV fixture and the results are read
// back with the system's own readers (archive, graphic entity file, relation,
// link tables, sheet identity).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "e2e_support.h"
#include "filedriver/ArchiveManager.h"
#include "filedriver/ZarnArchive.h"
#include "magma/reader/MefReader6.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"
#include "tie_driver/TthFile.h"
#include "pictures/PictureReader.h"
#include "zarn/XPathNode.h"

using namespace e2e;
using testing::HasSubstr;
using testing::Not;

namespace {

// lon and lat are in degrees; expectedNote is the exact NOTE text the relation must hold for this
// row.
struct SourceRow {
    std::string name;
    double lon, lat;
    std::string kind, note, extra;
    std::string expectedNote;
    std::string picture;  // the bytes of a mark's picture; empty for an icon
};

// Rows with a position; NOTE joins "note" and "extra" and skips empty values.
const SourceRow placed[] = {
    {"Bäckerei Süd", 14.4208, 50.0880, "cafe", "fresh bread", "", "fresh bread", ""},
    {"Smith, John", -0.1276, 51.5072, "pub", "", "ale", "ale", ""},
    {"東京 駅", 139.6917, 35.6895, "cafe", "a", "b", "a, b", ""},
    {"Plain", 2.3522, 48.8566, "other", "", "", "", ""},
};

// Quotes a field only when it contains a comma, which is enough for the fixture names.
std::string quoted(const std::string& s)
{
    return s.find(',') == std::string::npos ? s : "\"" + s + "\"";
}

// The four placed rows plus the two rows that must be skipped make the 6 source objects and the 4
// map objects that the output is expected to report. std::to_string writes six decimals, so
// 14.4208 becomes 14.420800.
std::string fixtureCsv()
{
    std::string csv = "name,lon,lat,kind,note,extra\n";
    for (const auto& r : placed)
        csv += quoted(r.name) + "," + std::to_string(r.lon) + "," + std::to_string(r.lat) + "," +
               r.kind + "," + r.note + "," + r.extra + "\n";
    csv += "No position,,,pub,x,y\n";       // no coordinates: skipped
    csv += "Unreadable,abc,50.0,pub,z,\n";  // coordinates that do not convert: skipped
    return csv;
}

int32_t mapUnits(double degrees)
{
    return static_cast<int32_t>(std::floor(degrees * 3600000.0 + 0.5));
}

// lon and lat get the roles x and y, and kind gets the role icon. note and extra are stored but
// not shown, and name is shown on the map and visible. Model 0 has no distinct value, so it serves
// kind other, which neither cafe nor pub matches.
Config fixtureConfig(const Workspace& ws)
{
    Config c;
    c.source = ws.path("data/points.csv").string();
    c.models = {{0, "", ws.path("data/default.png").string()},
                {1, "cafe", ws.path("data/cafe.png").string()},
                {2, "pub", ws.path("data/pub.png").string()}};
    c.columns = {{"name", "", true, false, true, 0}, {"lon", "x", false, false, false, 1},
                 {"lat", "y", false, false, false, 2}, {"kind", "icon", false, false, false, 3},
                 {"note", "", false, true, false, 4}, {"extra", "", false, true, false, 5}};
    return c;
}

// The CSV and the three icons go under data, and the configuration goes into folder, which is
// where the run is expected to place its output.
void writeFixture(const Workspace& ws, const Config& config, const std::string& folder)
{
    writeFile(ws.path("data/points.csv"), fixtureCsv());
    for (const char* icon : {"data/default.png", "data/cafe.png", "data/pub.png"})
        ws.writePng(icon);
    writeFile(ws.path(folder + "/tobrin_config.xml"), config.xml());
}

// plot and meat are the object's address in the link tables. shift is kept so that position
// tolerances can be computed per plot.
struct SeenObject {
    int plot;
    uint16_t meat;
    int shift;
    magma::MpvObject<int32_t> object;
};

// Uses EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
// On a failure it goes on and returns whatever it could read.
std::vector<SeenObject> readObjects(const std::u16string& mef)
{
    std::vector<SeenObject> seen;
    magma::MefReader6 reader;
    EXPECT_TRUE(reader.open(mef)) << reader.lastError();
    for (int plot : reader.plots()) {
        EXPECT_TRUE(reader.readPlot(plot)) << reader.lastError();
        int shift = reader.decoder().info().shift;
        size_t count = reader.decoder().count();
        for (size_t meat = 0; meat < count; ++meat) {
            SeenObject s{plot, static_cast<uint16_t>(meat), shift, {}};
            EXPECT_TRUE(reader.loadObject(plot, s.meat, s.object)) << reader.lastError();
            seen.push_back(s);
        }
    }
    return seen;
}

struct Row {
    std::u16string name, note;
};

// Every row of the relation "import" in the folder, by ID.
std::map<uint32_t, Row> readRelation(const std::u16string& folder)
{
    std::map<uint32_t, Row> rows;
    tie::base db;
    // The folder is registered under an empty name.
    tie_engine::driverTtr ttr({{"", folder}}, true, false);
    db.registerDriver(&ttr);
    {
        // The query sits in its own block so that it is destroyed before the driver is
        // unregistered.
        tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem("import")},
                                           {tie::projItem("import", "ID"), tie::projItem("import", "NAME"),
                                            tie::projItem("import", "NOTE")},
                                           tie::predItem()));
        if (select.exec()) {
            while (select.fetch()) {
                const auto& out = select.output();
                // The output follows the order of the projection: ID, NAME, NOTE. A repeated ID
                // would overwrite the earlier row and shrink the map, which the size checks then
                // catch.
                rows[static_cast<uint32_t>(out[0].number)] = {out[1].wtext, out[2].wtext};
            }
        }
    }
    db.unregisterDriver(&ttr);
    return rows;
}

// The whole output of one import read back and checked against the rows
// that have a position.
void checkImportOf(const std::u16string& folder, const std::vector<SourceRow>& placed)
{
    std::vector<SeenObject> objects = readObjects(folder + u"import.mef");
    // Exact counts mean that skipped source rows must leave neither an object nor a relation row.
    ASSERT_EQ(objects.size(), std::size(placed));
    std::map<uint32_t, Row> rows = readRelation(folder);
    ASSERT_EQ(rows.size(), std::size(placed));

    // m2d is looked up by 255, plot and index and gives the row's ID; d2m is looked up by that ID
    // and 255 and gives the plot and index back.
    tie_engine::TthFile m2d(folder + u"tie_2_m2d.tth");
    tie_engine::TthFile d2m(folder + u"tie_2_d2m.tth");
    std::set<uint32_t> labelsSeen;
    for (const auto& seen : objects) {
        // Icons carry their row's name; marks are found by their place.
        int64_t tolerance = (int64_t(1) << seen.shift) / 2 + 1;
        // Compares the base point with the row's position in the same units, allowing half of
        // 2^shift plus one.
        auto near = [&](const SourceRow& r) {
            return std::llabs(int64_t(seen.object.base.point().x) - mapUnits(r.lon)) <= tolerance &&
                   std::llabs(int64_t(seen.object.base.point().y) - mapUnits(r.lat)) <= tolerance;
        };
        const SourceRow* source = nullptr;
        // Rows without a picture (icons) are matched by their text, and marks by position. The
        // last match wins, so names and positions must be distinct among the given rows.
        for (const auto& r : placed)
            if (r.picture.empty() ? zarn::toWide(r.name) == seen.object.text : near(r))
                source = &r;
        ASSERT_NE(source, nullptr) << zarn::toNarrow(seen.object.text);
        // Icons must come out as kind 1 and marks as kind 32.
        ASSERT_EQ(seen.object.base.kind, source->picture.empty() ? 1 : 32);
        EXPECT_TRUE(near(*source));
        // An icon must carry no picture; a mark must carry the bytes of its PNG file unchanged.
        EXPECT_EQ(std::string(seen.object.picture.begin(), seen.object.picture.end()), source->picture);

        auto toRow = m2d.find({255u, uint32_t(seen.plot), uint32_t(seen.meat)});
        ASSERT_EQ(toRow.size(), 1u);
        uint32_t label = toRow[0][0];
        // No two objects may link to the same row ID.
        EXPECT_TRUE(labelsSeen.insert(label).second);
        ASSERT_TRUE(rows.count(label));
        EXPECT_EQ(rows[label].name, zarn::toWide(source->name));
        EXPECT_EQ(rows[label].note, zarn::toWide(source->expectedNote));

        // The reverse link must lead back to exactly this object.
        auto back = d2m.find({label, 255u});
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0][0], uint32_t(seen.plot));
        EXPECT_EQ(back[0][1], uint32_t(seen.meat));
    }
}

void checkImport(const std::u16string& folder)
{
    checkImportOf(folder, std::vector<SourceRow>(std::begin(placed), std::end(placed)));
}

// The box around the placed rows, in the same units; the identity file must report it as
// minX,minY,maxX,maxY.
magma::TmRect<int32_t> fixtureBox()
{
    auto box = magma::TmRect<int32_t>::empty();
    for (const auto& r : placed)
        box.join(magma::TmPoint<int32_t>{mapUnits(r.lon), mapUnits(r.lat)});
    return box;
}

}  // namespace

TEST(Import, UnpackedFolderHoldsEverythingAndReadsBack)
{
    Workspace ws;
    Config config = fixtureConfig(ws);
    writeFixture(ws, config, "out");
    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Import started, output path is 'out/'\r\n"));
    // The six source objects include the two rows that are skipped later, which leaves four map
    // objects.
    EXPECT_THAT(run.out, HasSubstr("[Step 1] : test 6 source objects... \r\n"));
    EXPECT_THAT(run.out, HasSubstr("4 map objects loaded.\r\n"));
    EXPECT_THAT(run.out, HasSubstr("3 icons copied.\r\n"));
    EXPECT_THAT(run.out, HasSubstr("Import finished\r\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("Error")));
    for (const char* name : {"tobrin_config.xml", "tobrin_config.dcb", "import.mef", "import.ttr",
                             "tie_2_m2d.tth", "tie_2_d2m.tth", "id.tm6", "icon_0.png", "icon_1.png",
                             "icon_2.png"})
        EXPECT_TRUE(fs::exists(ws.path(std::string("out/") + name))) << name;
    // Unpacked output must not create an archive next to the folder.
    EXPECT_FALSE(fs::exists(ws.path("out.mca")));
    EXPECT_TRUE(ws.leftovers().empty());

    checkImport(zarn::toWide(ws.path("out/").string()));

    zarn::XPathNode identity(zarn::toWide(ws.path("out/id.tm6").string()), zarn::XPathNode::FromFile);
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/purpose"), u"import");
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/data_version"), u"1002");
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/data_vendor_id"), u"255");
    // The version is checked only for its length of nine characters.
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/version").size(), 9u);
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/sheet/id"), u"e2e_sheet");
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/sheet/caption"), u"End to end");
    auto box = fixtureBox();
    std::string boundary = std::to_string(box.minX) + "," + std::to_string(box.minY) + "," +
                           std::to_string(box.maxX) + "," + std::to_string(box.maxY);
    EXPECT_EQ(zarn::childText(identity, u"/map_export/atlas/sheet/boundary"), zarn::toWide(boundary));
}

TEST(Import, PackedArchiveReplacesTheFolderAndReadsBack)
{
    Workspace ws;
    Config config = fixtureConfig(ws);
    config.packed = true;
    writeFixture(ws, config, "sheet");
    // A file already lies where the archive goes, and the run must replace it.
    writeFile(ws.path("sheet.mca"), "an old archive that must go");
    ProgramRun run = ws.run("sheet/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Import started, output path is 'sheet.mca'\r\n"));
    EXPECT_THAT(run.out, testing::ContainsRegex("Imported data was packed to [0-9.]+(Bytes|KiB) \\( to [0-9]+\\.[0-9] percent \\)\\.\r\n"));
    // Packing removes the output folder, and the configuration with it.
    EXPECT_FALSE(fs::exists(ws.path("sheet")));
    EXPECT_TRUE(ws.leftovers().empty());

    std::u16string archivePath = zarn::toWide(ws.path("sheet.mca").string());
    {
        filedriver::ZarnArchive archive(archivePath);
        EXPECT_EQ(archive.header().blockSize, 4096u);
        EXPECT_EQ(archive.property(u"sheet_id"), u"e2e_sheet");
        EXPECT_EQ(archive.property(u"sheet_caption"), u"End to end");
        EXPECT_EQ(archive.property(u"purpose"), u"import");
        EXPECT_EQ(archive.property(u"data_version"), u"1002");
        EXPECT_EQ(archive.property(u"data_vendor_id"), u"255");
        EXPECT_EQ(archive.property(u"data_source"), u"N/A");
        EXPECT_NE(archive.findFile(u"import.mef"), -1);
        EXPECT_NE(archive.findFile(u"tobrin_config.dcb"), -1);
    }
    // The same read-back checks run through the archive, addressed as a folder path.
    checkImport(archivePath + u"/");

    // A second run over the existing archive replaces it.
    writeFile(ws.path("data/points.csv"), "name,lon,lat,kind,note,extra\nOnly,1.0,2.0,pub,n,\n");
    ProgramRun again = ws.run("sheet/tobrin_config.xml");
    ASSERT_EQ(again.code, 1) << again.out;  // the configuration went into the archive
    // Writing the configuration again lets the same command run over the existing archive.
    writeFile(ws.path("sheet/tobrin_config.xml"), config.xml());
    again = ws.run("sheet/tobrin_config.xml");
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_THAT(again.out, HasSubstr("1 map objects loaded."));
    filedriver::ArchiveManager::instance().drop(archivePath);  // this process read the old one
    // Only the new one-row source should be read back: one object over all plots.
    magma::MefReader6 reader;
    ASSERT_TRUE(reader.open(archivePath + u"/import.mef")) << reader.lastError();
    size_t objects = 0;
    for (int plot : reader.plots()) {
        ASSERT_TRUE(reader.readPlot(plot));
        objects += reader.decoder().count();
    }
    EXPECT_EQ(objects, 1u);
}

TEST(Import, FailuresAreReportedAndLeaveNoWorkingFiles)
{
    struct Case {
        const char* what;
        std::function<void(Config&, const Workspace&)> change;
        int code;
        std::vector<std::string> lines;
    };
    // Each case makes one change to a valid configuration. code is the expected exit code and
    // lines are substrings the output must contain. An icon that cannot be copied is reported as
    // an error, yet the import still ends with 0.
    const Case cases[] = {
        {"unknown driver", [](Config& c, const Workspace&) { c.driver = "zarncsv_driver"; }, 1,
         {"\r\nError: quillmoor exception: Driver 'zarncsv_driver' is not supported\r\n"}},
        {"missing source",
         [](Config& c, const Workspace& ws) { c.source = ws.path("data/missing.csv").string(); }, 1,
         {"\r\nError: quillmoor exception: Cannot connect to a data source.\r\n"}},
        {"no record accepted", [](Config& c, const Workspace&) { c.recipe = "[Nowhere( 1 )]"; }, 1,
         {"0 map objects loaded.\r\n",
          "\r\nError: quillmoor exception: All data was banned, cannot finish import.\r\n"}},
        {"icon that cannot be copied",
         [](Config& c, const Workspace& ws) { c.models[1].source = ws.path("data/none.png").string(); },
         0,
         {"\r\nError: Cannot copy the file '", "none.png'.\r\n", "2 icons copied.\r\n",
          "Import finished\r\n"}},
        {"icon that cannot take its place",
         [](Config&, const Workspace& ws) { fs::create_directories(ws.path("out/icon_2.png/kept")); },
         0,
         {"\r\nError: Cannot copy the file '", "pub.png'.\r\n", "2 icons copied.\r\n",
          "Import finished\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        Config config = fixtureConfig(ws);
        // The change runs before writeFixture, so a case can place things in out first; a folder
        // named icon_2.png occupies the place where that icon would be copied.
        c.change(config, ws);
        writeFixture(ws, config, "out");
        ProgramRun run = ws.run("out/tobrin_config.xml");
        EXPECT_EQ(run.code, c.code) << run.out;
        for (const auto& line : c.lines)
            EXPECT_THAT(run.out, HasSubstr(line));
        // Whether the run failed or not, it must leave nothing in tmp and no .new file in out.
        EXPECT_TRUE(ws.leftovers().empty());
        for (const auto& entry : fs::directory_iterator(ws.path("out")))
            EXPECT_NE(entry.path().extension(), ".new") << "a working icon stayed";
        std::string log = readAll(ws.path("tobrin.log"));
        if (c.code != 0) {
            // Only runs that fail must log the caught exception.
            EXPECT_THAT(log, HasSubstr("Exception std::exception& ex caught: src/import/Importer("));
        }
    }
}

TEST(Import, ManyRowsOverSeveralPlotsReadBack)
{
    // Rows spread over the whole map, so that the cache splits them into
    // several plots (an icon tree gets a level more per 512 objects, from
    // three times that on three levels) and the entity writer numbers
    // objects plot by plot.
    std::vector<SourceRow> rows;
    for (int i = 0; i < 1600; ++i) {
        // For example, i = 10 gives lon -170 + (370 % 340 = 30) + 0.03 = -139.97 and lat -70 +
        // (530 % 140 = 110) + 0 = 40. Longitudes stay within -170 to 169.06 and latitudes within
        // -70 to 69.04.
        double lon = -170.0 + (i * 37 % 340) + (i % 7) * 0.01;
        double lat = -70.0 + (i * 53 % 140) + (i % 5) * 0.01;
        // Rows whose index is a multiple of three get an empty note, so their NOTE must come back
        // empty.
        std::string note = i % 3 ? "note " + std::to_string(i) : "";
        // The picture field stays empty, so checkImportOf matches these rows by name as icons.
        rows.push_back({"Place " + std::to_string(i), lon, lat, i % 2 ? "cafe" : "pub", note, "",
                        note, ""});
    }
    Workspace ws;
    Config config = fixtureConfig(ws);
    // writeFixture also writes the small CSV, which is overwritten with the generated rows before
    // the run.
    writeFixture(ws, config, "out");
    std::string csv = "name,lon,lat,kind,note,extra\n";
    for (const auto& r : rows)
        csv += r.name + "," + std::to_string(r.lon) + "," + std::to_string(r.lat) + "," + r.kind +
               "," + r.note + ",\n";
    writeFile(ws.path("data/points.csv"), csv);
    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("1600 map objects loaded.\r\n"));

    std::set<int> plots;
    for (const auto& seen : readObjects(zarn::toWide(ws.path("out/import.mef").string())))
        plots.insert(seen.plot);
    EXPECT_GE(plots.size(), 3u);
    checkImportOf(zarn::toWide(ws.path("out/").string()), rows);
}

// Areas from a MIF/MID pair, spread over several plots: squares (every
// fifth record two of them, one area each); slivers whose two distinct
// points make no area; points and lines, another kind than the configured
// one; and, apart from the rest in the far north-east, rectangles 80 degrees
// long, a side longer than the entity file can step (about 74.6 degrees),
// which the entity writer refuses. What is left out is counted in warnings;
// every square is read back as objects with their rows and links in both
// directions, and no row or link is left without its object.
TEST(Import, AreasOverSeveralPlotsReadBackAndWhatIsLeftOutIsCounted)
{
    using Ring = std::vector<std::pair<double, double>>;
    struct Record {
        std::string name, note;
        std::vector<Ring> rings;
        enum Shape { Squares, Wide, Sliver } shape = Squares;
    };
    // A closed ring that starts at the south-west corner and repeats it at the end. ring[0] is the
    // south-west corner and ring[2] the north-east corner, and the vertex check below relies on
    // both.
    auto square = [](double lon, double lat, double side) {
        return Ring{{lon, lat}, {lon + side, lat}, {lon + side, lat + side}, {lon, lat + side}, {lon, lat}};
    };
    std::vector<Record> areas;
    std::string mif = "Version 300\nCharset \"UTF-8\"\nDelimiter \",\"\nColumns 2\n  name Char(40)\n"
                      "  note Char(40)\nData\n\n";
    std::string mid;
    int otherKinds = 0, slivers = 0;
    char point[64];
    // Formats one vertex with six decimals into the shared buffer.
    auto at = [&](double x, double y) {
        std::snprintf(point, sizeof point, "%.6f %.6f", x, y);
        return std::string(point);
    };
    for (int i = 0; i < 1600; ++i) {
        // Longitudes stay within -170 to -60.4 and latitudes within -70 to 59.4, well apart from
        // the wide rectangles at 10 to 96 east and 62 to 69 north.
        double lon = -170.0 + (i * 37 % 110) + (i % 7) * 0.1;
        double lat = -70.0 + (i * 53 % 130) + (i % 5) * 0.1;
        std::string name = "Area " + std::to_string(i);
        std::string note = "note " + std::to_string(i);
        // Every record gets its MID row, whatever its kind, in the same order as its MIF object.
        mid += "\"" + name + "\",\"" + note + "\"\n";
        // Indexes ending in 3 or 8 become points or lines. The first, i = 3, is reported as record
        // 4 because the warning counts records from 1.
        if (i % 10 == 3 || i % 10 == 8) {
            ++otherKinds;
            mif += i % 10 == 3 ? "Point " + at(lon, lat) + "\n" : "Line " + at(lon, lat) + " " + at(lon + 1, lat) + "\n";
            continue;
        }
        Record r{name, note, {}};
        // A ring with only two distinct points. The first, i = 6, is reported as record 7.
        if (i % 10 == 6) {
            ++slivers;
            r.shape = Record::Sliver;
            r.rings.push_back({{lon, lat}, {lon + 0.001, lat + 0.001}, {lon, lat}});
        } else if (i % 80 == 1) {
            r.shape = Record::Wide;
            double west = 10.0 + i % 7, south = 62.0 + i % 5;
            r.rings.push_back({{west, south}, {west + 80, south}, {west + 80, south + 3}, {west, south + 3}, {west, south}});
        } else {
            r.rings.push_back(square(lon, lat, 0.02));
            // Square records whose index ends in 0 or 5 get a second square 0.05 degrees east: a
            // separate area that shares the same row.
            if (i % 5 == 0)
                r.rings.push_back(square(lon + 0.05, lat, 0.02));
        }
        mif += "Region " + std::to_string(r.rings.size()) + "\n";
        for (const Ring& ring : r.rings) {
            mif += "  " + std::to_string(ring.size()) + "\n";
            for (const auto& [x, y] : ring)
                mif += at(x, y) + "\n";
        }
        areas.push_back(std::move(r));
    }
    Workspace ws;
    writeFile(ws.path("data/areas.mif"), mif);
    writeFile(ws.path("data/areas.mid"), mid);
    ws.writePng("data/default.png");
    Config config;
    config.driver = "ZARNGIS_MAPINFO";
    config.source = ws.path("data/areas").string();
    config.meaning = "area";
    config.models = {{0, "", ws.path("data/default.png").string()}};
    // There are no x or y columns, because positions come from the MIF geometry.
    config.columns = {{"name", "", false, false, true, 0}, {"note", "", false, true, false, 1}};
    writeFile(ws.path("out/tobrin_config.xml"), config.xml());

    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    size_t loaded = 0;
    // Every ring that is not a sliver counts, the wide ones included, so the loaded figure counts
    // objects before the entity writer refuses any.
    for (const auto& r : areas)
        loaded += r.shape == Record::Sliver ? 0 : r.rings.size();
    EXPECT_THAT(run.out, HasSubstr("\r\n" + std::to_string(loaded) + " map objects loaded.\r\n"));
    EXPECT_THAT(run.out, HasSubstr("\r\nWarning: Records of another kind than the configured one left out: " +
                                   std::to_string(otherKinds) + " records, the first is record 4\r\n"));
    EXPECT_THAT(run.out, HasSubstr("\r\nWarning: Parts with too few distinct points for a line (2) or an area (3) "
                                   "left out: " + std::to_string(slivers) + " parts, the first is record 7\r\n"));
    const std::string refusedLine = "\r\nWarning: Map objects the graphic entity writer cannot hold left out: ";
    size_t refusedAt = run.out.find(refusedLine);
    ASSERT_NE(refusedAt, std::string::npos) << run.out;
    // Reads "<count> objects, the first is Area <n>" word by word; firstRefused ends up holding n.
    std::istringstream refusedText(run.out.substr(refusedAt + refusedLine.size()));
    size_t refused = 0;
    std::string objectsWord, the, first, is, area, firstRefused;
    refusedText >> refused >> objectsWord >> the >> first >> is >> area >> firstRefused;
    EXPECT_EQ(objectsWord + " " + the + " " + first + " " + is + " " + area, "objects, the first is Area");
    EXPECT_THAT(run.out, HasSubstr("Import finished\r\n"));

    std::u16string folder = zarn::toWide(ws.path("out/").string());
    std::vector<SeenObject> objects = readObjects(folder + u"import.mef");
    std::map<uint32_t, Row> rows = readRelation(folder);
    // Equal counts mean no row is left without its object.
    EXPECT_EQ(rows.size(), objects.size());
    std::map<std::u16string, const Record*> byName;
    for (const auto& r : areas)
        byName[zarn::toWide(r.name)] = &r;
    tie_engine::TthFile m2d(folder + u"tie_2_m2d.tth");
    tie_engine::TthFile d2m(folder + u"tie_2_d2m.tth");
    std::set<int> plots;
    std::set<uint32_t> labelsSeen;
    std::set<std::pair<const Record*, size_t>> ringsSeen;
    for (const auto& seen : objects) {
        plots.insert(seen.plot);
        ASSERT_EQ(seen.object.base.kind, 4);
        auto toRow = m2d.find({255u, uint32_t(seen.plot), uint32_t(seen.meat)});
        ASSERT_EQ(toRow.size(), 1u);
        uint32_t label = toRow[0][0];
        EXPECT_TRUE(labelsSeen.insert(label).second);
        ASSERT_TRUE(rows.count(label));
        // The row's name leads back to the record it came from.
        ASSERT_TRUE(byName.count(rows[label].name)) << zarn::toNarrow(rows[label].name);
        const Record& record = *byName[rows[label].name];
        EXPECT_NE(record.shape, Record::Sliver);
        EXPECT_EQ(rows[label].note, zarn::toWide(record.note));
        auto back = d2m.find({label, 255u});
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0][0], uint32_t(seen.plot));
        EXPECT_EQ(back[0][1], uint32_t(seen.meat));

        // Every vertex lies on the square of its record that it belongs to.
        int64_t tolerance = (int64_t(1) << seen.shift) / 2 + 1;
        // An area needs at least three vertices.
        ASSERT_GE(seen.object.points.size(), 3u);
        bool onARing = false;
        // An object belongs to ring k when all its vertices lie in that ring's box, widened by the
        // tolerance. The search stops at the first ring that fits, so each object marks exactly
        // one ring as seen.
        for (size_t k = 0; k < record.rings.size() && !onARing; ++k) {
            const Ring& ring = record.rings[k];
            bool inside = true;
            for (const auto& p : seen.object.points)
                inside = inside && p.x >= mapUnits(ring[0].first) - tolerance &&
                         p.x <= mapUnits(ring[2].first) + tolerance &&
                         p.y >= mapUnits(ring[0].second) - tolerance && p.y <= mapUnits(ring[2].second) + tolerance;
            if (inside) {
                onARing = true;
                ringsSeen.insert({&record, k});
            }
        }
        EXPECT_TRUE(onARing) << zarn::toNarrow(rows[label].name);
    }
    // Every small square is there; the wide ones missing are exactly those
    // counted as refused, the first named among them.
    size_t wideMissing = 0;
    bool firstIsMissingWide = false;
    for (const auto& r : areas) {
        for (size_t k = 0; k < r.rings.size(); ++k) {
            bool seen = ringsSeen.count({&r, k}) > 0;
            // Every ring of a square record must be present.
            if (r.shape == Record::Squares) {
                EXPECT_TRUE(seen) << r.name;
            }
            if (r.shape == Record::Wide && !seen) {
                ++wideMissing;
                // The record named by the warning must be among the wide ones that are missing.
                firstIsMissingWide = firstIsMissingWide || r.name == "Area " + firstRefused;
            }
        }
    }
    EXPECT_GT(refused, 0u);
    // Each refused object is one wide ring, so the missing count must equal the count in the
    // warning.
    EXPECT_EQ(wideMissing, refused);
    EXPECT_TRUE(firstIsMissingWide) << firstRefused;
    EXPECT_GE(plots.size(), 3u);
}

TEST(Import, MarksReadBackAndTheirPicturesAreCheckedFirst)
{
    Workspace ws;
    ws.writePng("data/small.png");
    pictures::PicturePixels noise;
    noise.width = noise.height = 300;
    noise.channels = 4;
    // A 300 by 300 picture with four channels; the rows that use it must still be written as
    // marks.
    for (int i = 0; i < 300 * 300 * 4; ++i)
        noise.data.push_back(uint8_t((i * 7919u) >> 3));
    pictures::PicturePngWriter(zarn::toWide(ws.path("data/large.png").string()), noise);
    std::string tooLarge = readAll(ws.path("data/small.png"));
    // Starts as a valid PNG and is one byte over maxMarkPictureBytes, so only its size should
    // exclude it.
    tooLarge.resize(pictures::maxMarkPictureBytes + 1, '\0');
    writeFile(ws.path("data/too_large.png"), tooLarge);
    // Not a PNG, so the format check should exclude it.
    writeFile(ws.path("data/not_a.png"), "GIF89a, not a PNG");

    // Rows cycle through the four pictures, and only small and large (i % 4 < 2) are expected
    // back: 20 of 40. The first row that is too large is record 3 and the first that is not a PNG
    // is record 4, with 10 of each.
    const char* const pictureOf[] = {"small.png", "large.png", "too_large.png", "not_a.png"};
    std::vector<SourceRow> written;
    std::string csv = "name,lon,lat,picture,note\n";
    for (int i = 0; i < 40; ++i) {
        std::string name = "Mark " + std::to_string(i);
        std::string note = "n" + std::to_string(i);
        double lon = 14.0 + i * 0.5, lat = 50.0 - i * 0.25;
        std::string picture = ws.path(std::string("data/") + pictureOf[i % 4]).string();
        csv += name + "," + std::to_string(lon) + "," + std::to_string(lat) + "," + picture + "," +
               note + "\n";
        if (i % 4 < 2)
            written.push_back({name, lon, lat, "", note, "", note, readAll(picture)});
    }
    writeFile(ws.path("data/marks.csv"), csv);
    Config config;
    config.meaning = "mark";
    config.source = ws.path("data/marks.csv").string();
    // The picture column has the role filename.
    config.columns = {{"name", "", false, false, true, 0}, {"lon", "x", false, false, false, 1},
                      {"lat", "y", false, false, false, 2}, {"picture", "filename", false, false, false, 3},
                      {"note", "", false, true, false, 4}};
    // config.models is empty, so xml() writes no model; the next line inserts one before the first
    // column, since a replace of zero length is an insertion.
    std::string xml = config.xml();
    // The mark style (a model without drawers).
    xml.replace(xml.find("<column>"), 0, "<model index=\"0\"></model>\n");
    writeFile(ws.path("out/tobrin_config.xml"), xml);

    ProgramRun run = ws.run("out/tobrin_config.xml");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("\r\nWarning: Mark pictures larger than 1 MiB left out: 10 records, "
                                   "the first is record 3: " + ws.path("data/too_large.png").string() + "\r\n"));
    EXPECT_THAT(run.out, HasSubstr("\r\nWarning: Mark pictures that are not PNG files left out: 10 records, "
                                   "the first is record 4: " + ws.path("data/not_a.png").string() + "\r\n"));
    EXPECT_THAT(run.out, HasSubstr("20 map objects loaded.\r\n"));
    checkImportOf(zarn::toWide(ws.path("out/").string()), written);
}

// A spreadsheet's file (semicolons, decimal commas, Windows-1252) whose rows
// are all left out: the console says why, reason by reason with the first
// row, before it says that all data was banned; the log holds the same lines.
TEST(Import, RowsLeftOutAreCountedBeforeAllDataIsBanned)
{
    Workspace ws;
    Config config = fixtureConfig(ws);
    writeFixture(ws, config, "out");
    // The bytes \xE9 and \xE8 are not valid UTF-8, so the first two names are read as
    // Windows-1252. The rows miss a longitude, hold an unreadable longitude, hold a longitude of
    // 400.5, and miss a latitude, in that order.
    writeFile(ws.path("data/points.csv"),
              "name;lon;lat;kind;note;extra\n"
              "Caf\xE9;;48,85;pub;;\n"
              "Cr\xE8me;east;45,75;pub;;\n"
              "Far;400,5;10,5;pub;;\n"
              "Empty;2,35;;pub;;\n");
    ProgramRun run = ws.run("out/tobrin_config.xml");
    EXPECT_EQ(run.code, 1) << run.out;
    const std::string lines[] = {
        "Warning: The header row holds no comma but ';': the file is read with ';' as its delimiter and a "
        "decimal comma in coordinates\r\n",
        "Warning: Fields not valid UTF-8 read as Windows-1252: 2 fields, the first is record 1: "
        "Café;;48,85;pub;;\r\n",
        "Warning: Records with a coordinate column missing or empty left out: 2 records, the first is record 1: "
        "Café;;48,85;pub;;\r\n",
        "Warning: Records with an unreadable coordinate text left out: 1 record, the first is record 2: "
        "Crème;east;45,75;pub;;\r\n",
        "Warning: Records with a position outside the world range or that failed to convert left out: 1 record, "
        "the first is record 3: Far;400,5;10,5;pub;;\r\n",
        "0 map objects loaded.\r\n",
        "Error: quillmoor exception: All data was banned, cannot finish import.\r\n",
    };
    // Each line is searched for from where the previous one ended, so the lines must appear in
    // this order.
    size_t at = 0;
    for (const auto& line : lines) {
        size_t found = run.out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << run.out;
        if (found != std::string::npos)
            at = found + line.size();
    }
    std::string log = readAll(ws.path("tobrin.log"));
    EXPECT_THAT(log, HasSubstr("Records with an unreadable coordinate text left out: 1 record"));
    EXPECT_THAT(log, HasSubstr("Fields not valid UTF-8 read as Windows-1252: 2 fields"));
}

// 40,000 rows at one position (geocoded to a town's centre) and 100 others:
// the import finishes, every other row is written, and the stacked objects
// that a plot box cannot hold are left out with one warning whose count is
// exactly the number missing. 70,000 rows at one position are more than a
// plot can number as well: the warning counts those too.
TEST(Import, AStackOfIdenticalPointsNoLongerFailsTheImport)
{
    for (int stack : {40000, 70000}) {
        SCOPED_TRACE(stack);
        Workspace ws;
        Config config = fixtureConfig(ws);
        writeFixture(ws, config, "out");
        std::string csv = "name,lon,lat,kind,note,extra\n";
        for (int i = 0; i < stack; ++i)
            csv += "stack" + std::to_string(i) + ",2.3522,48.8566,pub,,\n";
        for (int i = 0; i < 100; ++i)
            csv += "other" + std::to_string(i) + "," + std::to_string(2.0 + i * 0.001) + "," +
                   std::to_string(48.0 + (i % 10) * 0.01) + ",cafe,,\n";
        writeFile(ws.path("data/points.csv"), csv);
        ProgramRun run = ws.run("out/tobrin_config.xml");
        ASSERT_EQ(run.code, 0) << run.out;
        // The loaded figure counts every row, including those later left out of the plot box.
        EXPECT_THAT(run.out, HasSubstr(std::to_string(stack + 100) + " map objects loaded.\r\n"));
        EXPECT_THAT(run.out, HasSubstr("Import finished\r\n"));

        const std::string prefix =
            "Warning: Objects beyond the capacity of a plot box left out at longitude 2.352200\u00B0, latitude "
            "48.856600\u00B0: ";
        size_t at = run.out.find(prefix);
        ASSERT_NE(at, std::string::npos) << run.out;
        // std::stol reads the number right after the prefix and stops at the following space.
        long leftOut = std::stol(run.out.substr(at + prefix.size()));
        EXPECT_NE(run.out.find(" objects\r\n", at), std::string::npos);
        // Searching again from one past the first match must find no second warning.
        EXPECT_EQ(run.out.find(prefix, at + 1), std::string::npos);  // one warning

        std::u16string folder = zarn::toWide(ws.path("out/").string());
        std::vector<SeenObject> objects = readObjects(folder + u"import.mef");
        long stacked = 0;
        std::set<std::u16string> others;
        for (const auto& seen : objects) {
            // rfind at position 0 checks only for the prefix "stack".
            if (seen.object.text.rfind(u"stack", 0) == 0)
                ++stacked;
            else
                others.insert(seen.object.text);
        }
        EXPECT_EQ(others.size(), 100u);
        // The warning's count must equal the number of stacked rows missing from the output.
        EXPECT_EQ(stack - stacked, leftOut);
        EXPECT_GT(leftOut, 0);
        // Every object written has its row and its links, and no more rows.
        EXPECT_EQ(readRelation(folder).size(), objects.size());
        tie_engine::TthFile m2d(folder + u"tie_2_m2d.tth");
        std::set<uint32_t> labels;
        for (const auto& seen : objects) {
            auto toRow = m2d.find({255u, uint32_t(seen.plot), uint32_t(seen.meat)});
            ASSERT_EQ(toRow.size(), 1u);
            labels.insert(toRow[0][0]);
        }
        // As many distinct row IDs as objects means no two objects share a row.
        EXPECT_EQ(labels.size(), objects.size());
    }
}
