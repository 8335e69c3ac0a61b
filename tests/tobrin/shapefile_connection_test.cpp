// The shapefile and dBase connections on fixtures made by ogr2ogr
// (tests/meatparser/shp/fixtures): projected shapefiles read at the positions
// PROJ gives, records and parts left out with counted warnings, the files'
// faults, and a dBase table placed through its coordinate columns.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/GisConnection.h"
#include "tobrin/RawConnection.h"
#include "tobrin/TobrinCore.h"
#include "tobrin_fixtures.h"
#include "zarn/text.h"

using tobrin_fixtures::TempFolder;
using Point = magma::TmPoint<int32_t>;

namespace {

const std::string fixtures = TOBRIN_SOURCE_DIR "/tests/meatparser/shp/fixtures/";
const char* britishGrid = "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]";

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A connection of a core without an IDC file, drawing everything with a
// default style of the meaning.
struct Source {
    tobrin::TobrinCore core{u""};
    import::ImportDataConnection* connection = nullptr;

    explicit Source(const char* identifier) { connection = core.createConnection(identifier); }
    ~Source() { core.releaseConnection(connection); }
    void draw(int32_t meaning) {
        styles::StyleList list;
        list.addStyle(meaning, u"");
        connection->setStyles(list, u"");
    }
    // Every element of every record: record number (1-based), element.
    std::vector<std::pair<int, magma::MpvObject<int32_t>>> readAll() {
        std::vector<std::pair<int, magma::MpvObject<int32_t>>> out;
        int record = 0;
        while (connection->next()) {
            ++record;
            for (int32_t i = 0; i < connection->record().count(); ++i)
                out.emplace_back(record, connection->record().object(i));
        }
        return out;
    }
};

// The positions PROJ gives for the vertices of a fixture, per record and part.
std::map<std::pair<int, int>, std::vector<Point>> projPositions(const std::string& name) {
    std::map<std::pair<int, int>, std::vector<Point>> parts;
    std::istringstream in(fileBytes(fixtures + name + ".positions"));
    int record, part;
    double x, y, lon, lat;
    while (in >> record >> part >> x >> y >> lon >> lat)
        parts[{record, part}].push_back(
            Point{int32_t(std::floor(lon * 3600000.0 + 0.5)), int32_t(std::floor(lat * 3600000.0 + 0.5))});
    return parts;
}

}  // namespace

// Icons, lines and areas of shapefiles in British National Grid, with the
// TMercator recipe, against the positions PROJ gives (within 1 msec).
TEST(ArcinfoConnection, ProjectedShapefilesReadAtThePositionsProjGives) {
    const struct {
        const char* name;
        int32_t meaning;
    } cases[] = {{"osgb_points", styles::MeaningIcon},
                 {"osgb_lines", styles::MeaningLine},
                 {"osgb_areas", styles::MeaningArea}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Source s("ZARNGIS_ARCINFO");
        ASSERT_TRUE(s.connection->open(zarn::toWide(fixtures + k.name))) << s.connection->lastError() << fixtures;
        EXPECT_EQ(s.connection->supportedMeanings(), k.meaning);
        EXPECT_EQ(s.connection->columnNames(), (std::vector<std::u16string>{u"name"}));
        s.connection->setCoordinateColumns(britishGrid, {});
        s.draw(k.meaning);
        auto expected = projPositions(k.name);
        auto elements = s.readAll();
        ASSERT_EQ(elements.size(), expected.size());
        std::map<int, int> partOfRecord;
        for (const auto& [record, object] : elements) {
            int part = ++partOfRecord[record];
            const std::vector<Point>& want = expected[{record, part}];
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(object.base.kind, k.meaning);
            std::vector<Point> got =
                k.meaning == styles::MeaningIcon ? std::vector<Point>{object.base.point()} : object.points;
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].x, want[i].x, 1);
                EXPECT_NEAR(got[i].y, want[i].y, 1);
            }
        }
        EXPECT_TRUE(s.connection->warnings().empty());
    }
}

// A recipe that converts nothing, or none at all, leaves out every part with
// a counted warning: no element is placed anywhere.
TEST(ArcinfoConnection, ARecipeThatFailsEverywherePlacesNothing) {
    for (const char* recipe : {"", "[Format( 3 )]", "[NoSuchStep()]"}) {
        SCOPED_TRACE(recipe);
        Source s("ZARNGIS_ARCINFO");
        ASSERT_TRUE(s.connection->open(zarn::toWide(fixtures + "osgb_areas")));
        s.connection->setCoordinateColumns(recipe, {});
        s.draw(styles::MeaningArea);
        EXPECT_TRUE(s.readAll().empty());
        ASSERT_EQ(s.connection->warnings().entries().size(), 1u);
        const auto& w = s.connection->warnings().entries()[0];
        EXPECT_EQ(w.count, 4);  // every ring of both records
        EXPECT_EQ(w.firstRecord, 1);
    }
}

