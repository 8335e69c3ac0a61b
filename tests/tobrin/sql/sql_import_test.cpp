// Whole imports of SQL tables by the program: the same rows from a SQLite
// file, from the PostgreSQL server and from sqlite3's CSV copy give the same
// objects, rows and links; the password ends up nowhere; failures end the
// import with exit code 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "SqlTestSupport.h"
#include "e2e/e2e_support.h"
#include "filedriver/ZarnArchive.h"
#include "magma/reader/MefReader6.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"
#include "tie_driver/TthFile.h"

using namespace sql_tests;
using e2e::Config;
using e2e::ProgramRun;
using e2e::Workspace;
using testing::HasSubstr;
using testing::Not;

namespace {

// Builds the same import settings for every source: three icon models, the first with an empty
// value and the other two keyed "cafe" and "museum", and five columns whose last field numbers
// them 0 to 4 in table order, with lon, lat and kind tied to "x", "y" and "icon".
Config placesConfig(const Workspace& ws, const std::string& driver, const std::string& source)
{
    Config c;
    c.driver = driver;
    c.source = source;
    c.models = {{0, "", ws.path("icons/default.png").string()},
                {1, "cafe", ws.path("icons/cafe.png").string()},
                {2, "museum", ws.path("icons/museum.png").string()}};
    c.columns = {{"name", "", true, false, true, 0}, {"lon", "x", false, false, false, 1},
                 {"lat", "y", false, false, false, 2}, {"kind", "icon", false, false, false, 3},
                 {"district", "", false, true, false, 4}};
    return c;
}

// Writes the placeholder icons only when they are absent, so several imports in one workspace
// share them. It then writes the settings as tobrin_config.xml inside folder and runs the program
// on that file, returning its exit code and console output.
ProgramRun importInto(const Workspace& ws, const Config& config, const std::string& folder)
{
    for (const char* icon : {"icons/default.png", "icons/cafe.png", "icons/museum.png"})
        if (!e2e::fs::exists(ws.path(icon)))
            ws.writePng(icon);
    e2e::writeFile(ws.path(folder + "/tobrin_config.xml"), config.xml());
    return ws.run(folder + "/tobrin_config.xml");
}

// One line per map object: plot, object number, kind, style, position,
// label, and the relation row both link tables lead to.
std::vector<std::string> importSummary(const std::u16string& folder)
{
    // Relation rows keyed by ID, each held as "NAME | NOTE". A link to an ID missing here prints
    // as empty text, because operator[] inserts an empty entry.
    std::map<uint32_t, std::string> rows;
    {
        tie::base db;
        // The driver reads the relation tables stored in the import folder. It is detached from db
        // before the block closes, since db was given only its address.
        tie_engine::driverTtr ttr({{"", folder}}, true, false);
        db.registerDriver(&ttr);
        {
            // Reads every row of relation "import" with no filter, taking ID, NAME and NOTE in
            // that order, which out[0], out[1] and out[2] rely on.
            tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem("import")},
                                               {tie::projItem("import", "ID"), tie::projItem("import", "NAME"),
                                                tie::projItem("import", "NOTE")},
                                               tie::predItem()));
            // When exec fails, rows stays empty and the links below print no row text.
            if (select.exec())
                while (select.fetch()) {
                    const auto& out = select.output();
                    rows[uint32_t(out[0].number)] = zarn::toNarrow(out[1].wtext) + " | " + zarn::toNarrow(out[2].wtext);
                }
        }
        db.unregisterDriver(&ttr);
    }
    // The import's two link tables, searched by key below.
    tie_engine::TthFile m2d(folder + u"tie_2_m2d.tth");
    tie_engine::TthFile d2m(folder + u"tie_2_d2m.tth");
    std::vector<std::string> lines;
    magma::MefReader6 reader;
    // EXPECT rather than ASSERT, so a failure is reported and the summary is still built and
    // returned.
    EXPECT_TRUE(reader.open(folder + u"import.mef")) << reader.lastError();
    for (int plot : reader.plots()) {
        EXPECT_TRUE(reader.readPlot(plot)) << reader.lastError();
        for (size_t meat = 0; meat < reader.decoder().count(); ++meat) {
            magma::MpvObject<int32_t> object;
            EXPECT_TRUE(reader.loadObject(plot, uint16_t(meat), object));
            // Gives lines such as "3/0 kind 1 style 2 at X,Y 'Café Vlnka'", with kind, style,
            // position and label exactly as the reader decodes them.
            std::string line = std::to_string(plot) + "/" + std::to_string(meat) + " kind " +
                               std::to_string(object.base.kind) + " style " + std::to_string(object.base.style) +
                               " at " + std::to_string(object.base.point().x) + "," +
                               std::to_string(object.base.point().y) + " '" + zarn::toNarrow(object.text) + "'";
            // A key of the form {255, plot, object} finds the rows this object links to. The first
            // value of each hit is a row ID, which is then looked up in rows.
            auto toRow = m2d.find({255u, uint32_t(plot), uint32_t(meat)});
            for (const auto& link : toRow) {
                line += " -> " + rows[link[0]];
                // The reverse table, keyed {row ID, 255}, lists the objects that row links back
                // to. Each hit adds " <- plot/object", so a consistent round trip shows the line's
                // own plot and number again.
                for (const auto& back : d2m.find({link[0], 255u}))
                    line += " <- " + std::to_string(back[0]) + "/" + std::to_string(back[1]);
            }
            lines.push_back(line);
        }
    }
    // Lines come in plot order, then object order, so comparing two summaries also compares where
    // each object landed.
    return lines;
}

