#pragma once
// A connection over one table (or view) of an SQL database, read through the
// platform's SQL drivers (Qt Sql). Rows become map objects exactly as the
// rows of a raw table do (TableRow.h).
//
// SQLite: the database field of the open string is the file's path; the file
// is opened read-only, so a wrong path fails instead of creating a database.
// PostgreSQL: host (a name or a socket folder), port, user and password; the
// empty ones are left to the client library (its defaults, its password file).
//
// No SQL text is built from configuration values unchecked: the table must be
// one of the database's tables or views (exact name, else the only one equal
// without regard to case), every column used must be a field of that table,
// and names go into the SQL text only as quoted identifiers. The rows are
// selected by the quoted column list in a forward-only query, so a large
// table streams; an SQLite table is read straight from the connection the
// platform's driver opened (SqliteRows.h), with the same texts. A query that fails, or a row read that stops on an error,
// makes next() return false with failed() true and the reason in lastError().
//
// Values as text: NULL is empty; floating-point values in full decimal form
// (never an exponent); exact numeric types as the database writes them;
// binary values are empty, counted in the source warnings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/ImportDataConnection.h"
#include "tobrin/TableRow.h"

class QSqlQuery;
class QSqlError;
class QString;
class QVariant;

namespace tobrin {

class SqliteRows;
class TobrinConvertor;

class SqlConnection : public import::ImportDataConnection {
public:
    SqlConnection(std::string identifier, std::u16string caption, TobrinConvertor& convertor);
    ~SqlConnection() override;

    std::u16string sourceTitle(const std::u16string& openConfig) const override;
    bool open(const std::u16string& openConfig) override;
    void close() override;
    bool isOpen() const override;
    std::string lastError() const override;
    std::vector<std::u16string> columnNames() const override { return columns; }
    int32_t count() const override;
    std::set<std::u16string> distinctValues(const std::u16string& column, int32_t limit,
                                            int32_t meaning = 0) override;
    int32_t coordinateMode() const override { return 1; }
    void setCoordinateColumns(const std::string& recipe,
                              const std::vector<std::u16string>& columnNames) override;
    int32_t supportedMeanings() const override;
    int32_t styleMode() const override { return 1; }
    void setStyles(const styles::StyleList& styles, const std::u16string& styleColumnName) override;
    void buildDistinctStyles(styles::StyleList& styles, const std::u16string& column, int32_t limit,
                             int32_t meaning, bool& complete) override;
    bool next() override;
    std::vector<std::u16string> values() const override { return row.values; }
    void valuesInto(std::vector<std::u16string>& out) const override { out = row.values; }
    // The rows are read on the caller's thread, the one that opened the
    // database; the position, style and object of each row are pure work.
    bool splitsRows() const override { return true; }
    bool readRow(SourceRow& row) override;
    void makeRecord(const SourceRow& row, Record& record) override;
    bool failed() const override { return readFailed; }

    // The name the connection is registered under with the platform:
    // "ZARN::<Qt driver>::<four hexadecimal digits>", unique while it lives.
    const std::string& name() const { return connectionName; }
    // The Qt driver name: the identifier up to its first "-".
    const std::string& driverName() const { return qtDriver; }
    // The table's name as the SQL text holds it (quoted), empty before open.
    const std::u16string& quotedTable() const { return tableSql; }
    const CoordinateColumns& coordinateColumns() const { return coordColumn; }

    // Text of one value: see above; `binary` tells that it was a binary value.
    static std::u16string valueText(const QVariant& value, bool& binary);
    // The same into `out`, reusing its memory.
    static void valueText(const QVariant& value, bool& binary, std::u16string& out);

private:
    bool fail(const std::string& reason) const;
    static std::string failureText(const QString& driverText, const QString& databaseText);
    bool failQuery(const QSqlError& error) const;
    bool failDirect(const QString& driverText) const;
    bool resolveTable(const std::u16string& configured);
    bool readColumns();
    std::u16string quoted(const std::u16string& name) const;
    int32_t columnIndex(const std::u16string& name) const;
    bool startRows();
    bool fetchRow(std::vector<std::u16string>& values, bool& anyBinary);

    // SourceRow::marks: the row holds a binary value.
    static constexpr uint32_t rowHasBinary = 1;

    std::string qtDriver;
    std::string connectionName;
    std::u16string tableName;
    std::u16string tableSql;
    std::vector<std::u16string> columns;
    SourceRow row;  // the current row of next()
    std::unique_ptr<QSqlQuery> query;     // the rows through the driver
    std::unique_ptr<SqliteRows> direct;   // or, SQLite, straight from its connection
    CoordinateColumns coordColumn{-1, -1, -1, -1};
    TobrinConvertor& convertor;
    int64_t rowNumber = 0;
    bool rowsEnded = false;
    mutable bool readFailed = false;
    mutable std::string failure;
};

}  // namespace tobrin
