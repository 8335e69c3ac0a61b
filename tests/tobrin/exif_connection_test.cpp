// The photograph connection: a folder of geotagged JPEG files becomes icons
// at their GPS positions, labelled with the chosen columns; photographs left
// out are counted.
#include <gtest/gtest.h>

#include <filesystem>

#include "styles/StyleList.h"
#include "tobrin/RawConnection.h"
#include "tobrin/TobrinCore.h"
#include "tobrin_fixtures.h"
#include "zarn/text.h"

using Point = magma::TmPoint<int32_t>;

namespace {

// Fixture folder of JPEG files that the first test opens; the expected names, positions and labels
// below come from its contents.
const std::string photos = TOBRIN_SOURCE_DIR "/tests/meatparser/exif/fixtures/photos/";

// Declares core before connection, so core exists when the connection initializer asks it for one,
// and it is still alive when the destructor body hands the connection back to it.
struct Photos {
    tobrin::TobrinCore core{u""};
    import::ImportDataConnection* connection = core.createConnection("ZARNEXIF_DRIVER");
    ~Photos() { core.releaseConnection(connection); }
};

}  // namespace

TEST(ExifConnection, FolderOfPhotographsBecomesIconsAtTheirPositions)
{
    Photos p;
    auto* connection = dynamic_cast<tobrin::ExifConnection*>(p.connection);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->caption(), u"Driver for set of JPEG files containing EXIF info");
    EXPECT_EQ(connection->mainExtension(), u"");
    ASSERT_TRUE(connection->open(zarn::toWide(photos))) << connection->lastError();
    // All ten files are counted, including the two that later give no icon.
    EXPECT_EQ(connection->count(), 10);
    EXPECT_EQ(connection->columnNames(), (std::vector<std::u16string>{u"multimedia", u"camera"}));
    EXPECT_EQ(connection->coordinateMode(), 0);

    styles::StyleList list;
    list.addStyle(styles::MeaningIcon, u"");
    connection->setStyles(list, u"");
    connection->setProperty(1, 32);  // the camera is the label

    std::map<std::u16string, std::pair<Point, std::u16string>> icons;
    int rows = 0;
    // Every record is stepped and counted, so rows can reach 10 while only 8 records carry an
    // object.
    while (connection->next()) {
        ++rows;
        const auto& values = connection->values();
        ASSERT_EQ(values.size(), 2u);
        const auto& record = connection->record();
        // A record without objects is a photograph that was left out; it still has its two values.
        if (record.count() == 0)
            continue;
        ASSERT_EQ(record.count(), 1);
        // Keys icons by file name: the text after the last '/', or the whole value when there is
        // none, because npos + 1 wraps to 0.
        std::u16string name = values[0].substr(values[0].rfind(u'/') + 1);
        icons[name] = {record[0].point(), record.object(0).text};
    }
    EXPECT_EQ(rows, 10);
    // Ten records minus the two without a usable position leave 8 icons.
    ASSERT_EQ(icons.size(), 8u);
    EXPECT_EQ(icons[u"prague_ii.jpg"], std::make_pair(Point{51900000, 180312000}, std::u16string(u"Fictive Optics - FX-1")));
    EXPECT_EQ(icons[u"harbour_south_west.jpg"].first, (Point{-544346789, -121924567}));
    // The label joins two parts with " - "; here the first part is empty and the separator stays,
    // as this expectation pins.
    EXPECT_EQ(icons[u"only_model.jpg"].second, u" - FX-3");
    EXPECT_EQ(icons.count(u"no_gps.jpg"), 0u);

    // The two photographs without a position are counted; none was unreadable.
    const auto& warnings = connection->warnings().entries();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].reason, "Photographs without a usable GPS position left out");
    EXPECT_EQ(warnings[0].count, 2);
    // firstRecord counts stepped records from 1, so the fifth record is the first one left out.
    EXPECT_EQ(warnings[0].firstRecord, 5);
    // Only the prefix of the first left-out record's text is checked.
    EXPECT_TRUE(warnings[0].firstText.starts_with(u"#mm:img:"));
}

TEST(ExifConnection, MissingFolderAndUnreadablePhotographs)
{
    Photos p;
    tobrin_fixtures::TempFolder dir;
    // The missing folder fails to open, and the message quotes its full path.
    EXPECT_FALSE(p.connection->open(dir.file("missing")));
    EXPECT_EQ(p.connection->lastError(), "Can't open file '" + dir.folder() + "/missing'.");
    EXPECT_FALSE(p.connection->isOpen());

    dir.write("a.jpg", "not a picture");
    // An empty file with an upper-case ".JPEG" extension is still picked up, as the count of 2
    // below shows.
    dir.write("b.JPEG", "");
    ASSERT_TRUE(p.connection->open(zarn::toWide(dir.folder())));
    EXPECT_EQ(p.connection->count(), 2);
    while (p.connection->next())
        EXPECT_EQ(p.connection->record().count(), 0u);
    const auto& warnings = p.connection->warnings().entries();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].reason, "Photographs that could not be read left out");
    EXPECT_EQ(warnings[0].count, 2);
    EXPECT_EQ(warnings[0].firstRecord, 1);

    // Opening again starts a new count.
    ASSERT_TRUE(p.connection->open(zarn::toWide(photos)));
    // Reopening discards the previous warnings.
    EXPECT_TRUE(p.connection->warnings().empty());
}
