#pragma once
// The rows of one SELECT read straight from an SQLite connection that the
// platform's SQLite driver opened (its handle), without the driver's
// per-value variants and strings: the SQL connection's fast path for large
// SQLite tables.
//
// Values as text, exactly as the driver would give them: NULL is empty;
// integers in decimal; floating-point values in full decimal form (never an
// exponent); texts in UTF-16 as SQLite converts them (well-formed UTF-8 is
// converted here, the rest by SQLite); binary values empty with `binary` set.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
class QSqlDatabase;

namespace tobrin {

class SqliteRows {
public:
    // The SQLite connection behind an open database of the platform's
    // SQLite driver; null for another driver or a closed database.
    static sqlite3* handleOf(const QSqlDatabase& db);

    explicit SqliteRows(sqlite3* connection) : db(connection) {}
    ~SqliteRows();
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;

    // Prepares the statement; false with error() set when it cannot be.
    bool prepare(const std::u16string& sql);
    // The next row: true with a row to read, false at the end or on an error
    // (then failed() is true and error() says why).
    bool next();
    bool failed() const { return readFailed; }
    // SQLite's message of the last failure.
    const std::string& error() const { return message; }
    int columnCount() const;

    // The texts of the current row's first out.size() values into `out`,
    // reusing their memory; true when one of them was a binary value.
    bool rowTexts(std::vector<std::u16string>& out) const;

private:
    bool fail();
    void valueText(sqlite3_value* value, std::u16string& out, bool& binary) const;

    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
    bool readFailed = false;
    bool utf8 = false;  // the database holds its texts in UTF-8
    std::string message;
};

// The shortest text that reads back as the same number, without an exponent:
// coordinate readers would take "5e+05" for 5. Empty for a value without a
// finite decimal form.
void decimalText(double number, std::u16string& out);
void decimalText(float number, std::u16string& out);

}  // namespace tobrin
