#include "tobrin/SqliteRows.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <charconv>
#include <cstring>
#include <sqlite3.h>

namespace tobrin {

namespace {

template <typename Number>
void writeDecimal(Number number, std::u16string& out) {
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
    if (error != std::errc()) {
        out.clear();
        return;
    }
    // Digits, sign and point only: each byte is its character.
    out.assign(text, end);
}

}  // namespace

void decimalText(double number, std::u16string& out) { writeDecimal(number, out); }

void decimalText(float number, std::u16string& out) { writeDecimal(number, out); }

sqlite3* SqliteRows::handleOf(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return nullptr;
    QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

SqliteRows::~SqliteRows() { sqlite3_finalize(statement); }

bool SqliteRows::fail() {
    readFailed = true;
    message = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    statement = nullptr;
    return false;
}

bool SqliteRows::prepare(const std::u16string& sql) {
    sqlite3_finalize(statement);
    statement = nullptr;
    readFailed = false;
    message.clear();
    if (sqlite3_prepare16_v2(db, sql.data(), int(sql.size() * sizeof(char16_t)), &statement, nullptr) != SQLITE_OK ||
        !statement)
        return fail();
    return true;
}

bool SqliteRows::next() {
    if (!statement) return false;
    switch (sqlite3_step(statement)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        sqlite3_finalize(statement);
        statement = nullptr;
        return false;
    default:
        return fail();
    }
}

int SqliteRows::columnCount() const { return statement ? sqlite3_column_count(statement) : 0; }

void SqliteRows::valueText(int column, std::u16string& out, bool& binary) const {
    binary = false;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        out.clear();
        return;
    case SQLITE_BLOB:
        binary = true;
        out.clear();
        return;
    case SQLITE_INTEGER: {
        char text[24];
        auto [end, error] = std::to_chars(text, text + sizeof text, sqlite3_int64(sqlite3_column_int64(statement, column)));
        out.assign(text, error == std::errc() ? end : text);
        return;
    }
    case SQLITE_FLOAT:
        decimalText(sqlite3_column_double(statement, column), out);
        return;
    default: {
        const void* text = sqlite3_column_text16(statement, column);
        size_t length = size_t(sqlite3_column_bytes16(statement, column)) / sizeof(char16_t);
        if (!text) {
            out.clear();
            return;
        }
        out.assign(static_cast<const char16_t*>(text), length);
        return;
    }
    }
}

}  // namespace tobrin
