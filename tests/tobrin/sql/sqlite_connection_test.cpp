// The SQL connection over SQLite files: opening read-only, choosing the
// table, the values compared with what sqlite3 prints, refused names, rows
// becoming icons, and reads that fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <filesystem>
#include <optional>

#include "SqlTestSupport.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"

using namespace sql_tests;
using testing::HasSubstr;

namespace {

// True only when both texts are non-empty, parse to their very end as doubles and give equal
// values. So "0.00001" matches "1e-05", while "5x" or "" matches nothing.
bool sameNumber(const std::string& a, const std::string& b)
{
    char* endA = nullptr;
    char* endB = nullptr;
    double x = std::strtod(a.c_str(), &endA);
    double y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == 0 && *endB == 0 && x == y;
}

std::string oracleSqlite() { return fixture("oracle.sqlite"); }

}  // namespace

TEST(SqliteConnection, OpensOnlyExistingFilesWithSixFieldsAndAKnownTable)
{
    testing_support::TempDir dir;
    struct Case {
        const char* what;
        std::string openString;
        const char* message;  // part of lastError()
    } cases[] = {
        {"a missing file", dir.file("missing.sqlite") + ",,,,,places", "unable to open"},
        {"five fields", oracleSqlite() + ",,,,places", "six fields"},
        {"a table that is not there", oracleSqlite() + ",,,,,parks", "'parks'"},
        {"an injected table name", oracleSqlite() + ",,,,,pois; drop table pois", "'pois; drop table pois'"},
        {"a port that is no number", oracleSqlite() + ",,,54x,,places", "'54x'"},
    };
    // In every case open fails. The open string needs six comma-separated fields, the table must
    // exist, and the fourth field, the port, must be a number.
    for (const auto& c : cases) {
        Sql sql("QSQLITE");
        // A failed open leaves the connection closed, with the reason in lastError.
        EXPECT_FALSE(sql.open(c.openString)) << c.what;
        EXPECT_THAT(sql.connection->lastError(), HasSubstr(c.message)) << c.what;
        EXPECT_FALSE(sql.connection->isOpen()) << c.what;
    }
    // A wrong path never creates an empty database.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sqlite")));
    Sql sql("QSQLITE");
    // pois still holds its one row, so the injected statement above was never run.
    ASSERT_TRUE(sql.open(oracleSqlite() + ",,,,,pois"));
    EXPECT_EQ(sql.connection->count(), 1);
}

TEST(SqliteConnection, TableNamesMatchExactlyElseWithoutCaseAndAreQuoted)
{
    testing_support::TempDir dir;
    std::string path = dir.file("names.sqlite");
    // Creates tables DUP and Odd "Name" (with column a "b") and a view Only View over DUP, each
    // name written with SQL's doubled quotes.
    makeDatabase(path, {"CREATE TABLE \"DUP\" (a TEXT)", "INSERT INTO \"DUP\" VALUES ('upper')", "CREATE TABLE \"Odd \"\"Name\"\"\" (\"a \"\"b\"\"\" TEXT)",
                        "INSERT INTO \"Odd \"\"Name\"\"\" VALUES ('odd')",
                        "CREATE VIEW \"Only View\" AS SELECT a AS v FROM \"DUP\""});
    // quoted is the table name as the connection writes it into SQL, and is empty when open fails.
    struct Case {
        const char* table;
        std::optional<std::string> value;  // the first row's value, none when open fails
        std::u16string quoted;
    } cases[] = {
        {"DUP", "upper", u"\"DUP\""},
        {"Dup", "upper", u"\"DUP\""},
        {"Dup\"", std::nullopt, u""},
        {"odd \"name\"", "odd", u"\"Odd \"\"Name\"\"\""},
        {"only view", "upper", u"\"Only View\""},
    };
    // The exact name is tried first, then one that matches ignoring case. "Dup\"" matches neither,
    // so open fails and names it. A quote inside a name is doubled when quoted, and the view opens
    // like a table.
    for (const auto& c : cases) {
        Sql sql("QSQLITE");
        bool opened = sql.open(path + ",,,,," + c.table);
        // Whether open succeeds must agree with whether the case expects a value.
        ASSERT_EQ(opened, c.value.has_value()) << c.table << ": " << sql.connection->lastError();
        if (!opened) {
            EXPECT_THAT(sql.connection->lastError(), HasSubstr(c.table));
            continue;
        }
        EXPECT_EQ(sql.connection->quotedTable(), c.quoted);
        auto rows = readRows(*sql.connection);
        ASSERT_EQ(rows.size(), 1u) << c.table;
        EXPECT_EQ(rows[0][0], *c.value);
    }
    // The exact name, quotes included, opens too, and column names come back unquoted.
    Sql odd("QSQLITE");
    ASSERT_TRUE(odd.open(path + ",,,,,Odd \"Name\""));
    EXPECT_EQ(odd.connection->columnNames(), std::vector<std::u16string>{u"a \"b\""});
}

