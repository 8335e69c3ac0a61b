// Resolving database keys to map objects through the sheets' link tables,
// over a composer that lists the sheets the test chooses.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "PostcodeSheets.h"
#include "import/AtlasComposer.h"
#include "import/SheetRegistry.h"
#include "tie_deps/Convert.h"
#include "tie_driver/Tth.h"
#include "tie_driver/TthFileCreate.h"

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

// A link table holding the identifier 1 under both the category 33 (object
// (0, 5)) and the vendor category 255 (object (0, 9)).
std::u16string twoCategoryTable(const TempDir& dir)
{
    std::filesystem::create_directories(dir.file("both"));
    std::u16string folder = zarn::toWide(dir.file("both/"));
    tie_engine::TthFileCreate d2m(folder + u"tie_2_d2m.tth", tie_engine::linkD2mColumns(), 2);
    d2m.key({1, 33}, {0, 5});
    d2m.key({1, 255}, {0, 9});
    d2m.write({1, 33}, {0, 5});
    d2m.write({1, 255}, {0, 9});
    d2m.complete();
    return folder;
}

TEST(Convert, ImportedSheetsAreLookedUpAsVendorData)
{
    TempDir dir;
    std::u16string folder = twoCategoryTable(dir);
    // A postcode sheet numbered between two imported sheets keeps its own
    // category; the imported sheets are looked up with 255. References keep
    // the key's category.
    ListedSheets atlas;
    atlas.add(230, import::PurposeImport, folder);
    atlas.add(225, import::PurposePostcode, folder);
    atlas.add(220, import::PurposeSpeedcamera, folder);
    tie_deps::Convert convert;
    convert.init(atlas);
    EXPECT_TRUE(convert.isImportSheet(220));
    EXPECT_TRUE(convert.isImportSheet(230));
    EXPECT_FALSE(convert.isImportSheet(225));

    using R = magma::MpvReference;
    EXPECT_EQ(convert.resolve({{33, 225, 1}}), (std::vector<R>{{225, 0, 5, 33}}));
    EXPECT_EQ(convert.resolve({{33, 230, 1}, {33, 220, 1}}), (std::vector<R>{{230, 0, 9, 33}, {220, 0, 9, 33}}));
}

TEST(Convert, RowsOfAnotherIdentifierAreNotTaken)
{
    TempDir dir;
    ListedSheets atlas;
    atlas.add(225, import::PurposePostcode, areaSheet(dir));
    tie_deps::Convert convert;
    convert.init(atlas);
    EXPECT_EQ(convert.resolve({{33, 225, 1}}).size(), 2u);
    // UNIDs that have no rows (the data-to-map table alone may answer them
    // with another identifier's rows).
    for (uint32_t unid : {2u, 3u, 7u, 100u, 0xFFFFFFu})
        EXPECT_TRUE(convert.resolve({{33, 225, unid}}).empty()) << unid;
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
