// The OV2, GPX and editable XML connections over their real readers and the
// reference fixtures: elements of each kind, styles by column value or by the
// source's own style, and the counted points without a position.
#include <gtest/gtest.h>

#include <string>

#include "import/ImportDataConnection.h"
#include "magma/model/MpvObject.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/GisConnection.h"
#include "tobrin/GisDriver.h"
#include "tobrin_fixtures.h"
#include "zarn/text.h"

namespace {

// Returns the fixture path without an extension; the connection adds its own, as the "File:
// babel.ov2" title in the OV2 test shows.
std::u16string pointListFixture(const std::string& base)
{
    return zarn::toWide(std::string(TOBRIN_SOURCE_DIR) + "/tests/meatparser/pointlists/fixtures/" + base);
}

// A flattened copy of one drawn element: its kind, its style index in the list passed to
// setStyles, its positions and its label.
struct Drawn {
    int kind;
    int style;
    std::vector<magma::TmPoint<int32_t>> points;
    std::u16string label;
};

// Every element of every record.
std::vector<Drawn> drawAll(import::ImportDataConnection& c)
{
    std::vector<Drawn> drawn;
    while (c.next()) {
        for (int32_t i = 0; i < c.record().count(); ++i) {
            magma::MpvObject<int32_t> object = c.record().object(i);
            Drawn d{object.base.kind, object.base.style, {}, object.text};
            // Kinds 1 and 16 carry a single position in base, so it is copied as a one-point list;
            // every other kind lists its vertices in points.
            if (object.base.kind == 1 || object.base.kind == 16)
                d.points.push_back(object.base.point());
            else
                d.points.assign(object.points.begin(), object.points.end());
            drawn.push_back(d);
        }
    }
    return drawn;
}

// Index 0 is an unnamed default style of the meaning and each name follows in order, so names[i]
// ends at index i + 1. In the OV2 test "Café 0, note 0" is style 1 and "Naïve 89, note 89" is
// style 2.
styles::StyleList configured(int32_t meaning, std::vector<std::u16string> names)
{
    styles::StyleList list;
    list.addStyle(meaning, u"");
    for (const auto& name : names)
        list.addStyle(meaning, name);
    return list;
}

class PointListConnections : public testing::Test {
protected:
    import::ImportDataConnection* make(const char* identifier)
    {
        import::ImportDataConnection* c = driver.createConnection(identifier);
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_NE(c, nullptr);
        return c;
    }
    // One driver for every connection a test makes; each test releases its connections itself.
    tobrin::GisDriver driver;
};

TEST_F(PointListConnections, Ov2IconsStyledByTheNameColumn)
{
    import::ImportDataConnection* c = make("ZARNGIS_OV2");
    std::u16string source = pointListFixture("babel");
    EXPECT_EQ(c->sourceTitle(source), u"File: babel.ov2");
    ASSERT_TRUE(c->open(source)) << c->lastError();
    EXPECT_EQ(c->count(), 240);
    EXPECT_EQ(c->columnNames(), std::vector<std::u16string>{u"name"});
    EXPECT_EQ(c->supportedMeanings(), 1);
    // Icons pick the style whose name equals their "name" value; a value not in the list falls to
    // the default at index 0.
    c->setStyles(configured(styles::MeaningIcon, {u"Caf\u00e9 0, note 0", u"Na\u00efve 89, note 89"}), u"name");
    c->setProperty(0, import::PropertyTextColumn);
    std::vector<Drawn> drawn = drawAll(*c);
    ASSERT_EQ(drawn.size(), 240u);
    EXPECT_EQ(drawn[0].label, u"Na\u00efve 89, note 89");  // gpsbabel's first point
    EXPECT_EQ(drawn[0].style, 2);
    // Positions are in thousandths of an arc second: -176.48928 × 3600000 = -635361408.
    EXPECT_EQ(drawn[0].points[0].x, -635361408);              // -176.48928 degrees
    EXPECT_EQ(drawn[0].points[0].y, -126602640);              // -35.1674 degrees
    int bakeries = 0;
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.kind, 1);
        if (d.label == u"Caf\u00e9 0, note 0") {
            EXPECT_EQ(d.style, 1);
            ++bakeries;
        }
    }
    EXPECT_EQ(bakeries, 1);
    // One entry counts all 240 records, not one entry per record.
    ASSERT_EQ(c->warnings().entries().size(), 1u);  // names written in Windows-1252
    EXPECT_EQ(c->warnings().entries()[0].count, 240);
    driver.releaseConnection(c);
}

