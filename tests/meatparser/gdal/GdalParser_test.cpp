// The GDAL reader on ogr2ogr fixtures: values in their text forms, geometry
// taken apart by kind, and damaged files read without a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "meatparser/GdalParser.h"
#include "styles/ImportStyle.h"
#include "support/TestFiles.h"
#include "zarn/text.h"

using meatparser_private::GdalParser;
using testing::ElementsAre;
using Point = magma::TmPoint<int32_t>;

namespace {

const std::string fixtures = TOBRIN_FIXTURES "/";

std::vector<std::string> narrow(const std::vector<std::u16string>& values)
{
    std::vector<std::string> out;
    for (const auto& v : values)
        out.push_back(zarn::toNarrow(v));
    return out;
}

Point degrees(double lon, double lat)
{
    return Point{int32_t(std::lround(lon * 3600000.0)), int32_t(std::lround(lat * 3600000.0))};
}

}  // namespace

// Dates and times in ISO form, reals in full decimal form, 64-bit integers
// exact, nulls empty, line breaks flattened; columns as GDAL names them.
TEST(GdalParser, ValuesComeInTheirTextForms)
{
    GdalParser parser;
    ASSERT_TRUE(parser.open(zarn::toWide(fixtures + "values.gpkg"))) << parser.lastError();
    std::vector<std::string> names;
    for (const auto& c : parser.columns())
        names.push_back(zarn::toNarrow(c.nameText()));
    EXPECT_THAT(names, ElementsAre("label", "day", "stamp", "small", "large", "plain", "big"));
    EXPECT_EQ(parser.count(), 2);
    EXPECT_TRUE(parser.next());
    EXPECT_THAT(narrow(parser.values()),
                ElementsAre("first line", "2021-03-04", "2021-03-04T05:06:07Z", "0.0000001",
                            "100000000000000000000", "0.1", "9007199254740993"));
    EXPECT_FALSE(parser.next());
    EXPECT_THAT(narrow(parser.values()),
                ElementsAre("", "", "2021-03-04T05:06:07.250+02:00", "-2.5", "", "3", "-1"));
    EXPECT_FALSE(parser.next());
    EXPECT_TRUE(parser.values().empty());
    ASSERT_TRUE(parser.rewind());
    EXPECT_TRUE(parser.next());
    EXPECT_EQ(zarn::toNarrow(parser.values()[0]), "first line");
}

// A collection gives the parts of the preferred kind (else of its first),
// a curve is linearised, Z is dropped, empty and missing geometries give
// nothing, a multipoint one part per point.
TEST(GdalParser, GeometryIsTakenApartByKind)
{
    for (int32_t preferred : {0, 2}) {
        SCOPED_TRACE(preferred);
        GdalParser parser;
        ASSERT_TRUE(parser.open(zarn::toWide(fixtures + "kinds.gpkg"))) << parser.lastError();
        parser.setProperty(meatparser::PropertyPreferredKind, std::to_string(preferred));
        parser.next();  // collection
        if (preferred == 2) {
            EXPECT_EQ(parser.recordStyle().meaning(), 2);
            ASSERT_EQ(parser.parts().size(), 1u);
            EXPECT_THAT(parser.parts()[0], ElementsAre(degrees(10, 50), degrees(10.1, 50.1)));
        } else {
            EXPECT_EQ(parser.recordStyle().meaning(), 1);
            ASSERT_EQ(parser.parts().size(), 1u);
            EXPECT_THAT(parser.parts()[0], ElementsAre(degrees(10, 50)));
        }
        parser.next();  // arc
        EXPECT_EQ(parser.recordStyle().meaning(), 2);
        ASSERT_EQ(parser.parts().size(), 1u);
        EXPECT_GT(parser.parts()[0].size(), 10u);
        EXPECT_EQ(parser.parts()[0].front(), degrees(10, 50));
        EXPECT_EQ(parser.parts()[0].back(), degrees(10.2, 50));
        parser.next();  // 3D point
        EXPECT_EQ(parser.recordStyle().meaning(), 1);
        EXPECT_THAT(parser.parts(), ElementsAre(ElementsAre(degrees(10.3, 50.3))));
        parser.next();  // empty point
        EXPECT_TRUE(parser.parts().empty());
        parser.next();  // no geometry
        EXPECT_TRUE(parser.parts().empty());
        EXPECT_FALSE(parser.next());  // multipoint, the last record
        EXPECT_THAT(parser.parts(),
                    ElementsAre(ElementsAre(degrees(10.4, 50.4)), ElementsAre(degrees(10.5, 50.5))));
        EXPECT_TRUE(parser.recordNotes().empty());
    }
}

// Every fixture cut short at many lengths, and with bytes overwritten: open
// either fails with a reason or reads to the end; never a crash.
TEST(GdalParser, DamagedFilesFailOrReadWithoutCrashing)
{
    testing_support::TempDir dir;
    for (const char* name : {"points.fgb", "areas.geojson", "lines.kml", "lines.gpkg"}) {
        const std::string bytes = testing_support::readAll(fixtures + name);
        ASSERT_FALSE(bytes.empty()) << name;
        const std::string extension = std::string(name).substr(std::string(name).find('.'));
        std::vector<std::string> damaged;
        for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 23))
            damaged.push_back(bytes.substr(0, cut));
        for (size_t at = 8; at < bytes.size(); at += std::max<size_t>(1, bytes.size() / 17)) {
            std::string copy = bytes;
            for (size_t i = at; i < std::min(copy.size(), at + 8); ++i)
                copy[i] = char(0xFF - copy[i]);
            damaged.push_back(copy);
        }
        for (size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " case " + std::to_string(i));
            const std::string path = dir.file("damaged" + std::to_string(i) + extension);
            testing_support::writeAll(path, damaged[i]);
            GdalParser parser;
            if (parser.open(zarn::toWide(path))) {
                int guard = 0;
                while (parser.next() && ++guard < 1000) {
                }
                EXPECT_LT(guard, 1000);
            } else {
                EXPECT_FALSE(parser.lastError().empty());
            }
            parser.close();
        }
    }
}

// The common vector drivers are tried first; a dataset only another driver
// reads (here a virtual layer over a GeoJSON file) is opened with every
// driver, and reads as its source does.
TEST(GdalParser, DatasetsOfOtherDriversOpenToo)
{
    testing_support::TempDir dir;
    const std::string vrt = dir.file("points.vrt");
    testing_support::writeAll(vrt, "<OGRVRTDataSource><OGRVRTLayer name=\"points\"><SrcDataSource>" + fixtures +
                                       "points.geojson</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n");
    GdalParser direct, virtualLayer;
    ASSERT_TRUE(direct.open(zarn::toWide(fixtures + "points.geojson"))) << direct.lastError();
    ASSERT_TRUE(virtualLayer.open(zarn::toWide(vrt))) << virtualLayer.lastError();
    EXPECT_EQ(zarn::toNarrow(virtualLayer.properties().at(u"DRIVER")), "OGR_VRT");
    EXPECT_EQ(virtualLayer.count(), direct.count());
    ASSERT_GT(direct.count(), 0);
    for (bool more = true; more;) {
        more = direct.next();
        EXPECT_EQ(virtualLayer.next(), more);
        EXPECT_EQ(virtualLayer.values(), direct.values());
        EXPECT_EQ(virtualLayer.parts(), direct.parts());
    }
}