// Everything stored in an archive, its file contents and properties.
std::string archiveBytes(const std::string& path)
{
    // Reads the archive as one stream of all its files' contents, then appends each property as a
    // "name=value" line, so a single text search covers both.
    filedriver::ZarnArchive archive(zarn::toWide(path));
    std::string bytes;
    uint32_t total = 0;
    for (uint32_t i = 0; i < archive.fileCount(); ++i)
        total += archive.fileSize(i);
    std::vector<char> buffer(65536);
    // Reads 64 KiB at a time from a running offset. A zero-length read ends the loop early instead
    // of spinning, and the size check after the loop then reports the shortfall.
    for (uint32_t at = 0; at < total;) {
        uint32_t got = archive.readContents(at, buffer.data(), uint32_t(buffer.size()));
        if (got == 0)
            break;
        bytes.append(buffer.data(), got);
        at += got;
    }
    EXPECT_EQ(bytes.size(), total);
    for (const auto& property : archive.properties())
        bytes += zarn::toNarrow(property.first) + "=" + zarn::toNarrow(property.second) + "\n";
    return bytes;
}

}  // namespace

TEST(SqlImport, SqlitePostgresAndCsvGiveTheSameObjectsRowsAndLinks)
{
    // Needs the PostgreSQL cluster with its fixture tables; without it the test stops here.
    ASSERT_TRUE(clusterWithFixtures());
    Workspace ws;
    std::string password = cluster->password();
    // The SQLite open string has six comma-separated fields: the file path, four empty ones, and
    // the table name.
    ProgramRun fromSqlite =
        importInto(ws, placesConfig(ws, "QSQLITE", fixture("oracle.sqlite") + ",,,,,places"), "sqlite");
    ProgramRun fromPostgres =
        importInto(ws, placesConfig(ws, "QPSQL", cluster->openString("places", password)), "postgres");
    // Read right after the PostgreSQL import, so the log searched for the password holds what the
    // two runs so far left, before the CSV import runs in the same workspace.
    std::string log = e2e::readAll(ws.path("tobrin.log"));
    ProgramRun fromCsv = importInto(ws, placesConfig(ws, "ZARNCSV_DRIVER", fixture("places.csv")), "csv");
    // Each source holds eight rows and gives seven objects, because one row is left without a
    // position.
    for (const ProgramRun* run : {&fromSqlite, &fromPostgres, &fromCsv}) {
        ASSERT_EQ(run->code, 0) << run->out;
        EXPECT_THAT(run->out, HasSubstr("7 map objects loaded."));
        EXPECT_THAT(run->out, HasSubstr("test 8 source objects"));
    }
    // The trailing slash matters, because importSummary appends file names directly to the folder
    // text.
    auto sqlite = importSummary(zarn::toWide(ws.path("sqlite/").string()));
    EXPECT_EQ(sqlite.size(), 7u);
    // Equal summaries mean the same kinds, styles, positions, labels and links, object by object
    // and in the same order.
    EXPECT_EQ(importSummary(zarn::toWide(ws.path("postgres/").string())), sqlite);
    EXPECT_EQ(importSummary(zarn::toWide(ws.path("csv/").string())), sqlite);
    // PrintToString joins all lines, so the search passes when any object carries this label and
    // links to this row.
    EXPECT_THAT(testing::PrintToString(sqlite), HasSubstr("'Café Vlnka' -> Café Vlnka | Staré Město"));

    // The password: not on the console, not in the log, not in the copies.
    EXPECT_THAT(fromPostgres.out, HasSubstr("Warning: The password of the open string was not stored"));
    // Both output streams are searched here; the log and every file the import wrote are searched
    // below.
    EXPECT_THAT(fromPostgres.out + fromPostgres.err, Not(HasSubstr(password)));
    EXPECT_THAT(log, Not(HasSubstr(password)));
    for (const auto& entry : e2e::fs::recursive_directory_iterator(ws.path("postgres")))
        EXPECT_THAT(e2e::readAll(entry.path()), Not(HasSubstr(password))) << entry.path();
    // The stored settings keep the open string as openString gives it with an empty password.
    EXPECT_THAT(e2e::readAll(ws.path("postgres/tobrin_config.xml")),
                HasSubstr("<open_config>" + cluster->openString("places", "") + "</open_config>"));
    // A source that needs no password gets no password warning.
    EXPECT_THAT(fromSqlite.out, Not(HasSubstr("password")));
}

