// The SQL driver's identifiers and captions, the open string, and the names
// its connections are registered under.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <regex>

#include "SqlTestSupport.h"
#include "tobrin/SqlDriver.h"
#include "tobrin/SqlOpenString.h"
#include "tobrin/SqliteRows.h"
#include "tobrin/TobrinConvertor.h"

using namespace sql_tests;

TEST(SqlDriver, IdentifiersFollowThePlatformsOrderWithTheOdbcVariants)
{
    using tobrin::SqlDriver;
    // The platform's order is kept, drivers the core does not serve (QMIMER) are dropped, and the
    // two ODBC variants follow QODBC directly.
    EXPECT_EQ(SqlDriver::identifiersOf({"QODBC", "QSQLITE"}),
              (std::vector<std::string>{"QODBC", "QODBC-MDB", "QODBC-XLS", "QSQLITE"}));
    EXPECT_EQ(SqlDriver::identifiersOf({"QSQLITE", "QMIMER", "QPSQL", "QODBC"}),
              (std::vector<std::string>{"QSQLITE", "QPSQL", "QODBC", "QODBC-MDB", "QODBC-XLS"}));

    tobrin::TobrinCore core(u"");
    tobrin::SqlDriver driver(core.tobrinConvertor());
    auto ids = driver.identifiers();
    EXPECT_THAT(ids, testing::Contains("QSQLITE"));
    EXPECT_THAT(ids, testing::Contains("QPSQL"));
    EXPECT_EQ(driver.caption("QSQLITE"), u"SQLite version 3 or above");
    EXPECT_EQ(driver.caption("QPSQL"), u"PostgreSQL v6.x & v7.x");
    EXPECT_EQ(driver.caption("QODBC-XLS"), u"Microsoft Excel Driver [XLS]");
    // An identifier that is not an SQL one gets an empty caption.
    EXPECT_EQ(driver.caption("ZARNCSV_DRIVER"), u"");

    // The core serves the SQL identifiers and nothing like them.
    for (const char* id : {"QSQLITE", "QPSQL"}) {
        auto* connection = core.createConnection(id);
        ASSERT_NE(connection, nullptr) << id;
        EXPECT_EQ(connection->identifier(), id);
        core.releaseConnection(connection);
    }
    // Identifiers match exactly: a different case or a trailing space gives no connection.
    EXPECT_EQ(core.createConnection("qsqlite"), nullptr);
    EXPECT_EQ(core.createConnection("QSQLITE "), nullptr);
}

TEST(SqlOpenString, TitlesShowNeitherPortNorPassword)
{
    using tobrin::SqlOpenString;
    // An open string has six comma-separated fields: database, user, host, port, password and
    // table.
    struct Case {
        std::u16string open, title;
    } cases[] = {
        {u"db.sqlite,,,,,pois", u"Database: db.sqlite;Table: pois"},
        {u"gis,reader,db.example,5433,s3cret,places", u"Database: gis;\nUser Name: reader;\nHost Name: db.example;\nTable: places"},
        {u",,,,,", u""},
        {u"a;,,,,,t", u"Database: a;Table: t"},
    };
    // Empty fields are left out of a title; two fields are joined by ";" and four by ";\n", and
    // the ';' inside "a;" does not appear in the title.
    for (const auto& c : cases)
        EXPECT_EQ(SqlOpenString::title(c.open), c.title) << zarn::toNarrow(c.open);

    // Only the fifth field is blanked; a string without six fields is returned unchanged.
    EXPECT_EQ(SqlOpenString::withoutPassword(u"gis,reader,host,5433,s3cret,places"), u"gis,reader,host,5433,,places");
    EXPECT_EQ(SqlOpenString::withoutPassword(u"db.sqlite,,,,,pois"), u"db.sqlite,,,,,pois");
    EXPECT_EQ(SqlOpenString::withoutPassword(u"a,b,c"), u"a,b,c");

    SqlOpenString fields;
    // Five fields fail to parse, while six fields parse even when some of them are empty.
    EXPECT_FALSE(fields.parse(u"a,b,c,d,e"));
    ASSERT_TRUE(fields.parse(u"db,user,,,pw,t"));
    EXPECT_EQ(fields.field(SqlOpenString::Database), u"db");
    EXPECT_EQ(fields.field(SqlOpenString::Password), u"pw");
    EXPECT_EQ(fields.field(SqlOpenString::Table), u"t");
}

