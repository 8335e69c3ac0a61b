// The summary, the GeoJSON and the CSV of imported sheets compared with the
// source rows and with the relation as the system's reader sees it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <map>

#include "inspect_support.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"

using namespace inspect_test;
using testing::HasSubstr;

namespace {

// Linear search over the sample places by name. It returns nullptr when none matches, which
// callers assert against.
const Place* placeNamed(const std::string& name)
{
    for (const auto& p : places())
        if (p.name == name)
            return &p;
    return nullptr;
}

// The largest grid step of the sample sheets is far below this (the plots of
// a five-point sheet are coarse; the check is that positions are not off by
// more than the map's quantisation of such a sheet).
constexpr int64_t quantisation = 1 << 12;

// Converts a JSON number, read as a double, with the same mapUnits used for the source places, so
// both sides compare in the same units.
int32_t unitsOf(json_object* number)
{
    return mapUnits(json_object_get_double(number));
}

// Gives "<null>" when the key is absent or its value is JSON null, so a missing property differs
// from an empty string. json-c renders non-string values as their JSON text, so a numeric style
// compares as "1".
std::string textOf(json_object* object, const char* key)
{
    json_object* value = nullptr;
    if (!json_object_object_get_ex(object, key, &value) || !value)
        return "<null>";
    return json_object_get_string(value);
}

// Reads the "import" relation through the query engine over the folder and maps each ID to its
// NAME and NOTE. The query is scoped so it ends before the driver is unregistered.
std::map<uint32_t, std::pair<std::string, std::string>> relationRows(const std::u16string& folder)
{
    std::map<uint32_t, std::pair<std::string, std::string>> rows;
    tie::base db;
    tie_engine::driverTtr ttr({{"", folder}}, true, false);
    db.registerDriver(&ttr);
    {
        tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem("import")},
                                           {tie::projItem("import", "ID"), tie::projItem("import", "NAME"),
                                            tie::projItem("import", "NOTE")},
                                           tie::predItem()));
        // If the query fails to run, the map stays empty and the caller's row count check fails.
        if (select.exec())
            while (select.fetch()) {
                const auto& out = select.output();
                rows[uint32_t(out[0].number)] = {zarn::toNarrow(out[1].wtext), zarn::toNarrow(out[2].wtext)};
            }
    }
    db.unregisterDriver(&ttr);
    return rows;
}

// Splits one CSV line of the export (quoted fields with doubled quotes).
std::vector<std::string> csvFields(const std::string& line)
{
    // Starts with one empty field, so an empty line gives one empty field. Quotes toggle quoting,
    // a doubled quote inside quotes adds one quote, and commas split only outside quotes. For
    // example, 1,"a,""b""",x gives 1 then a,"b" then x.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

TEST(InspectExports, SummaryShowsIdentityFilesObjectsAndLinks)
{
    Workspace ws;
    importPlaces(ws, "sheet", true);
    ProgramRun run = inspect(ws, "sheet.mca");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* expected :
         {"Archive: sheet.mca", "property sheet_id = inspect_sheet", "caption       Inspected",
          "purpose       import", "data version  1002", "import.mef", "tie_2_d2m.tth", "tobrin_config.dcb",
          "Objects: 5 in ", "style 1 \"cafe\"", "style 2 \"pub\"", "Relation \"import\": 5 rows",
          "Links: every object has its row and every row its object, both ways"})
        EXPECT_THAT(run.out, HasSubstr(expected)) << expected;
    // Each style's line must end with the count 2.
    EXPECT_THAT(run.out, testing::ContainsRegex("icon +style 1 \"cafe\" +2\n"));
    EXPECT_THAT(run.out, testing::ContainsRegex("icon +style 2 \"pub\" +2\n"));

    // The unpacked folder reads the same, without archive lines.
    importPlaces(ws, "folder", false);
    ProgramRun folder = inspect(ws, "folder");
    ASSERT_EQ(folder.code, 0) << folder.out << folder.err;
    EXPECT_THAT(folder.out, HasSubstr("Folder: folder (unpacked)"));
    EXPECT_THAT(folder.out, HasSubstr("Links: every object has its row"));
}

