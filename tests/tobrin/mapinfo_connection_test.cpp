// The MapInfo connection over real MIF/MID files: the MID read with the MIF's
// delimiter, character set and column count, in step with the MIF, and the
// pair refused when the files disagree.
#include <gtest/gtest.h>

#include "import/ImportDataConnection.h"
#include "tobrin/GisDriver.h"
#include "tobrin_fixtures.h"
#include "zarn/text.h"

namespace {

const char* const mif =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 104\n"
    "Columns 2\n  name Char(20)\n  n Integer\nData\n\n"
    "Point 1 2\n    Symbol (35,0,12)\n"
    "Point 3 4\n    Symbol (35,0,12)\n"
    "Point 5 6\n    Symbol (35,0,12)\n"
    "Point 7 8\n    Symbol (35,0,12)\n";

struct Opened {
    tobrin::GisDriver driver;
    import::ImportDataConnection* connection = driver.createConnection("ZARNGIS_MAPINFO");
    ~Opened() { driver.releaseConnection(connection); }
};

// The values of every record, and how many map objects each gave.
std::vector<std::vector<std::u16string>> readValues(import::ImportDataConnection& c, std::vector<int32_t>& objects)
{
    std::vector<std::vector<std::u16string>> rows;
    while (c.next()) {
        rows.push_back(c.values());
        objects.push_back(c.record().count());
    }
    return rows;
}

}  // namespace

TEST(MapinfoConnection, MidRowsFollowTheMifHeader)
{
    tobrin_fixtures::TempFolder dir;
    dir.write("pois.mif", mif);
    // Commas inside quotes, a blank line (a row of empty values), a short row
    // padded, a long row cut, a Windows-1252 byte.
    dir.write("pois.mid", "\"a, b\",1\n\n\"Caf\xE9\"\nx,2,extra\n");
    Opened o;
    ASSERT_TRUE(o.connection->open(zarn::toWide(dir.folder() + "/pois"))) << o.connection->lastError();
    EXPECT_EQ(o.connection->count(), 4);
    EXPECT_EQ(o.connection->columnNames(), (std::vector<std::u16string>{u"name", u"n"}));
    std::vector<int32_t> objects;
    auto rows = readValues(*o.connection, objects);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::u16string>{u"a, b", u"1"}));
    EXPECT_EQ(rows[1], (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(rows[2], (std::vector<std::u16string>{u"Caf\u00e9", u""}));
    EXPECT_EQ(rows[3], (std::vector<std::u16string>{u"x", u"2"}));
    EXPECT_EQ(objects, (std::vector<int32_t>{1, 1, 1, 1}));  // one icon each
}

TEST(MapinfoConnection, PairsThatDisagreeAreRefused)
{
    tobrin_fixtures::TempFolder dir;
    dir.write("short.mif", mif);
    dir.write("short.mid", "a,1\nb,2\nc,3\n");
    dir.write("alone.mif", mif);
    dir.write("bad.mif", std::string(mif) + "Collection 2\n");
    dir.write("bad.mid", "a,1\nb,2\nc,3\nd,4\ne,5\n");
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"short", "The MIF file holds 4 objects but the MID file 3 rows."},
        {"alone", "Can't open file '" + dir.folder() + "/alone.mid'."},
        {"bad", "Can't read the MIF object that starts at line 18."},
        {"none", "Can't open file '" + dir.folder() + "/none.mif'."},
    };
    for (const auto& c : cases) {
        Opened o;
        EXPECT_FALSE(o.connection->open(zarn::toWide(dir.folder() + "/" + c.name))) << c.name;
        EXPECT_NE(o.connection->lastError().find(c.error), std::string::npos)
            << c.name << ": " << o.connection->lastError();
        EXPECT_FALSE(o.connection->next());
    }
}
