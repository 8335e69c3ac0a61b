// Areas and lines drawn in their styles' colours, on a sheet folder written
// with the system's own writers (imports of this build deliver icons and
// marks only).
#include <gtest/gtest.h>

#include "support/TestFiles.h"
#include "import/ImportConfig.h"
#include "import/SheetIdentity.h"
#include "inspect/Sheet.h"
#include "inspect/SheetContents.h"
#include "inspect/SheetPicture.h"
#include "magma/cache/PlotTree.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/MefWriter6.h"
#include "styles/ImportStyle.h"

using magma::MpvObject;
using magma::TmPoint;

namespace {

using Points = std::vector<TmPoint<int32_t>>;

TmPoint<int32_t> at(double lon, double lat) { return {inspect::toUnits(lon), inspect::toUnits(lat)}; }

// One plot of objects of one kind, style 1 each, with the configuration
// (style 1 in the given props) and the identity beside it.
void writeSheet(const std::u16string& folder, magma::MpvKind kind, const std::vector<Points>& shapes,
                const std::u16string& props)
{
    import::ImportConfig config;
    config.setId("shapes");
    config.setMeaning(kind);
    config.styles().addStyle(kind, u"");
    styles::ImportStyle* style = config.styles().addStyle(kind, u"drawn");
    ASSERT_TRUE(style->setPropsText(kind == magma::KindArea ? styles::DrawerArea : styles::DrawerLine, props));
    config.saveDcb(folder + u"tobrin_config.dcb");
    config.saveXml(folder + u"tobrin_config.xml");

    std::vector<MpvObject<int32_t>> objects;
    auto box = magma::TmRect<int32_t>::empty();
    for (const Points& points : shapes) {
        objects.push_back(MpvObject<int32_t>::shape(kind, points));
        objects.back().base.style = 1;
        box.join(magma::bounds(objects.back().view()));
    }
    magma::MefConfig6 mef = magma::buildMefConfig(config.styles(), 1);
    magma::MefWriter6 writer(kind, mef.floor, mef.model);
    ASSERT_TRUE(writer.beginPlot(0, magma::snappedBox(box)).valid());
    for (size_t i = 0; i < objects.size(); ++i)
        writer.addObject(objects[i], uint16_t(i));
    writer.endPlot();
    ASSERT_TRUE(writer.finish(folder + u"import.mef"));

    import::SheetIdentity identity;
    identity.id = "shapes";
    identity.boundary = box;
    ASSERT_TRUE(import::writeSheetIdentity(folder, identity));
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb pixel(const pictures::PicturePixels& p, int32_t x, int32_t y)
{
    return {p.sample(x, y, 0), p.sample(x, y, 1), p.sample(x, y, 2)};
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

const Rgb background{0xF2, 0xEF, 0xE9};

}  // namespace

TEST(InspectPictureShapes, AreasFilledAndOutlinedInTheirStyleColours)
{
    testing_support::TempDir dir;
    // A square from 1 to 3 degrees east and north, drawn in a box from 0 to 4.
    writeSheet(dir.folder(), magma::KindArea, {{at(1, 1), at(3, 1), at(3, 3), at(1, 3), at(1, 1)}},
               u"FF8000|000080|000000|");
    inspect::Sheet sheet(dir.folder());
    inspect::SheetContents contents(sheet);
    inspect::PictureOptions options;
    options.width = options.height = 232;  // 200 pixels for 4 degrees: 50 per degree
    options.box = magma::TmRect<int32_t>{inspect::toUnits(0), inspect::toUnits(0), inspect::toUnits(4),
                                         inspect::toUnits(4)};
    pictures::PicturePixels picture = inspect::drawSheet(contents, options);
    ASSERT_EQ(picture.width, 232);
    // Degrees (lon, lat) to pixels: x = 16 + 50 lon, y = 216 - 50 lat (cosine of 2 degrees ~ 1).
    EXPECT_EQ(pixel(picture, 116, 116), (Rgb{0xFF, 0x80, 0x00}));  // inside: the fill
    EXPECT_EQ(pixel(picture, 90, 140), (Rgb{0xFF, 0x80, 0x00}));
    EXPECT_EQ(pixel(picture, 116, 30), background);                  // outside
    EXPECT_EQ(pixel(picture, 200, 116), background);
    // The frame along the western edge (lon 1), near x = 66.
    bool framed = false;
    for (int32_t x = 63; x <= 69; ++x)
        framed = framed || pixel(picture, x, 116) == (Rgb{0, 0, 0x80});
    EXPECT_TRUE(framed);
}

TEST(InspectPictureShapes, LinesDrawnInTheirStyleColour)
{
    testing_support::TempDir dir;
    // A line along the equator-ish latitude 2 from 1 to 3 degrees east.
    writeSheet(dir.folder(), magma::KindLine, {{at(1, 2), at(3, 2)}},
               u"3|1|50|round|round|00A0FF|000000|000000|");
    inspect::Sheet sheet(dir.folder());
    inspect::SheetContents contents(sheet);
    inspect::PictureOptions options;
    options.width = options.height = 232;
    options.box = magma::TmRect<int32_t>{inspect::toUnits(0), inspect::toUnits(0), inspect::toUnits(4),
                                         inspect::toUnits(4)};
    pictures::PicturePixels picture = inspect::drawSheet(contents, options);
    const Rgb blue{0x00, 0xA0, 0xFF};
    bool onLine = false;
    for (int32_t y = 113; y <= 119; ++y)
        onLine = onLine || pixel(picture, 116, y) == blue;
    EXPECT_TRUE(onLine);
    EXPECT_EQ(pixel(picture, 116, 60), background);
    EXPECT_EQ(pixel(picture, 30, 116), background);  // west of the line's start
}
