// The GDAL connection on fixtures made by ogr2ogr
// (tests/meatparser/gdal/fixtures): the same features as GeoPackage, GeoJSON,
// KML and FlatGeobuf give the objects and values of the shapefile; projected
// GeoPackages land without a recipe where PROJ puts them; a layer without a
// coordinate system takes the recipe; bad sources fail with GDAL's reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "import/ImportDataConnection.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "support/WktVertices.h"
#include "tobrin/TobrinCore.h"
#include "zarn/text.h"

using testing::HasSubstr;
using Point = magma::TmPoint<int32_t>;

namespace {

const std::string fixtures = TOBRIN_SOURCE_DIR "/tests/meatparser/gdal/fixtures/";
const std::string shpFixtures = TOBRIN_SOURCE_DIR "/tests/meatparser/shp/fixtures/";
const char* britishGrid = "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]";

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Element {
    int record;
    int kind;
    std::vector<Point> points;
    std::u16string label;
};

// A connection of a core without an IDC file, drawing everything with a
// default style of the meaning.
struct Source {
    tobrin::TobrinCore core{u""};
    import::ImportDataConnection* connection = nullptr;

    explicit Source(const char* identifier) { connection = core.createConnection(identifier); }
    ~Source() { core.releaseConnection(connection); }
    bool open(const std::string& path) { return connection->open(zarn::toWide(path)); }
    void draw(int32_t meaning, const std::string& labelColumn = "") {
        styles::StyleList list;
        list.addStyle(meaning, u"");
        connection->setStyles(list, u"");
        connection->setProperty(-1, import::PropertyTextColumn);
        if (!labelColumn.empty()) connection->setProperty(column(labelColumn), import::PropertyTextColumn);
    }
    // The column of that name in any case, or -1.
    int32_t column(const std::string& name) const {
        auto names = connection->columnNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (lower(zarn::toNarrow(names[i])) == lower(name)) return int32_t(i);
        return -1;
    }
    std::vector<Element> elements;
    std::vector<std::vector<std::u16string>> rows;
    void readAll() {
        int record = 0;
        while (connection->next()) {
            ++record;
            rows.push_back(connection->values());
            for (int32_t i = 0; i < connection->record().count(); ++i) {
                auto object = connection->record().object(i);
                Element e{record, object.base.kind, object.points, object.text};
                if (object.base.kind == 1) e.points = {object.base.point()};
                elements.push_back(e);
            }
        }
    }
};

bool asNumber(const std::u16string& text, double& value) {
    std::string narrow = zarn::toNarrow(text);
    if (narrow.empty()) return false;
    char* end = nullptr;
    value = std::strtod(narrow.c_str(), &end);
    return end && *end == '\0';
}

std::vector<Point> allVertices(const std::vector<Element>& elements) {
    std::vector<Point> points;
    for (const Element& e : elements) points.insert(points.end(), e.points.begin(), e.points.end());
    return points;
}

}  // namespace

// The same features through ogr2ogr into four formats: every format gives the
// shapefile's records, objects (kind, vertices, icon labels) and values
// (matched by column name; numbers compared as numbers, as the dBase file
// keeps its own decimal places).
TEST(GdalConnection, EveryFormatImportsLikeTheShapefileOfTheSameData) {
    const struct {
        const char* name;
        int32_t meaning;
    } layers[] = {{"points", 1}, {"lines", 2}, {"areas", 4}};
    for (const auto& layer : layers) {
        Source shp("ZARNGIS_ARCINFO");
        ASSERT_TRUE(shp.open(fixtures + layer.name)) << shp.connection->lastError();
        shp.connection->setCoordinateColumns("[Format( 3 )]", {});
        shp.draw(layer.meaning, "name");
        shp.readAll();
        ASSERT_FALSE(shp.elements.empty());
        const auto shpColumns = shp.connection->columnNames();

        for (const char* extension : {"gpkg", "geojson", "kml", "fgb"}) {
            const std::string path = fixtures + layer.name + "." + extension;
            SCOPED_TRACE(path);
            Source gdal("ZARNGIS_GDAL");
            ASSERT_TRUE(gdal.open(path)) << gdal.connection->lastError();
            EXPECT_EQ(gdal.connection->count(), shp.connection->count());
            gdal.draw(layer.meaning, "name");
            gdal.readAll();
            EXPECT_TRUE(gdal.connection->warnings().empty());

            ASSERT_EQ(gdal.elements.size(), shp.elements.size());
            for (size_t i = 0; i < shp.elements.size(); ++i) {
                EXPECT_EQ(gdal.elements[i].record, shp.elements[i].record);
                EXPECT_EQ(gdal.elements[i].kind, shp.elements[i].kind);
                EXPECT_EQ(gdal.elements[i].points, shp.elements[i].points) << "element " << i;
                EXPECT_EQ(gdal.elements[i].label, shp.elements[i].label);
            }
            ASSERT_EQ(gdal.rows.size(), shp.rows.size());
            for (size_t c = 0; c < shpColumns.size(); ++c) {
                const int32_t other = gdal.column(zarn::toNarrow(shpColumns[c]));
                ASSERT_GE(other, 0) << zarn::toNarrow(shpColumns[c]);
                for (size_t r = 0; r < shp.rows.size(); ++r) {
                    const std::u16string& want = shp.rows[r][c];
                    const std::u16string& got = gdal.rows[r][size_t(other)];
                    double a, b;
                    if (asNumber(want, a) && asNumber(got, b))
                        EXPECT_EQ(a, b) << "row " << r;
                    else
                        EXPECT_EQ(zarn::toNarrow(got), zarn::toNarrow(want)) << "row " << r;
                }
            }
            const std::u16string nameColumn = gdal.connection->columnNames()[size_t(gdal.column("name"))];
            std::set<std::u16string> names = gdal.connection->distinctValues(nameColumn, 100);
            EXPECT_EQ(names, shp.connection->distinctValues(u"name", 100));
        }
    }
}