TEST(SqliteConnection, ValuesEqualWhatSqlite3Prints)
{
    // sqlite3's CSV of the same table has five fields per row. The picture column is absent there,
    // and the connection reads it as a sixth, empty value.
    auto oracle = csvRecords(testing_support::readAll(fixture("value_mix_sqlite.csv")));
    Sql sql("QSQLITE");
    ASSERT_TRUE(sql.open(oracleSqlite() + ",,,,,Value Mix")) << sql.connection->lastError();
    EXPECT_EQ(sql.connection->columnNames(),
              (std::vector<std::u16string>{u"id", u"label", u"x coord", u"y \"quoted\" coord", u"amount", u"picture"}));
    EXPECT_EQ(sql.connection->count(), int32_t(oracle.size()));
    auto rows = readRows(*sql.connection);
    ASSERT_EQ(rows.size(), oracle.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 6u);
        ASSERT_EQ(oracle[r].size(), 5u);
        EXPECT_EQ(rows[r][0], oracle[r][0]) << "row " << r;
        EXPECT_EQ(rows[r][1], oracle[r][1]) << "row " << r;
        // Numbers: the same values; our texts never carry an exponent.
        for (size_t c = 2; c < 5; ++c) {
            // Columns 2 to 4 hold numbers. An empty oracle value must read as empty, and any other
            // as the same double, whatever its text form.
            if (oracle[r][c].empty())
                EXPECT_EQ(rows[r][c], "") << "row " << r << " column " << c;
            else
                EXPECT_TRUE(sameNumber(rows[r][c], oracle[r][c]))
                    << "row " << r << " column " << c << ": " << rows[r][c] << " vs " << oracle[r][c];
            EXPECT_EQ(rows[r][c].find_first_of("eE"), std::string::npos) << rows[r][c];
        }
        EXPECT_EQ(rows[r][5], "") << "a BLOB reads as an empty value";
    }
    // Row 0 pins the plain decimal texts: 500000 and 0.00001 rather than exponent forms.
    EXPECT_EQ(rows[0][2], "500000");
    EXPECT_EQ(rows[0][3], "0.00001");
    // A BLOB is not a failure, only a warning. It covers one record, the second, since records are
    // numbered from 1.
    EXPECT_FALSE(sql.connection->failed());
    const import::SourceWarning* blob = warningAbout(*sql.connection, "BLOB");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->count, 1);
    EXPECT_EQ(blob->firstRecord, 2);
    // Once the last row has been read, next keeps returning false.
    EXPECT_FALSE(sql.connection->next()) << "next keeps returning false after the last row";
}

