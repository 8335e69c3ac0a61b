// The SQL connection against a real PostgreSQL server (the tests' private
// cluster): values compared with psql's COPY, names resolved and quoted, the
// password from the open string or from the client's password file, and a
// server that goes away in the middle of a read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include "SqlTestSupport.h"

using namespace sql_tests;
using testing::HasSubstr;
using testing::Not;

// The table is named "value mix" in the open string but must resolve to the mixed-case table
// "Value Mix", quoted with double quotes; every value is then checked against psql's CSV export of
// the same table.
TEST(PostgresConnection, ValuesEqualPsqlCopy)
{
    ASSERT_TRUE(clusterWithFixtures());
    auto oracle = csvRecords(testing_support::readAll(fixture("value_mix_psql.csv")));
    Sql sql("QPSQL");
    ASSERT_TRUE(sql.open(cluster->openString("value mix", cluster->password()))) << sql.connection->lastError();
    EXPECT_EQ(sql.connection->quotedTable(), u"\"Value Mix\"");
    // The count must equal the number of CSV records, so the CSV holds data rows only and no
    // header line.
    EXPECT_EQ(sql.connection->count(), int32_t(oracle.size()));
    auto rows = readRows(*sql.connection);
    ASSERT_EQ(rows.size(), oracle.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // The connection reads six columns and the CSV holds five; the sixth must read as empty
        // text on every row, with one warning naming BLOB whose first record is 2.
        ASSERT_EQ(rows[r].size(), 6u);
        ASSERT_EQ(oracle[r].size(), 5u);
        for (size_t c : {0u, 1u, 4u})  // integers, texts and exact numerics: the same text
            EXPECT_EQ(rows[r][c], oracle[r][c]) << "row " << r << " column " << c;
        for (size_t c : {2u, 3u}) {  // doubles: the same number, never an exponent
            // In psql's CSV output an unquoted empty field is NULL, and a NULL double must read as
            // empty text rather than as 0.
            if (oracle[r][c].empty()) {
                EXPECT_EQ(rows[r][c], "");
                continue;
            }
            // The texts are compared as parsed numbers, since psql and the connection may spell
            // the same double differently; for example 1e-05 must come out as 0.00001, which is
            // also why an exponent letter is rejected below.
            EXPECT_EQ(std::stod(rows[r][c]), std::stod(oracle[r][c])) << rows[r][c] << " vs " << oracle[r][c];
            EXPECT_EQ(rows[r][c].find_first_of("eE"), std::string::npos) << rows[r][c];
        }
        EXPECT_EQ(rows[r][5], "");
    }
    // This exact numeric has 24 significant digits, more than a double holds, so it passes only if
    // the value is read as text and not through a double.
    EXPECT_EQ(rows[5][4], "99999999999999.9999999999");
    EXPECT_FALSE(sql.connection->failed());
    const import::SourceWarning* blob = warningAbout(*sql.connection, "BLOB");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->count, 1);
    EXPECT_EQ(blob->firstRecord, 2);
}