TEST(SqlImport, ThePasswordStaysOutOfTheArchive)
{
    ASSERT_TRUE(clusterWithFixtures());
    Workspace ws;
    Config config = placesConfig(ws, "QPSQL", cluster->openString("places", cluster->password()));
    // Packing writes the import into packed.mca in the workspace root, which archiveBytes then
    // reads back whole.
    config.packed = true;
    ProgramRun run = importInto(ws, config, "packed");
    ASSERT_EQ(run.code, 0) << run.out;
    std::string stored = archiveBytes(ws.path("packed.mca").string());
    // The open string is stored without its password, and the password itself appears in no file
    // content or property.
    EXPECT_THAT(stored, HasSubstr(cluster->openString("places", "")));
    EXPECT_THAT(stored, Not(HasSubstr(cluster->password())));
    EXPECT_THAT(run.out + e2e::readAll(ws.path("tobrin.log")), Not(HasSubstr(cluster->password())));
}

TEST(SqlImport, FailuresEndTheImportWithTheDriversMessage)
{
    ASSERT_TRUE(clusterWithFixtures());
    testing_support::TempDir dir;
    // A SQLite file whose table pages are scribbled over in the middle.
    std::string corrupt = dir.file("corrupt.sqlite");
    // With 20000 rows, opening still succeeds and the damage is met only while reading, as the
    // connection test on the same kind of file shows.
    ASSERT_NO_FATAL_FAILURE(makeCorruptPlaces(corrupt, 20000));
    // Each case lists lines that must all appear in the console output.
    struct Case {
        const char* what;
        std::string driver, source;
        std::vector<std::string> lines;
    } cases[] = {
        {"missing table", "QSQLITE", fixture("oracle.sqlite") + ",,,,,parks",
         {"Error: The table 'parks' is not a table or view of the database.",
          "Cannot connect to a data source."}},
        {"missing file", "QSQLITE", dir.file("none.sqlite") + ",,,,,places", {"unable to open database file"}},
        {"corrupt file", "QSQLITE", corrupt + ",,,,,places",
         {"database disk image is malformed", "Error: quillmoor exception: Reading the data source failed."}},
        {"wrong password", "QPSQL", cluster->openString("places", "wrong-" + cluster->password()),
         {"password authentication failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh workspace per case, so no output or file from one case is seen by the next.
        Workspace ws;
        ProgramRun run = importInto(ws, placesConfig(ws, c.driver, c.source), "out");
        // Exit code 1 for each kind of failure, whether it happens while connecting or partway
        // through reading.
        EXPECT_EQ(run.code, 1) << run.out;
        for (const auto& line : c.lines)
            EXPECT_THAT(run.out, HasSubstr(line));
        EXPECT_THAT(run.out, Not(HasSubstr(cluster->password())));
        // A failed import prints no count of loaded objects.
        EXPECT_THAT(run.out, Not(HasSubstr("map objects loaded")));
        // Opening a missing SQLite file must not create it.
        EXPECT_FALSE(std::filesystem::exists(dir.file("none.sqlite")));
    }
}

// The rows are read on one thread and made into map objects on another: the
// warnings of both parts still come in the order of their first records,
// across batches, and every usable row is loaded.
TEST(SqlImport, WarningsOfReadingAndPlacingKeepTheOrderOfTheirFirstRecords)
{
    testing_support::TempDir dir;
    std::string path = dir.file("mixed.sqlite");
    // Inserts 2000 rows, p1 to p2000, whose rowid equals i; the record numbers in the warnings
    // below rely on this. Row 1900 both lacks lon and has a BLOB district, so it counts in both of
    // the first two warnings.
    std::vector<std::string> statements = {
        "CREATE TABLE places (name TEXT, lon, lat REAL, kind TEXT, district)",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO places SELECT 'p' || i, 14.4 + i / 100000.0, 50.1, 'cafe', 'd' || (i % 7) FROM n",
        "UPDATE places SET lon = NULL WHERE rowid IN (700, 1900)",
        "UPDATE places SET district = X'01' WHERE rowid IN (701, 1900)",
        "UPDATE places SET lon = 'east' WHERE rowid = 1300"};
    ASSERT_NO_FATAL_FAILURE(makeDatabase(path, statements));
    Workspace ws;
    ProgramRun run = importInto(ws, placesConfig(ws, "QSQLITE", path + ",,,,,places"), "out");
    ASSERT_EQ(run.code, 0) << run.out;
    // Rows 700 and 1900 are left out for a missing lon and row 1300 for the text 'east'. A BLOB
    // district only empties that value, so 2000 - 3 = 1997 objects load.
    const std::string lines[] = {
        "Warning: Records with a coordinate column missing or empty left out: 2 records, the first is record 700: p700",
        "Warning: Binary (BLOB) values read as empty values: 2 records, the first is record 701",
        "Warning: Records with an unreadable coordinate text left out: 1 record, the first is record 1300: p1300,east",
        "1997 map objects loaded."};
    // Each search starts after the previous match, so the lines must appear in exactly this order.
    size_t at = 0;
    for (const auto& line : lines) {
        size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
        at = found + line.size();
    }
}
