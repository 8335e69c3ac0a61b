#pragma once
// Shared pieces of the SQL tests: the private cluster, a connection of a core
// without an IDC file, the fixtures loaded into the cluster, and CSV reading
// of the tools' reference output.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PrivateCluster.h"
#include "support/TestFiles.h"
#include "tobrin/SqlConnection.h"
#include "tobrin/TobrinCore.h"
#include "zarn/text.h"

namespace sql_tests {

extern PrivateCluster* cluster;

inline std::string fixture(const std::string& name) { return std::string(TOBRIN_FIXTURES) + "/" + name; }

// A connection of a core without an IDC file, given back at the end.
struct Sql {
    tobrin::TobrinCore core{u""};
    tobrin::SqlConnection* connection = nullptr;

    explicit Sql(const std::string& identifier)
    {
        connection = dynamic_cast<tobrin::SqlConnection*>(core.createConnection(identifier));
    }
    ~Sql() { core.releaseConnection(connection); }
    bool open(const std::string& openString) { return connection->open(zarn::toWide(openString)); }
};

// A writable SQLite file made by the test itself through its own connection.
inline void makeDatabase(const std::string& path, const std::vector<std::string>& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tests-writer");
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const auto& sql : statements)
            ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << sql;
    }
    QSqlDatabase::removeDatabase("tests-writer");
}

// A SQLite file with a table "places" (name, lon, lat, kind, district) of
// `rows` rows whose middle page is scribbled over.
inline void makeCorruptPlaces(const std::string& path, int rows)
{
    ASSERT_NO_FATAL_FAILURE(makeDatabase(
        path, {"PRAGMA page_size = 4096", "CREATE TABLE places (name TEXT, lon REAL, lat REAL, kind TEXT, district TEXT)",
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                   ") INSERT INTO places SELECT 'place ' || i, 14.0 + i / 1e5, 50.0, 'cafe', 'district' FROM n"}));
    auto size = std::filesystem::file_size(path);
    ASSERT_GT(size, 40u * 4096u);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(size / 4096 / 2) * 4096);
    std::string garbage(4096, '\xA5');
    file.write(garbage.data(), std::streamsize(garbage.size()));
}

// Runs SQL in the cluster's database through a connection of its own; the
// error text, empty on success.
inline std::string runInCluster(const std::string& sql)
{
    std::string error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "tests-admin");
        db.setDatabaseName("postgres");
        db.setHostName(QString::fromStdString(cluster->socketFolder()));
        db.setUserName(QString::fromStdString(cluster->user()));
        db.setPassword(QString::fromStdString(cluster->password()));
        if (!db.open()) {
            error = db.lastError().text().toStdString();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QString::fromStdString(sql)))
                error = query.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase("tests-admin");
    return error;
}

// The cluster is up and holds the tables of oracle.sql (loaded once).
inline ::testing::AssertionResult clusterWithFixtures()
{
    static std::string loadError = "not loaded";
    if (cluster == nullptr || !cluster->running())
        return ::testing::AssertionFailure()
               << "no private PostgreSQL cluster: " << (cluster ? cluster->problem() : "");
    if (loadError == "not loaded") {
        loadError = runInCluster("CREATE DOMAIN blob AS bytea");
        if (loadError.empty())
            loadError = runInCluster(testing_support::readAll(fixture("oracle.sql")));
    }
    if (!loadError.empty())
        return ::testing::AssertionFailure() << "oracle.sql did not load: " << loadError;
    return ::testing::AssertionSuccess();
}

// The records of a CSV text (double quotes, doubled inner quotes; line ends
// "\n" or "\r\n" outside quotes).
inline std::vector<std::vector<std::string>> csvRecords(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            fields.push_back(field);
            records.push_back(fields);
            fields.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !fields.empty()) {
        fields.push_back(field);
        records.push_back(fields);
    }
    return records;
}

// The connection's warning whose reason holds a word; null when none does.
inline const import::SourceWarning* warningAbout(const tobrin::SqlConnection& connection, const std::string& word)
{
    for (const auto& warning : connection.warnings().entries())
        if (warning.reason.find(word) != std::string::npos)
            return &warning;
    return nullptr;
}

// Every row's values as the connection reads them (narrow texts).
inline std::vector<std::vector<std::string>> readRows(tobrin::SqlConnection& connection)
{
    std::vector<std::vector<std::string>> rows;
    while (connection.next()) {
        std::vector<std::string> row;
        for (const auto& value : connection.values())
            row.push_back(zarn::toNarrow(value));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace sql_tests