TEST(ArcinfoConnection, LeftOutRecordsAndFaultsOfTheFiles) {
    {  // A record flagged deleted adds nothing, in step with its shape.
        Source s("ZARNGIS_ARCINFO");
        ASSERT_TRUE(s.connection->open(zarn::toWide(fixtures + "deleted")));
        s.draw(styles::MeaningIcon);
        auto elements = s.readAll();
        ASSERT_EQ(elements.size(), 2u);
        EXPECT_EQ(elements[1].first, 3);
        ASSERT_EQ(s.connection->warnings().entries().size(), 1u);
        EXPECT_EQ(s.connection->warnings().entries()[0].firstRecord, 2);
    }
    {  // A multipoint gives one icon per point; null shapes add nothing.
        Source s("ZARNGIS_ARCINFO");
        ASSERT_TRUE(s.connection->open(zarn::toWide(fixtures + "multipoint")));
        s.draw(styles::MeaningIcon);
        EXPECT_EQ(s.readAll().size(), 5u + 1u + 0u + 2u);
        EXPECT_TRUE(s.connection->warnings().empty());
    }
    TempFolder dir;
    auto copy = [&](const std::string& from, const std::string& to) {
        dir.write(to, fileBytes(fixtures + from));
    };
    {  // .shp and .dbf of different lengths: the shorter one ends the import.
        copy("line.shp", "mixed.shp");
        copy("line.shx", "mixed.shx");
        copy("places.dbf", "mixed.dbf");
        Source s("ZARNGIS_ARCINFO");
        ASSERT_TRUE(s.connection->open(dir.file("mixed")));
        EXPECT_EQ(s.connection->count(), 5);
        s.draw(styles::MeaningLine);
        int records = 0;
        while (s.connection->next()) ++records;
        EXPECT_EQ(records, 3);
        ASSERT_EQ(s.connection->warnings().entries().size(), 1u);
        EXPECT_EQ(s.connection->warnings().entries()[0].count, 2);
    }
    {  // Missing companions are named.
        copy("line.shp", "nodbf.shp");
        copy("line.shx", "nodbf.shx");
        copy("line.shp", "noshx.shp");
        copy("line.dbf", "noshx.dbf");
        Source s("ZARNGIS_ARCINFO");
        EXPECT_FALSE(s.connection->open(dir.file("nodbf")));
        EXPECT_NE(s.connection->lastError().find("nodbf.dbf"), std::string::npos) << s.connection->lastError();
        EXPECT_FALSE(s.connection->open(dir.file("noshx")));
        EXPECT_NE(s.connection->lastError().find("noshx.shx'."), std::string::npos) << s.connection->lastError();
        EXPECT_FALSE(s.connection->next());
    }
}

// A dBase table on its own: rows placed through coordinate columns, texts in
// the table's code page, a deleted row left out with a warning.
TEST(DbfConnection, RowsPlacedThroughCoordinateColumns) {
    Source s("ZARNDBF_DRIVER");
    ASSERT_TRUE(s.connection->open(zarn::toWide(fixtures + "table_xy.dbf"))) << s.connection->lastError();
    EXPECT_EQ(s.connection->count(), 5);
    EXPECT_EQ(s.connection->coordinateMode(), 1);
    EXPECT_EQ(s.connection->columnNames(), (std::vector<std::u16string>{u"id", u"name", u"lon", u"lat"}));
    s.connection->setCoordinateColumns("[Format( 3 )]", {u"lon", u"lat"});
    s.connection->setProperty(1, import::PropertyTextColumn);
    s.draw(styles::MeaningIcon);
    std::vector<std::u16string> labels;
    std::vector<Point> points;
    int rows = 0;
    while (s.connection->next()) {
        ++rows;
        for (int32_t i = 0; i < s.connection->record().count(); ++i) {
            labels.push_back(s.connection->record().object(i).text);
            points.push_back(s.connection->record()[i].point());
        }
    }
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Площадь", u"Невский", u"Казань"}));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (Point{int32_t(std::lround(37.6173 * 3600000)), int32_t(std::lround(55.7558 * 3600000))}));
    // The deleted row 3, and row 4 without coordinates, each counted.
    ASSERT_EQ(s.connection->warnings().entries().size(), 2u);
    EXPECT_EQ(s.connection->warnings().entries()[0].reason, "Records flagged deleted left out");
    EXPECT_EQ(s.connection->warnings().entries()[0].firstRecord, 3);
    EXPECT_EQ(s.connection->warnings().entries()[1].firstRecord, 4);
    // Distinct values skip the deleted row.
    EXPECT_EQ(s.connection->distinctValues(u"name", 10), (std::set<std::u16string>{u"Казань", u"Невский", u"Площадь", u"без места"}));
}