TEST(InspectExports, GeoJsonHoldsEveryObjectAtItsSourcePositionAndParses)
{
    Workspace ws;
    importPlaces(ws, "sheet", true);
    ProgramRun run = inspect(ws, "sheet.mca --geojson out.geojson");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    std::string text = readAll(ws.path("out.geojson"));
    // "-" writes to standard output, which must match the file byte for byte.
    ProgramRun toOut = inspect(ws, "sheet.mca --geojson -");
    EXPECT_EQ(toOut.out, text);

    json_tokener* tokener = json_tokener_new();
    // Parsed with the explicit length, and the error is checked before the tokener is freed. root
    // is released with json_object_put at the end.
    json_object* root = json_tokener_parse_ex(tokener, text.c_str(), int(text.size()));
    ASSERT_EQ(json_tokener_get_error(tokener), json_tokener_success) << text;
    json_tokener_free(tokener);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(textOf(root, "type"), "FeatureCollection");
    json_object* features = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(root, "features", &features));
    ASSERT_EQ(json_object_array_length(features), places().size());

    std::set<std::string> ids;
    for (size_t i = 0; i < json_object_array_length(features); ++i) {
        json_object* feature = json_object_array_get_idx(features, i);
        json_object *geometry = nullptr, *properties = nullptr, *coordinates = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(feature, "geometry", &geometry));
        ASSERT_TRUE(json_object_object_get_ex(feature, "properties", &properties));
        EXPECT_EQ(textOf(geometry, "type"), "Point");
        ASSERT_TRUE(json_object_object_get_ex(geometry, "coordinates", &coordinates));
        // Features are matched to places by NAME, so their order in the file does not matter.
        const Place* place = placeNamed(textOf(properties, "NAME"));
        ASSERT_NE(place, nullptr) << textOf(properties, "NAME");
        // Positions may differ from the source by at most quantisation map units on each axis.
        EXPECT_LE(std::llabs(int64_t(unitsOf(json_object_array_get_idx(coordinates, 0))) - mapUnits(place->lon)),
                  quantisation);
        EXPECT_LE(std::llabs(int64_t(unitsOf(json_object_array_get_idx(coordinates, 1))) - mapUnits(place->lat)),
                  quantisation);
        EXPECT_EQ(textOf(properties, "NOTE"), place->note);
        // cafe maps to style 1, pub to 2 and any other kind to 0, whose style_name is empty.
        std::string style = place->kind == "cafe" ? "1" : place->kind == "pub" ? "2" : "0";
        EXPECT_EQ(textOf(properties, "style"), style);
        EXPECT_EQ(textOf(properties, "style_name"), place->kind == "other" ? "" : place->kind);
        // insert() returns false in .second for an ID already seen, so IDs must be unique.
        EXPECT_TRUE(ids.insert(textOf(properties, "ID")).second);
        EXPECT_NE(textOf(properties, "plot"), "<null>");
        EXPECT_NE(textOf(properties, "object"), "<null>");
    }
    json_object_put(root);

    // A trusted reader agrees, where it is installed.
    if (std::system("command -v ogrinfo >/dev/null 2>&1") == 0) {
        // Paths are single-quoted for the shell, and all output goes to a file so a failure can
        // show it.
        std::string command = "ogrinfo -ro -al -so '" + ws.path("out.geojson").string() + "' > '" +
                              ws.path("ogrinfo.txt").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readAll(ws.path("ogrinfo.txt"));
        EXPECT_THAT(readAll(ws.path("ogrinfo.txt")), HasSubstr("Feature Count: 5"));
    }
}

TEST(InspectExports, CsvEqualsTheRelationWithEachRowsPosition)
{
    Workspace ws;
    importPlaces(ws, "folder", false);
    ProgramRun run = inspect(ws, "folder --csv rows.csv");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    std::vector<std::string> rows = lines(readAll(ws.path("rows.csv")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "ID,NAME,NOTE,LON,LAT");
    // The relation is read independently of the program under test, through the query engine.
    auto relation = relationRows(zarn::toWide(ws.path("folder/").string()));
    // One CSV line per relation row, plus the header.
    ASSERT_EQ(rows.size(), relation.size() + 1);
    for (size_t i = 1; i < rows.size(); ++i) {
        std::vector<std::string> fields = csvFields(rows[i]);
        ASSERT_EQ(fields.size(), 5u) << rows[i];
        uint32_t id = uint32_t(std::stoul(fields[0]));
        ASSERT_TRUE(relation.count(id)) << rows[i];
        EXPECT_EQ(fields[1], relation[id].first);
        EXPECT_EQ(fields[2], relation[id].second);
        const Place* place = placeNamed(fields[1]);
        ASSERT_NE(place, nullptr) << rows[i];
        // LON and LAT are parsed, converted to map units and held to the same tolerance as the
        // GeoJSON.
        EXPECT_LE(std::llabs(int64_t(mapUnits(std::stod(fields[3]))) - mapUnits(place->lon)), quantisation);
        EXPECT_LE(std::llabs(int64_t(mapUnits(std::stod(fields[4]))) - mapUnits(place->lat)), quantisation);
    }
}

// Bad input: one clear line on standard error, exit 1, never a crash.
TEST(InspectExports, BadInputGivesOneErrorLine)
{
    Workspace ws;
    importPlaces(ws, "sheet", true);
    writeFile(ws.path("notes.txt"), "not a sheet at all\n");
    fs::create_directories(ws.path("empty"));
    struct Case {
        const char* args;
        const char* message;
    };
    // The cases cover a missing path, a file that is no archive, an empty folder lacking each
    // action's first needed file, and an output that cannot be created.
    const Case cases[] = {
        {"missing.mca", "does not exist"},
        {"notes.txt", "is not a readable sheet archive"},
        {"empty --geojson -", "import.ttr: the file is missing"},
        {"empty --csv out.csv", "import.ttr: the file is missing"},
        {"empty --png out.png", "import.mef: the file is missing"},
        {"sheet.mca --geojson no/such/folder/out.json", "cannot create"},
    };
    for (const auto& c : cases) {
        ProgramRun run = inspect(ws, c.args);
        EXPECT_EQ(run.code, 1) << c.args << "\n" << run.out << run.err;
        // Exactly one line, carrying the program's prefix and the expected message.
        ASSERT_EQ(lines(run.err).size(), 1u) << c.args << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr("tobrin-inspect: ")) << c.args;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.args << "\n" << run.err;
    }
    // Command-line mistakes give the usage text and exit 2.
    for (const char* args : {"", "sheet.mca --bogus", "sheet.mca --check --csv x", "sheet.mca --size 10x10",
                             "sheet.mca --png p.png --size 0x5", "sheet.mca --png p.png --bbox 3,2,1,0"}) {
        ProgramRun run = inspect(ws, args);
        EXPECT_EQ(run.code, 2) << args << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr("Usage: tobrin-inspect")) << args;
    }
    // --help succeeds and prints the usage on standard output.
    ProgramRun help = inspect(ws, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, HasSubstr("--geojson FILE"));
}
