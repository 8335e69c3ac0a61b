// The entity search over graphic entity files written by the entity writer:
// what the find processor collects, the provider's shared file pool, and the
// area of interest. Expected values come from the objects given to the
// writer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "magma/cache/PlotTree.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/MefTestObjects.h"
#include "magma/mef/MefWriter6.h"
#include "magma/search/DataProvider.h"
#include "magma/search/EntityHolder.h"
#include "magma/search/FindProcessor.h"
#include "magma/search/Mpv2LatLon.h"
#include "support/TestFiles.h"

namespace {

using magma::MpvReference;
using magma::TmPoint;
using magma::TmRect;
using mef_test::Obj;
using mef_test::Pt;
using testing_support::TempDir;

const TmPoint<int32_t> none = TmPoint<int32_t>::none();

// The extent of a sheet written from the objects: their bounds widened to
// the plot grid, as the writer keeps a plot's box.
TmRect<int32_t> extentOf(const std::vector<Obj>& objects)
{
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    for (const Obj& o : objects)
        box.join(magma::bounds(o.view()));
    return magma::snappedBox(box);
}

// Writes the objects into one plot (plot 0) of a new entity file of their
// kind.
void writeSheet(const std::u16string& path, int kind, const std::vector<Obj>& objects)
{
    const TmRect<int32_t> box = extentOf(objects);
    magma::StyleLimits6 style;
    style.kind = kind;
    for (int k = 1; k <= 5; ++k)
        style.upper[k] = 58000;
    magma::MefConfig6 config = magma::buildMefConfig(std::vector<magma::StyleLimits6>{style}, 1);
    magma::MefWriter6 writer(kind, config.floor, config.model);
    ASSERT_TRUE(writer.beginPlot(0, box).valid());
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_TRUE(writer.addObject(objects[i].view(), uint16_t(i)));
    ASSERT_EQ(writer.endPlot().size(), objects.size());
    ASSERT_TRUE(writer.finish(path));
}

class Items : public magma::EntityDataSource {
public:
    std::vector<magma::EntityDataItem> items;
    std::vector<magma::EntityDataItem> entityDataItems() override { return items; }
};

TmPoint<int32_t> meanOf(const std::vector<Pt>& points)
{
    int64_t x = 0, y = 0;
    for (const Pt& p : points) {
        x += p.x;
        y += p.y;
    }
    return {int32_t(x / int64_t(points.size())), int32_t(y / int64_t(points.size()))};
}

// Three sheets of category 33: icons (sheet 1), lines (sheet 2), areas
// (sheet 3), each in one plot.
struct ThreeSheets {
    TempDir dir;
    Items source;
    const Pt iconAt = {203200, 406400};
    const std::vector<Pt> lineVertices = {{209600, 403200}, {216000, 409600}, {222400, 403200}, {228800, 416000}};
    const std::vector<Pt> areaVertices = {{232000, 422400}, {241600, 422400}, {241600, 435200}, {232000, 422400}};
    const std::vector<Pt> secondArea = {{248000, 448000}, {256000, 448000}, {256000, 457600}, {248000, 448000}};