TEST(SqlConnection, NamesAreUniqueAndRemovedWithTheConnection)
{
    tobrin::TobrinCore core(u"");
    std::vector<tobrin::SqlConnection*> made;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        // The driver alternates so that the check for unique names covers both name prefixes.
        made.push_back(dynamic_cast<tobrin::SqlConnection*>(core.createConnection(i % 2 ? "QPSQL" : "QSQLITE")));
        ASSERT_NE(made.back(), nullptr);
        const std::string& name = made.back()->name();
        // Each name is ZARN::, then the driver, then four hex digits, and it is registered with Qt
        // while the connection lives.
        EXPECT_TRUE(std::regex_match(name, std::regex("ZARN::Q(SQLITE|PSQL)::[0-9a-f]{4}"))) << name;
        EXPECT_TRUE(QSqlDatabase::contains(QString::fromStdString(name)));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), made.size());
    for (auto* connection : made)
        core.releaseConnection(connection);
    // Releasing a connection must also remove its registration.
    for (const auto& name : names)
        EXPECT_FALSE(QSqlDatabase::contains(QString::fromStdString(name))) << name;
}

TEST(SqlConnection, ValuesAsText)
{
    struct Case {
        QVariant value;
        std::u16string text;
        bool binary;
    } cases[] = {
        {QVariant(), u"", false},
        {QVariant(QMetaType::fromType<double>()), u"", false},
        {QVariant(500000.0), u"500000", false},
        {QVariant(1e-05), u"0.00001", false},
        {QVariant(-0.1), u"-0.1", false},
        {QVariant(0.1f), u"0.1", false},
        {QVariant(qlonglong(-9007199254740991)), u"-9007199254740991", false},
        {QVariant(QString("12.5000000000")), u"12.5000000000", false},
        {QVariant(QByteArray("\x01\x02", 2)), u"", true},
    };
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected value, so the check below proves that
        // valueText writes it in every case.
        bool binary = !c.binary;
        // For example, a null double gives empty text rather than 0, 0.1f gives "0.1" and not the
        // digits of its widened double, a string keeps its trailing zeros, and bytes give empty
        // text with the flag set.
        EXPECT_EQ(tobrin::SqlConnection::valueText(c.value, binary), c.text) << c.value.toString().toStdString();
        EXPECT_EQ(binary, c.binary);
    }
}

// Floating-point values are written in their shortest full decimal form; a
// quick path serves the numbers with few decimal places. Every text must be
// the one the general shortest writer gives: user data (short decimals),
// their neighbours, and any bit pattern.
TEST(SqlConnection, DecimalTextsAreTheShortestFullDecimalForm)
{
    auto reference = [](double number) {
        char text[400];
        // Fixed format without a precision gives the shortest digits that read back to the same
        // double; 400 characters cover the longest cases, such as 5e-324 and 1e300, and the text
        // is empty only if the buffer is too short.
        auto [end, error] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
        return error == std::errc() ? std::u16string(text, end) : std::u16string();
    };
    // The hand-picked cases cover signed zero, the smallest subnormal, values near 2^52 and 2^53
    // where doubles stop holding fractions, the neighbours of 0.1, infinities and NaN.
    std::vector<double> numbers = {0.0,     -0.0,   1.0,        -1.0,    0.1,    0.2,      0.3,     1e-05,
                                   5e-324,  1e300,  500000.0,   12.00004, 48.5,  -0.1,     1e15,    1e16,
                                   9.999999999999999e22, 2251799813685247.5, 4503599627370496.0,
                                   9007199254740993.0, 0.1 + 0.2, 1.0 / 3, 123456789.123456, 2.5e-8,
                                   std::nextafter(0.1, 1.0), std::nextafter(0.1, 0.0), 9.5, 99.99999999999999,
                                   HUGE_VAL, -HUGE_VAL, std::nan("")};
    // A fixed seed makes any failure repeat on every run.
    std::mt19937_64 random(19);
    for (int i = 0; i < 100000; ++i) {
        // A decimal as a user writes it: up to 16 digits, up to 12 places.
        int digits = int(random() % 16) + 1;
        int places = int(random() % 13);
        double whole = double(random() % uint64_t(std::pow(10.0, digits)));
        // For example, digits 3, places 2 and whole 487 give 4.87.
        double number = whole / std::pow(10.0, places);
        if (random() & 1) number = -number;
        numbers.push_back(number);
        // The next double above a short decimal needs many digits, so the quick path must hand
        // such numbers to the general writer.
        numbers.push_back(std::nextafter(number, HUGE_VAL));
        // Any double.
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // Raw bit patterns also reach subnormals, infinities and NaNs.
        numbers.push_back(any);
        // This is a 53-bit integer scaled by a power of two from 2^-100 to 2^19.
        numbers.push_back(std::ldexp(double(random() % (1ull << 53)), int(random() % 120) - 100));
    }
    std::u16string text;
    for (double number : numbers) {
        // The same text object is reused, so decimalText must replace its content and not append
        // to it.
        tobrin::decimalText(number, text);
        // On failure the number is printed in hexfloat so that its exact bits are shown.
        ASSERT_EQ(text, reference(number)) << std::hexfloat << number;
    }
}
