/*
 * Checks SheetRegistry's mapping between sheet names and numbers. The shared instance maps its
 * built-in rows both ways, and answers 0xFFFF for an unknown name or an empty name for an unused
 * number. A fresh registry starts empty and raises its maximum with each add. isOsmSheet accepts a
 * name only when an "_osm" part ends it or is followed by an underscore.
 */
#include "import/SheetRegistry.h"

#include <gtest/gtest.h>

using import::SheetRegistry;

TEST(SheetRegistry, BuiltInRowsBothWays)
{
    const SheetRegistry& reg = SheetRegistry::instance();
    struct Row { const char* name; uint16_t number; };
    const Row rows[] = {{"user", 1}, {"import", 3}, {"earth_osm", 9}, {"britain_ta_pcd", 14},
                        {"palestine_osm", 2343}, {"outerworld_osm", 2344}, {"india_ze", 2400},
                        {"romania_sbs", 2401}};
    for (const Row& row : rows) {
        EXPECT_EQ(reg.idOf(row.name), row.number) << row.name;
        EXPECT_EQ(reg.nameOf(row.number), row.name) << row.number;
    }
    EXPECT_EQ(reg.idOf("unknown_sheet"), 0xFFFF);
    EXPECT_EQ(reg.nameOf(219), "");
    EXPECT_GE(reg.maxNumber(), 2401);
    EXPECT_EQ(SheetRegistry::vendorNumber(), 255);
}

TEST(SheetRegistry, AddRaisesMaximumAndDynamicNumbersCount)
{
    SheetRegistry reg;
    EXPECT_EQ(reg.maxNumber(), 0);
    EXPECT_EQ(reg.idOf("import"), 0xFFFF);
    reg.add("a", 40);
    reg.add("b", 12);
    EXPECT_EQ(reg.maxNumber(), 40);

    // Dynamic numbers start at 220 even though the maximum here is only 40. Each one, once added,
    // makes the next call return one more: 220, then 221, which also becomes the new maximum.
    uint16_t first = reg.nextDynamicNumber();
    reg.add("import_first", first);
    uint16_t second = reg.nextDynamicNumber();
    reg.add("import_second", second);
    EXPECT_EQ(first, 220);
    EXPECT_EQ(second, 221);
    EXPECT_EQ(reg.nameOf(221), "import_second");
    EXPECT_EQ(reg.idOf("import_first"), 220);
    EXPECT_EQ(reg.maxNumber(), 221);
}

TEST(SheetRegistry, OsmSheets)
{
    struct Case { const char* name; bool osm; };
    const Case cases[] = {{"germany_osm_east", true}, {"earth_osm", true}, {"_osm", true},
                          {"osmland", false}, {"osm", false}, {"germany_ta", false},
                          {"germany_osmx", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(SheetRegistry::isOsmSheet(c.name), c.osm) << c.name;
}