    ThreeSheets()
    {
        writeSheet(dir.wideFile("icons.mef"), magma::KindIcon,
                   {mef_test::icon(iconAt.x, iconAt.y, u"a"), mef_test::icon(206400, 409600, u"b")});
        writeSheet(dir.wideFile("lines.mef"), magma::KindLine, {mef_test::line(lineVertices)});
        writeSheet(dir.wideFile("areas.mef"), magma::KindArea,
                   {mef_test::area(areaVertices), mef_test::area(secondArea)});
        source.items = {{1, 33, dir.wideFile("icons.mef"), 60},
                        {2, 33, dir.wideFile("lines.mef"), 60},
                        {3, 33, dir.wideFile("areas.mef"), 60}};
    }
};

TEST(FindProcessor, CollectsPointsPositionsAndDistances)
{
    ThreeSheets sheets;
    magma::EntityHolder holder;
    magma::DataProvider provider(holder);
    provider.setSource(sheets.source);
    magma::FindProcessor finder(provider);
    EXPECT_EQ(finder.projector().recipe(), "[Null()]");
    EXPECT_EQ(finder.projector().status(), 3);

    const uint16_t key = magma::EntityHolder::categoryKey(33);
    // No set under the key yet.
    EXPECT_FALSE(finder.find({{1, 0, 0, 33}}, key));
    holder.add(key);
    provider.load(key, 0);

    // The area closes on its first vertex: counted once.
    const TmPoint<int32_t> areaMean = meanOf({sheets.areaVertices.begin(), sheets.areaVertices.end() - 1});
    const std::vector<MpvReference> references = {
        {3, 0, 0, 33},  // the area
        {2, 0, 0, 33},  // the line: its middle vertex (4 / 2)
        {1, 0, 0, 33},  // the first icon
        {1, 0, 5, 33},  // no such object
        {9, 0, 0, 33},  // no such sheet
    };
    ASSERT_TRUE(finder.find(references, key));
    const magma::MpvElements<int32_t>& found = *holder.find(key);
    ASSERT_EQ(found.count(), 3);
    // Sorted by plot, object number, sheet: sheets 1, 2, 3.
    const std::vector<TmPoint<int32_t>> expected = {sheets.iconAt, sheets.lineVertices[2], areaMean};
    ASSERT_EQ(finder.points().count(), 3);
    ASSERT_EQ(finder.positions().count(), 3);
    ASSERT_EQ(finder.distances().count(), 3);
    const TmPoint<int32_t> mean = meanOf(expected);
    EXPECT_EQ(finder.mean(), mean);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found.view(i).base.sheet, i + 1);
        EXPECT_EQ(finder.points()[i], expected[size_t(i)]);
        EXPECT_EQ(finder.positions()[i].element, i);
        EXPECT_EQ(finder.positions()[i].at, expected[size_t(i)]);
        EXPECT_EQ(finder.distances()[i].position, i);
        EXPECT_DOUBLE_EQ(finder.distances()[i].distance,
                         std::hypot(double(expected[size_t(i)].x) - mean.x, double(expected[size_t(i)].y) - mean.y));
    }
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    box.join(sheets.iconAt);
    for (const Pt& p : sheets.lineVertices)
        box.join(p);
    for (const Pt& p : sheets.areaVertices)
        box.join(p);
    EXPECT_EQ(finder.box(), box);

    // A second find starts afresh; one that finds nothing leaves all empty.
    ASSERT_TRUE(finder.find({{3, 0, 1, 33}}, key));
    ASSERT_EQ(finder.points().count(), 1);
    EXPECT_EQ(finder.points()[0], meanOf({sheets.secondArea.begin(), sheets.secondArea.end() - 1}));
    EXPECT_DOUBLE_EQ(finder.distances()[0].distance, 0.0);
    ASSERT_TRUE(finder.find({{9, 0, 0, 33}}, key));
    EXPECT_EQ(holder.find(key)->count(), 0);
    EXPECT_EQ(finder.points().count(), 0);
    EXPECT_EQ(finder.positions().count(), 0);
    EXPECT_EQ(finder.distances().count(), 0);
    EXPECT_TRUE(finder.box().isEmpty());
    EXPECT_EQ(finder.mean(), none);
}

size_t openDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(DataProvider, LoadersOfOneFileShareIt)
{
    ThreeSheets sheets;
    // The area file is also listed as the sheet's file of category 34.
    sheets.source.items.push_back({3, 34, sheets.dir.wideFile("areas.mef"), 60});
    sheets.source.items.push_back({4, 33, sheets.dir.wideFile("missing.mef"), 60});
    magma::EntityHolder holder;
    const size_t before = openDescriptors();
    {
        magma::DataProvider provider(holder);
        provider.setSource(sheets.source);
        ASSERT_EQ(provider.loaders().size(), 5u);
        magma::FindProcessor finder(provider);
        for (uint16_t category : {33, 34}) {
            const uint16_t key = magma::EntityHolder::categoryKey(category);
            holder.add(key);
            provider.load(key, 0);
            ASSERT_TRUE(finder.find({{3, 0, 0, category}, {3, 0, 1, category}, {4, 0, 0, category}}, key));
            EXPECT_EQ(finder.points().count(), 2) << category;
        }
        EXPECT_EQ(provider.loaderFor(33, 3)->state(), magma::EntityLoader6::Loaded);
        EXPECT_EQ(provider.loaderFor(34, 3)->state(), magma::EntityLoader6::Loaded);
        EXPECT_EQ(provider.loaderFor(33, 4)->state(), magma::EntityLoader6::Failed);
        // One open of the shared file and one failed open of the missing one.
        EXPECT_EQ(provider.files().opens(), 2);
        EXPECT_EQ(provider.files().openFiles(), 1);
        EXPECT_EQ(openDescriptors(), before + 1);

        // The icon and line files join: one descriptor each.
        ASSERT_TRUE(finder.find({{1, 0, 0, 33}, {2, 0, 0, 33}}, magma::EntityHolder::categoryKey(33)));
        EXPECT_EQ(finder.points().count(), 2);
        EXPECT_EQ(provider.files().openFiles(), 3);
        EXPECT_EQ(openDescriptors(), before + 3);

        // New loaders let the old files go.
        Items empty;
        provider.setSource(empty);
        EXPECT_EQ(provider.files().openFiles(), 0);
        EXPECT_EQ(openDescriptors(), before);
    }
}

