// Resolving database keys to map objects through the sheets' link tables,
// over a composer that lists the sheets the test chooses.
#include <gtest/gtest.h>

#include <vector>

#include "PostcodeSheets.h"
#include "import/AtlasComposer.h"
#include "import/SheetRegistry.h"
#include "tie_deps/Convert.h"

namespace {

using testing_support::TempDir;

class ListedSheets : public import::EmptyComposer {
public:
    std::vector<const import::Sheet*> sheets() override
    {
        std::vector<const import::Sheet*> out;
        for (const auto& s : list)
            out.push_back(&s);
        return out;
    }
    void add(uint16_t number, int32_t purpose, std::u16string path)
    {
        import::Sheet s;
        s.number = number;
        s.purpose = purpose;
        s.path = std::move(path);
        list.push_back(s);
    }
    std::vector<import::Sheet> list;
};

// An area sheet whose postcodes "P0" and "P1" get the UNIDs 0 and 1; "P1"
// has two objects.
std::u16string areaSheet(const TempDir& dir)
{
    pcdsheet::BuildOptions options;
    options.packedSheet = false;
    options.archives = false;
    std::u16string out =
        postcode_test::buildSheets(dir, "sheet", "postcode,lon,lat\nP0,0,52\nP1,1,52\nP1,2,52\n", options);
    return out + u"folders/britain_ta_north/";
}

TEST(Convert, ImportedSheetsAreLookedUpAsVendorData)
{
    TempDir dir;
    std::u16string folder = areaSheet(dir);
    // A postcode sheet numbered between two imported sheets keeps its own
    // category; an imported sheet is looked up with 255.
    ListedSheets atlas;
    atlas.add(230, import::PurposeImport, folder);
    atlas.add(225, import::PurposePostcode, folder);
    atlas.add(220, import::PurposeSpeedcamera, folder);
    tie_deps::Convert convert;
    convert.init(atlas);
    EXPECT_TRUE(convert.isImportSheet(220));
    EXPECT_FALSE(convert.isImportSheet(225));

    std::vector<magma::MpvReference> found = convert.resolve({{33, 225, 1}});
    ASSERT_EQ(found.size(), 2u);
    for (const auto& r : found) {
        EXPECT_EQ(r.sheet, 225);
        EXPECT_EQ(r.category, 33);
    }
    EXPECT_NE(found[0].meat, found[1].meat);
    // The imported sheet's lookup asks for category 255, which this table
    // does not hold: it never gives the rows of (1, 33).
    std::vector<magma::MpvReference> asVendor = convert.resolve({{33, 230, 1}});
    for (const auto& r : asVendor)
        EXPECT_FALSE(r.plot == found[0].plot && r.meat == found[0].meat);
    EXPECT_TRUE(convert.resolve({{33, 225, 7}}).empty());  // a UNID without link rows
}

TEST(Convert, OpensEachTableOnceAndRemembersFailures)
{
    TempDir dir;
    std::u16string folder = areaSheet(dir);
    ListedSheets atlas;
    atlas.add(11, import::PurposePostcode, folder);
    atlas.add(12, import::PurposePostcode, zarn::toWide(dir.file("empty/")));
    tie_deps::Convert convert;
    convert.init(atlas);

    EXPECT_EQ(convert.resolve({{33, 11, 0}, {33, 11, 1}}).size(), 3u);
    EXPECT_EQ(convert.tablesOpened(), 1);

    // A sheet without a link table: tried once, then remembered.
    EXPECT_TRUE(convert.resolve({{33, 12, 0}}).empty());
    EXPECT_NE(convert.problem().find("tie_2_d2m.tth"), std::string::npos) << convert.problem();
    EXPECT_TRUE(convert.resolve({{33, 12, 0}, {33, 12, 1}}).empty());
    EXPECT_EQ(convert.tablesOpened(), 2);

    // Unknown and uninstalled sheet numbers give nothing (0xFFFF is what the
    // registry gives an unknown sheet id).
    EXPECT_TRUE(convert.resolve({{33, 0xFFFF, 0}, {33, 0xFFFE, 0}, {33, 13, 0}}).empty());
    EXPECT_EQ(convert.resolve({{33, 11, 0}}).size(), 1u);
}

}  // namespace