TEST(PostgresConnection, SchemasMixedCaseAndInjectionAttempts)
{
    ASSERT_TRUE(clusterWithFixtures());
    // The schema name holds a space and embedded quotes, and the DELETE before the INSERT keeps
    // exactly one row in Trees when the IF NOT EXISTS tables survive from an earlier run.
    ASSERT_EQ(runInCluster("CREATE SCHEMA IF NOT EXISTS \"Side \"\"B\"\"\"; "
                           "CREATE TABLE IF NOT EXISTS \"Side \"\"B\"\"\".\"Trees\" (\"Name\" text); "
                           "DELETE FROM \"Side \"\"B\"\"\".\"Trees\"; "
                           "INSERT INTO \"Side \"\"B\"\"\".\"Trees\" VALUES ('Lípa'); "
                           "CREATE TABLE IF NOT EXISTS \"Dup\" (a text); CREATE TABLE IF NOT EXISTS \"DUP\" (a text)"),
              "");
    {
        Sql sql("QPSQL");
        ASSERT_TRUE(sql.open(cluster->openString("Side \"B\".Trees", cluster->password())))
            << sql.connection->lastError();
        // Each part of the qualified name is double-quoted with its inner quotes doubled.
        EXPECT_EQ(sql.connection->quotedTable(), u"\"Side \"\"B\"\"\".\"Trees\"");
        EXPECT_EQ(readRows(*sql.connection), (std::vector<std::vector<std::string>>{{"Lípa"}}));
    }
    // Not a table; "dup" equals two tables without regard to case.
    for (const char* table : {"pois; drop table pois", "pois\"; drop table pois; --", "trees", "dup"}) {
        Sql sql("QPSQL");
        // Each name must fail with an error that shows it as given inside single quotes; "trees"
        // exists only in the other schema, and "dup" matches both Dup and DUP.
        EXPECT_FALSE(sql.open(cluster->openString(table, cluster->password()))) << table;
        EXPECT_THAT(sql.connection->lastError(), HasSubstr(std::string("'") + table + "'"));
    }
    Sql sql("QPSQL");
    ASSERT_TRUE(sql.open(cluster->openString("pois", cluster->password())));
    // A column name carrying SQL yields no values, and the count below shows that pois still
    // exists with its one row.
    EXPECT_TRUE(sql.connection->distinctValues(u"name\" FROM pois; DROP TABLE pois; --", 5).empty());
    EXPECT_EQ(sql.connection->distinctValues(u"name", 5), std::set<std::u16string>{u"Vyhlídka"});
    EXPECT_EQ(sql.connection->count(), 1) << "the table is still there";
}

TEST(PostgresConnection, PasswordFromTheOpenStringOrTheClientsPasswordFile)
{
    ASSERT_TRUE(clusterWithFixtures());
    {
        Sql wrong("QPSQL");
        // The server's authentication message must reach the error text, but the password itself
        // must not.
        EXPECT_FALSE(wrong.open(cluster->openString("pois", "not-the-password")));
        EXPECT_THAT(wrong.connection->lastError(), HasSubstr("password authentication failed"));
        EXPECT_THAT(wrong.connection->lastError(), Not(HasSubstr("not-the-password")));
    }
    testing_support::TempDir dir;
    std::string passFile = dir.file("pgpass");
    // The pgpass line matches any host, port and database for the cluster's user; libpq ignores
    // such a file unless its mode is no wider than 0600.
    testing_support::writeAll(passFile, "*:*:*:" + cluster->user() + ":" + cluster->password() + "\n");
    chmod(passFile.c_str(), 0600);
    setenv("PGPASSFILE", passFile.c_str(), 1);
    Sql sql("QPSQL");
    // With an empty password field the connection must take the password from PGPASSFILE; the
    // result is kept so that the variable is unset before the assertion can stop the test.
    bool opened = sql.open(cluster->openString("pois", ""));
    unsetenv("PGPASSFILE");
    ASSERT_TRUE(opened) << sql.connection->lastError();
    EXPECT_EQ(sql.connection->count(), 1);
}

TEST(PostgresConnection, AServerGoneMidReadFailsTheRead)
{
    ASSERT_TRUE(clusterWithFixtures());
    // 200000 rows keep the read far from finished when the backend is killed.
    ASSERT_EQ(runInCluster("DROP TABLE IF EXISTS many; "
                           "CREATE TABLE many AS SELECT i AS id, 14.0 + i / 1e5 AS lon, 50.0 AS lat, "
                           "repeat('x', 100) AS filler FROM generate_series(1, 200000) AS i"),
              "");
    Sql sql("QPSQL");
    ASSERT_TRUE(sql.open(cluster->openString("many", cluster->password())));
    // The read has begun before the backend is terminated.
    ASSERT_TRUE(sql.connection->next());
    // Every client backend of this user except the admin connection's own is terminated, which
    // includes the connection under test.
    ASSERT_EQ(runInCluster("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE pid <> pg_backend_pid() AND usename = current_user AND backend_type = 'client backend'"),
              "");
    size_t read = 1;
    while (sql.connection->next())
        ++read;
    // Rows buffered before the termination may still arrive, but not all of them.
    EXPECT_LT(read, 200000u);
    EXPECT_TRUE(sql.connection->failed());
    EXPECT_THAT(sql.connection->lastError(), HasSubstr("Error msg from driver"));
    // Once the read has failed, further calls keep returning false.
    EXPECT_FALSE(sql.connection->next());
}