// Two icon sheets, and areas of interest that meet them or not.
TEST(Mpv2LatLon, SkipsSheetsOutsideTheArea)
{
    TempDir dir;
    Items source;
    const Pt at = {230400, 432000};
    const std::vector<Obj> first = {mef_test::icon(at.x, at.y)};
    writeSheet(dir.wideFile("icons.mef"), magma::KindIcon, first);
    const TmRect<int32_t> plotBox = extentOf(first);
    // A second sheet east of the first, touching nothing of it.
    const Pt eastAt = {403200, 403200};
    const std::vector<Obj> second = {mef_test::icon(eastAt.x, eastAt.y)};
    writeSheet(dir.wideFile("east.mef"), magma::KindIcon, second);
    const TmRect<int32_t> eastBox = extentOf(second);
    ASSERT_LT(plotBox.maxX + 1, eastBox.minX - 1);
    source.items = {{1, 33, dir.wideFile("icons.mef"), 60}, {2, 33, dir.wideFile("east.mef"), 60}};
    const std::vector<MpvReference> both = {{1, 0, 0, 33}, {2, 0, 0, 33}};
    const TmPoint<int32_t> bothMean = meanOf({at, eastAt});

    struct Case {
        const char* what;
        TmRect<int32_t> area;
        TmPoint<int32_t> expected;
    } cases[] = {
        {"inside the first sheet", {230000, 430000, 231000, 433000}, at},
        {"covering both", {0, 0, 500000, 500000}, bothMean},
        {"west of both, one unit short", {0, 0, plotBox.minX - 1, 500000}, none},
        {"north of both, one unit short", {0, plotBox.maxY + 1, 500000, 600000}, none},
        {"touching the first's west border", {0, 0, plotBox.minX, 500000}, at},
        {"touching the first's north-east corner", {plotBox.maxX, plotBox.maxY, 300000, 500000}, at},
        {"between the sheets", {plotBox.maxX + 1, 0, eastBox.minX - 1, 500000}, none},
        {"touching the second's west border", {plotBox.maxX + 1, 0, eastBox.minX, 500000}, eastAt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        magma::Mpv2LatLon place(source);
        place.setArea(c.area);
        EXPECT_EQ(place.position(both), c.expected);
    }

    // A skipped sheet is tested again when the area changes.
    magma::Mpv2LatLon place(source);
    place.setArea({0, 0, 100, 100});
    EXPECT_EQ(place.position(both), none);
    place.setArea(plotBox);
    EXPECT_EQ(place.position(both), at);
    place.setArea({0, 0, 500000, 500000});
    EXPECT_EQ(place.position(both), bothMean);
}

TEST(EntityLoader6, StatesOfTheAreaTest)
{
    TempDir dir;
    const std::vector<Obj> objects = {mef_test::icon(230400, 432000)};
    writeSheet(dir.wideFile("icons.mef"), magma::KindIcon, objects);
    const TmRect<int32_t> plotBox = extentOf(objects);
    magma::EntityFilePool pool;
    magma::EntityLoader6 loader({1, 33, dir.wideFile("icons.mef"), 60}, pool);
    EXPECT_EQ(loader.state(), magma::EntityLoader6::NotOpened);
    TmRect<int32_t> seen = TmRect<int32_t>::empty();
    auto refuse = [&seen](const TmRect<int32_t>& extent) {
        seen = extent;
        return false;
    };
    EXPECT_EQ(loader.open(refuse), magma::EntityLoader6::Skipped);
    EXPECT_EQ(seen, plotBox);  // the test sees the sheet's extent
    EXPECT_EQ(pool.openFiles(), 0);  // a skipped sheet holds no file
    magma::MpvElements<int32_t> set;
    EXPECT_FALSE(loader.deliver(0, 0, 33, set));
    EXPECT_EQ(loader.open([](const TmRect<int32_t>&) { return true; }), magma::EntityLoader6::Loaded);
    EXPECT_EQ(loader.extent(), plotBox);
    // Loaded stays loaded, whatever the next test says.
    EXPECT_EQ(loader.open(refuse), magma::EntityLoader6::Loaded);
    EXPECT_TRUE(loader.deliver(0, 0, 33, set));
    EXPECT_FALSE(loader.deliver(0, 1, 33, set));
    EXPECT_EQ(set.count(), 1);

    // Damaged files fail for good: truncated, and not an entity file.
    std::string bytes = testing_support::readAll(dir.file("icons.mef"));
    testing_support::writeAll(dir.file("short.mef"), bytes.substr(0, bytes.size() / 2));
    testing_support::writeAll(dir.file("text.mef"), "postcode,lon,lat\n");
    for (const char* name : {"short.mef", "text.mef", "absent.mef"}) {
        SCOPED_TRACE(name);
        magma::EntityLoader6 damaged({1, 33, dir.wideFile(name), 60}, pool);
        EXPECT_EQ(damaged.open(), magma::EntityLoader6::Failed);
        EXPECT_EQ(damaged.open([](const TmRect<int32_t>&) { return true; }), magma::EntityLoader6::Failed);
        EXPECT_FALSE(damaged.deliver(0, 0, 33, set));
    }
}

}  // namespace