TEST_F(PointListConnections, GpxWaypointsAndTracksWithDroppedPointsCounted)
{
    tobrin_fixtures::TempFolder folder;
    folder.write("walk.gpx",
                 "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" version=\"1.0\">"
                 "<wpt lat=\"50\" lon=\"14\"><name>Start</name><type>hut</type></wpt>"
                 "<wpt lat=\"1e300\" lon=\"14\"><name>Broken</name></wpt>"
                 "<wpt lon=\"14\"><name>Half</name></wpt>"
                 "<trk><name>Loop</name><trkseg><trkpt lat=\"50\" lon=\"14\"/><trkpt lat=\"50.1\" lon=\"14\"/></trkseg>"
                 "<trkseg><trkpt lat=\"51\" lon=\"15\"/><trkpt lat=\"NaN\" lon=\"15\"/><trkpt lat=\"51.2\" lon=\"15\"/></trkseg></trk>"
                 "</gpx>\n");
    import::ImportDataConnection* c = make("ZARNGIS_GPX");
    ASSERT_TRUE(c->open(zarn::toWide(folder.folder() + "/walk"))) << c->lastError();
    // Three waypoints and one track make 4 records. Only "Start" and the two track segments are
    // drawn: "Broken" (latitude 1e300) and "Half" (no latitude) give no element.
    EXPECT_EQ(c->count(), 4);
    // A bit mask of the meanings: 1 icons, 2 lines.
    EXPECT_EQ(c->supportedMeanings(), 1 | 2);
    // Waypoints styled by "class_type"; the track keeps its own line style.
    c->setStyles(configured(styles::MeaningIcon, {u"hut"}), u"class_type");
    c->setProperty(0, import::PropertyTextColumn);
    std::vector<Drawn> drawn = drawAll(*c);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, 1);
    EXPECT_EQ(drawn[0].style, 1);
    EXPECT_EQ(drawn[0].label, u"Start");
    // x is longitude: 14 × 3600000 = 50400000, and 50 × 3600000 = 180000000 for y.
    EXPECT_EQ(drawn[0].points[0], (magma::TmPoint<int32_t>{50400000, 180000000}));
    EXPECT_EQ(drawn[1].kind, 2);
    EXPECT_EQ(drawn[1].points.size(), 2u);
    EXPECT_EQ(drawn[2].kind, 2);
    EXPECT_EQ(drawn[2].points.size(), 2u);  // the NaN point left out
    ASSERT_EQ(c->warnings().entries().size(), 1u);
    // The count is 3: the two waypoints left out and the NaN track point.
    EXPECT_EQ(c->warnings().entries()[0].count, 3);
    driver.releaseConnection(c);

    // A document that cannot be read names the file and the reason.
    folder.write("bad.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"></gpx>");
    c = make("ZARNGIS_GPX");
    EXPECT_FALSE(c->open(zarn::toWide(folder.folder() + "/bad")));
    EXPECT_NE(c->lastError().find("Can't read the GPX file '" + folder.folder() + "/bad.gpx': "),
              std::string::npos)
        << c->lastError();
    // The reader's error text carries the position where parsing stopped.
    EXPECT_NE(c->lastError().find("[line 1, column"), std::string::npos) << c->lastError();
    driver.releaseConnection(c);
}

TEST_F(PointListConnections, EditableXmlStyledByItsOwnStyles)
{
    import::ImportDataConnection* c = make("ZARNGIS_EDITABLE_XML");
    std::u16string source = pointListFixture("drawers");
    ASSERT_TRUE(c->open(source)) << c->lastError();
    // Icons, lines, areas and the kind-16 text entity.
    EXPECT_EQ(c->supportedMeanings(), 1 | 2 | 4 | 16);

    // The distinct styles of the icons are copies of the source's own.
    styles::StyleList found;
    bool complete = false;
    // With an empty column the styles come from the source's own styles. The limit of 10 is not
    // reached, so complete is set to true.
    c->buildDistinctStyles(found, u"", 10, styles::MeaningIcon, complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(found.count(), 4u);
    EXPECT_EQ(found.at(1)->distinctName(), u"Bakery");
    EXPECT_EQ(found.at(1)->propsText(2), u"20|10|40|bakery.png");
    EXPECT_EQ(found.at(2)->distinctName(), u"Well");
    EXPECT_EQ(found.at(3)->distinctName(), u"Nowhere");

    // Well becomes index 1 and Bakery index 2, which is why the bakery icon below gets style 2.
    c->setStyles(configured(styles::MeaningIcon, {u"Well", u"Bakery"}), u"");
    c->setProperty(0, import::PropertyTextColumn);
    std::vector<Drawn> drawn = drawAll(*c);
    // Icons styled by their own style's name (Nowhere: the default); the
    // line and the area keep their source styles (model index 1); the
    // text entity has an empty label; the shape without a comma adds nothing.
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0].kind, 1);
    EXPECT_EQ(drawn[0].style, 2);
    EXPECT_EQ(drawn[0].label, u"Corner bakery");
    EXPECT_EQ(drawn[1].kind, 2);
    EXPECT_EQ(drawn[1].style, 1);
    EXPECT_EQ(drawn[2].kind, 4);
    EXPECT_EQ(drawn[3].style, 1);
    EXPECT_EQ(drawn[4].style, 0);
    EXPECT_EQ(drawn[4].points[0], (magma::TmPoint<int32_t>{7, 8}));
    EXPECT_EQ(drawn[5].kind, 16);
    driver.releaseConnection(c);
}

}  // namespace
