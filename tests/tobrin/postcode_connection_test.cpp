// Records of CSV files, dBase tables and SQL tables placed by postcode
// through sheets written by the sheet builder: found postcodes at their
// packed position (computed from the builder's input), the others counted.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cmath>
#include <optional>

#include "import/SourceWarnings.h"
#include "pcdsheet/PostcodeSheetBuilder.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/TobrinCore.h"
#include "import/ImportDataConnection.h"
#include "support/TestFiles.h"

using Point = magma::TmPoint<int32_t>;

namespace {

// Rounds toward minus infinity for a positive divisor. floorDiv(-1, 64) is -((1 + 63) / 64) = -1,
// where plain division gives 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Where the packed relation places a position given in degrees.
Point packed(double lon, double lat)
{
    // Degrees become thousandths of an arc second and snap to the nearest multiple of 64, a half
    // rounding up. For -2.1: -7560000 + 32 = -7559968, divided by 64 is -118124.5, floored to
    // -118125, times 64 gives -7560000.
    auto grid = [](double d) { return int32_t(64 * floorDiv(std::llround(d * 3600000.0) + 32, 64)); };
    return {grid(lon), grid(lat)};
}

struct Address {
    const char* name;
    const char* postcode;
};

// "ab3 4ef" is expected at its position although the sheet holds "AB3 4EF". "QQ1 1QQ" is not in
// the builder's input and "empty" has no postcode; both give no element.
const Address addresses[] = {
    {"north", "AB1 2CD"}, {"south", "ab3 4ef"}, {"missing", "QQ1 1QQ"}, {"empty", ""}, {"west", "NEG1"}};

void writeDbf(const std::string& path)
{
    DBFHandle dbf = DBFCreate(path.c_str());
    ASSERT_NE(dbf, nullptr);
    DBFAddField(dbf, "name", FTString, 20, 0);
    DBFAddField(dbf, "postcode", FTString, 10, 0);
    int row = 0;
    for (const Address& a : addresses) {
        DBFWriteStringAttribute(dbf, row, 0, a.name);
        // dBase gets a NULL field for the empty postcode, while the CSV and SQLite sources get an
        // empty text.
        if (*a.postcode)
            DBFWriteStringAttribute(dbf, row, 1, a.postcode);
        else
            DBFWriteNULLAttribute(dbf, row, 1);
        ++row;
    }
    DBFClose(dbf);
}

void writeSqlite(const std::string& path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "postcode-writer");
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("CREATE TABLE addresses (name TEXT, postcode TEXT)"));
        for (const Address& a : addresses) {
            query.prepare("INSERT INTO addresses VALUES (?, ?)");
            query.addBindValue(QString(a.name));
            query.addBindValue(QString(a.postcode));
            ASSERT_TRUE(query.exec());
        }
    }
    QSqlDatabase::removeDatabase("postcode-writer");
}

TEST(PostcodeConnections, CsvDbaseAndSqlRecordsArePlacedByPostcode)
{
    testing_support::TempDir dir;
    pcdsheet::BuildOptions options;
    options.areaSheet = false;
    pcdsheet::PostcodeSheetBuilder builder(options);
    ASSERT_TRUE(builder.readText(u"postcode,lon,lat\nAB1 2CD,-2.1,57.15\nAB3 4EF,0.5,51.5\nNEG1,-12.5,50.0\n"))
        << builder.error();
    // The builder writes its sheets and archives.idc into this folder, which each core below
    // opens.
    ASSERT_TRUE(builder.build(zarn::toWide(dir.file("sheets")))) << builder.error();

    std::string csv = "name,postcode\n";
    for (const Address& a : addresses)
        csv += std::string(a.name) + "," + a.postcode + "\n";
    testing_support::writeAll(dir.file("addresses.csv"), csv);
    ASSERT_NO_FATAL_FAILURE(writeDbf(dir.file("addresses.dbf")));
    ASSERT_NO_FATAL_FAILURE(writeSqlite(dir.file("addresses.sqlite")));

    struct Source {
        const char* driver;
        std::string open;
    } sources[] = {
        {"ZARNCSV_DRIVER", dir.file("addresses.csv")},
        {"ZARNDBF_DRIVER", dir.file("addresses.dbf")},
        {"QSQLITE", dir.file("addresses.sqlite") + ",,,,,addresses"},
    };
    // One entry per address, in the same order as the rows of each source.
    const std::optional<Point> expected[] = {packed(-2.1, 57.15), packed(0.5, 51.5), std::nullopt, std::nullopt,
                                             packed(-12.5, 50.0)};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.driver);
        // A new core for each source, so no connection state carries over between drivers.
        tobrin::TobrinCore core(zarn::toWide(dir.file("sheets/archives.idc")));
        import::ImportDataConnection* connection = core.createConnection(source.driver);
        ASSERT_NE(connection, nullptr);
        ASSERT_TRUE(connection->open(zarn::toWide(source.open))) << connection->lastError();
        // The postcode column is passed through the recipe, which places each row through the
        // built sheets.
        connection->setCoordinateColumns("Postcode,britain_ta_pcd", {u"postcode"});
        styles::StyleList list;
        list.addStyle(styles::MeaningIcon, u"");
        connection->setStyles(list, u"");
        std::vector<std::optional<Point>> got;
        while (connection->next()) {
            const auto& record = connection->record();
            // A found postcode gives exactly one icon; a row with no element is recorded as
            // nullopt.
            got.push_back(record.count() == 1 ? std::optional<Point>(record[0].point()) : std::nullopt);
        }
        EXPECT_EQ(got, std::vector<std::optional<Point>>(std::begin(expected), std::end(expected)));
        std::vector<std::string> lines;
        for (const auto& w : connection->warnings().entries())
            lines.push_back(import::SourceWarnings::describe(w));
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) {
                                   // rfind at position 0 is a starts-with test. Only "missing" is
                                   // counted here, as record 3; the empty postcode of record 4 is
                                   // not part of this warning.
                                   return l.rfind("Records whose postcode was not found left out: 1 record, the "
                                                  "first is record 3",
                                                  0) == 0;
                               }),
                  lines.end())
            << testing::PrintToString(lines);
        core.releaseConnection(connection);
    }
}

}  // namespace