TEST(SqliteConnection, RowsBecomeIconsPlacedStyledAndLabelled)
{
    Sql sql("QSQLITE");
    ASSERT_TRUE(sql.open(oracleSqlite() + ",,,,,places"));
    // lon and lat become coordinate columns 1 and 2, and -1 marks the two unused slots.
    sql.connection->setCoordinateColumns("[Format( 3 )]", {u"lon", u"lat"});
    EXPECT_EQ(sql.connection->coordinateColumns(), (tobrin::CoordinateColumns{1, 2, -1, -1}));
    styles::StyleList list;
    list.addStyle(styles::MeaningIcon, u"");
    list.addStyle(styles::MeaningIcon, u"museum");
    // Styles are chosen by the kind column: one icon style with an empty value and one for
    // "museum".
    sql.connection->setStyles(list, u"kind");
    // Columns 0 and 4, name and district, form the label, joined by a space as the first row
    // shows.
    sql.connection->setProperty(0, import::PropertyTextColumn);
    sql.connection->setProperty(4, import::PropertyTextColumn);
    EXPECT_EQ(sql.connection->count(), 8);

    struct Seen {
        std::u16string label;
        int32_t x, y;
        uint8_t style;
    };
    std::vector<std::optional<Seen>> seen;
    while (sql.connection->next()) {
        const auto& record = sql.connection->record();
        // A record with no object stands for a row that could not be placed.
        if (record.count() == 0) {
            seen.push_back(std::nullopt);
            continue;
        }
        ASSERT_EQ(record.count(), 1);
        auto object = record.object(0);
        seen.push_back(Seen{object.text, object.base.point().x, object.base.point().y, object.base.style});
    }
    ASSERT_EQ(seen.size(), 8u);
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(seen[0]->label, u"Café Vlnka Staré Město");
    // Degrees times 3600000, rounded half up: 14.4213 gives 51916680 and 50.0875 gives 180315000.
    EXPECT_EQ(seen[0]->x, int32_t(std::floor(14.4213 * 3600000 + 0.5)));
    EXPECT_EQ(seen[0]->y, int32_t(std::floor(50.0875 * 3600000 + 0.5)));
    // The first row expects style 0, while the museum row expects the museum style's model index.
    EXPECT_EQ(seen[0]->style, 0);
    ASSERT_TRUE(seen[1]);
    EXPECT_EQ(seen[1]->style, list.findStyle(u"museum")->modelIndex());
    // Index 4 is the fifth row, which the warning reports as record 5, because records count from
    // 1.
    EXPECT_FALSE(seen[4]) << "NULL coordinates leave the row without a position";
    const import::SourceWarning* unplaced = warningAbout(*sql.connection, "coordinate column missing or empty");
    ASSERT_NE(unplaced, nullptr);
    EXPECT_EQ(unplaced->count, 1);
    EXPECT_EQ(unplaced->firstRecord, 5);

    // Up to 10 distinct kinds are asked for, so all three are returned.
    std::set<std::u16string> kinds = sql.connection->distinctValues(u"kind", 10);
    EXPECT_EQ(kinds, (std::set<std::u16string>{u"cafe", u"museum", u"park"}));
    bool complete = true;
    styles::StyleList built;
    // A limit of 2, below the three kinds, makes complete come back false; the built list still
    // holds three styles.
    sql.connection->buildDistinctStyles(built, u"kind", 2, styles::MeaningIcon, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(built.count(), 3u);
}

TEST(SqliteConnection, HostileColumnNamesNeverReachTheDatabase)
{
    // A name that, pasted into SQL, would end the query and add a statement.
    const std::u16string hostile = u"kind\" FROM places; DROP TABLE pois; --";
    Sql sql("QSQLITE");
    ASSERT_TRUE(sql.open(oracleSqlite() + ",,,,,places"));
    // An unknown column gives no values and does not fail the connection.
    EXPECT_TRUE(sql.connection->distinctValues(hostile, 10).empty());
    EXPECT_FALSE(sql.connection->failed());
    sql.connection->setStyles(styles::StyleList(), hostile);
    // styleColumn and the coordinate index stay -1 for an unknown name. Reading still yields all 8
    // rows, and pois afterwards still has its row.
    EXPECT_EQ(sql.connection->styleColumn(), -1);
    sql.connection->setCoordinateColumns("[Format( 3 )]", {hostile, u"lat"});
    EXPECT_EQ(sql.connection->coordinateColumns()[0], -1);
    EXPECT_EQ(readRows(*sql.connection).size(), 8u);

    Sql pois("QSQLITE");
    ASSERT_TRUE(pois.open(oracleSqlite() + ",,,,,pois"));
    EXPECT_EQ(pois.connection->count(), 1);
}

TEST(SqliteConnection, ACorruptFileFailsTheReadInsteadOfEndingIt)
{
    testing_support::TempDir dir;
    std::string path = dir.file("big.sqlite");
    ASSERT_NO_FATAL_FAILURE(makeCorruptPlaces(path, 20000));
    Sql sql("QSQLITE");
    // Opening succeeds, because the damage is met only while stepping through rows.
    ASSERT_TRUE(sql.open(path + ",,,,,places")) << sql.connection->lastError();
    size_t read = 0;
    while (sql.connection->next())
        ++read;
    // Fewer than 20000 rows arrive, and failed() tells this stop apart from a normal end.
    EXPECT_LT(read, 20000u);
    EXPECT_TRUE(sql.connection->failed());
    EXPECT_THAT(sql.connection->lastError(), HasSubstr("malformed"));
    // After a failure next stays false.
    EXPECT_FALSE(sql.connection->next());
}

// SQLite rows are read straight from the driver's connection: every value
// must give the text the driver's own values give, in a UTF-8 and in a
// UTF-16 database, malformed texts included.
TEST(SqliteConnection, RowsReadStraightGiveTheDriversTexts)
{
    // SQL literals for integers at the 64-bit limits, doubles, texts, NULL, a BLOB, and texts cast
    // from raw bytes.
    const std::vector<std::string> values = {
        "0", "-1", "9223372036854775807", "-9223372036854775807 - 1", "500000.0", "1e-05", "-0.1", "1e300",
        "5e-324", "-0.0", "123456789.123456", "'plain'", "''", "'Čtvrť 7'", "'🗺 map, \"quoted\"'", "NULL",
        "X'0102'", "CAST(X'C3' AS TEXT)", "CAST(X'80' AS TEXT)", "CAST(X'EDA080' AS TEXT)",
        "CAST(X'EFBFBE' AS TEXT)", "CAST(X'EFBFBF' AS TEXT)", "CAST(X'C080' AS TEXT)",
        "CAST(X'F4908080' AS TEXT)", "CAST(X'F09F' AS TEXT)", "CAST(X'610062' AS TEXT)", "CAST(X'41FF42' AS TEXT)"};
    for (const char* encoding : {"UTF-8", "UTF-16le"}) {
        testing_support::TempDir dir;
        std::string path = dir.file("mix.sqlite");
        std::vector<std::string> statements = {std::string("PRAGMA encoding = '") + encoding + "'",
                                               "CREATE TABLE mix (n INTEGER, v, w TEXT)"};
        // Row i holds values[i] in the untyped column v and the mirrored values[size - 1 - i] in
        // the TEXT column w, so every literal is stored under both kinds of column.
        for (size_t i = 0; i < values.size(); ++i)
            statements.push_back("INSERT INTO mix VALUES (" + std::to_string(i) + ", " + values[i] + ", " +
                                 values[values.size() - 1 - i] + ")");
        ASSERT_NO_FATAL_FAILURE(makeDatabase(path, statements));

        // The driver's values, as the connection reads other databases.
        std::vector<std::vector<std::u16string>> expected;
        {
            // A separately named connection through Qt's own driver gives the reference texts,
            // read forward-only at high precision and turned into text by
            // SqlConnection::valueText.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tests-reference");
            db.setDatabaseName(QString::fromStdString(path));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            ASSERT_TRUE(query.exec("SELECT \"n\", \"v\", \"w\" FROM \"mix\""));
            while (query.next()) {
                std::vector<std::u16string> row;
                for (int c = 0; c < 3; ++c) {
                    bool binary = false;
                    row.push_back(tobrin::SqlConnection::valueText(query.value(c), binary));
                }
                expected.push_back(row);
            }
        }
        // The named connection is removed only after db and query have left scope, as Qt's
        // removeDatabase expects.
        QSqlDatabase::removeDatabase("tests-reference");
        ASSERT_EQ(expected.size(), values.size());

        Sql sql("QSQLITE");
        ASSERT_TRUE(sql.open(path + ",,,,,mix")) << sql.connection->lastError();
        size_t row = 0;
        while (sql.connection->next()) {
            ASSERT_LT(row, expected.size());
            // Each row must give, column by column, the same texts as the reference.
            EXPECT_EQ(sql.connection->values(), expected[row]) << encoding << ", value " << values[row];
            ++row;
        }
        EXPECT_EQ(row, expected.size()) << encoding;
        EXPECT_FALSE(sql.connection->failed()) << sql.connection->lastError();
        const import::SourceWarning* blob = warningAbout(*sql.connection, "BLOB");
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->count, 2) << "one row holds it in v, one in w";
    }
}