// Layers in British National Grid and New Zealand TM, given no recipe (and
// one that would be wrong for them): every vertex within a thousandth of an
// arc second of the position PROJ gives.
TEST(GdalConnection, ProjectedLayersLandWherePROJPutsThemWithoutARecipe) {
    const struct {
        const char* source;
        const char* reference;
        int32_t meaning;
    } cases[] = {{"osgb.gpkg|points", "osgb_points.csv", 1},
                 {"osgb.gpkg|lines", "osgb_lines.csv", 2},
                 {"osgb.gpkg|areas", "osgb_areas.csv", 4},
                 {"nztm.gpkg", "nztm_places.csv", 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.source);
        for (const char* recipe : {"", "[Format( 3 )]"}) {
            Source gdal("ZARNGIS_GDAL");
            ASSERT_TRUE(gdal.open(fixtures + k.source)) << gdal.connection->lastError();
            EXPECT_EQ(gdal.connection->coordinateMode(), 2);
            if (*recipe) gdal.connection->setCoordinateColumns(recipe, {});
            gdal.draw(k.meaning);
            gdal.readAll();
            const std::vector<Point> expected = testing_support::wktVertices(fixtures + k.reference);
            const std::vector<Point> got = allVertices(gdal.elements);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_LE(std::abs(got[i].x - expected[i].x), 1) << i;
                EXPECT_LE(std::abs(got[i].y - expected[i].y), 1) << i;
            }
            EXPECT_TRUE(gdal.connection->warnings().empty());
        }
    }
}

// A layer without a coordinate system (the British National Grid points of
// the shapefile tests, copied into FlatGeobuf without one) is converted by the
// configured recipe exactly as the shapefile is; with the default recipe
// (decimal degrees) its metres convert to nothing, counted, none at (0,0).
TEST(GdalConnection, ALayerWithoutACoordinateSystemTakesTheRecipe) {
    Source shp("ZARNGIS_ARCINFO");
    ASSERT_TRUE(shp.open(shpFixtures + "osgb_points")) << shp.connection->lastError();
    shp.connection->setCoordinateColumns(britishGrid, {});
    shp.draw(1);
    shp.readAll();

    Source gdal("ZARNGIS_GDAL");
    ASSERT_TRUE(gdal.open(fixtures + "nocrs.fgb")) << gdal.connection->lastError();
    gdal.connection->setCoordinateColumns(britishGrid, {});
    gdal.draw(1);
    gdal.readAll();
    ASSERT_EQ(gdal.elements.size(), 3u);
    EXPECT_EQ(allVertices(gdal.elements), allVertices(shp.elements));

    Source plain("ZARNGIS_GDAL");
    ASSERT_TRUE(plain.open(fixtures + "nocrs.fgb"));
    plain.connection->setCoordinateColumns("", {});
    plain.draw(1);
    plain.readAll();
    EXPECT_TRUE(plain.elements.empty());
    const auto& warnings = plain.connection->warnings().entries();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0].reason, HasSubstr("a vertex could not be converted"));
    EXPECT_EQ(warnings[0].count, 3);
}

// Sources GDAL cannot read as vector data: open fails with GDAL's reason.
TEST(GdalConnection, BadSourcesFailWithGdalsReason) {
    const struct {
        std::string source;
        const char* says;
    } cases[] = {
        {fixtures + "absent.gpkg", "No such file or directory"},
        {fixtures + "broken.gpkg", "not recognized as a supported file format"},
        {fixtures + "raster.tif", "not recognized as a supported file format"},
        {fixtures + "osgb.gpkg|roads", "has no layer named 'roads'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.source);
        Source gdal("ZARNGIS_GDAL");
        EXPECT_FALSE(gdal.open(k.source));
        EXPECT_FALSE(gdal.connection->isOpen());
        EXPECT_THAT(gdal.connection->lastError(), HasSubstr(k.says));
        EXPECT_FALSE(gdal.connection->next());
    }
}

TEST(GdalConnection, TitleNamesDatasetLayerAndDriverAndHidesPasswords) {
    Source gdal("ZARNGIS_GDAL");
    EXPECT_EQ(gdal.connection->sourceTitle(u"PG:dbname=maps password=Secret1 user=ann"),
              u"GDAL: PG:dbname=maps password=*** user=ann");
    ASSERT_TRUE(gdal.open(fixtures + "osgb.gpkg|points"));
    EXPECT_EQ(zarn::toNarrow(gdal.connection->sourceTitle(zarn::toWide(fixtures + "osgb.gpkg|points"))),
              "GDAL: " + fixtures + "osgb.gpkg, layer points (GPKG)");
    EXPECT_EQ(gdal.connection->supportedMeanings(), 1);
}
