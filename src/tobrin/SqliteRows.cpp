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

// UTF-8 to UTF-16 for well-formed text only; false for anything else
// (malformed or overlong sequences, surrogates, U+FFFE and U+FFFF), which
// SQLite's own conversion is left to handle its way.
bool wellFormedUtf16(const unsigned char* text, size_t size, std::u16string& out) {
    out.resize(size);
    char16_t* to = out.data();
    const unsigned char* end = text + size;
    auto continuation = [&](const unsigned char* at) { return at < end && (*at & 0xC0) == 0x80; };
    while (text < end) {
        unsigned char lead = *text;
        if (lead < 0x80) {
            *to++ = lead;
            ++text;
        } else if (lead >= 0xC2 && lead <= 0xDF && continuation(text + 1)) {
            *to++ = char16_t((lead & 0x1F) << 6 | (text[1] & 0x3F));
            text += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && continuation(text + 1) && continuation(text + 2)) {
            char32_t c = char32_t(lead & 0x0F) << 12 | char32_t(text[1] & 0x3F) << 6 | (text[2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) return false;
            *to++ = char16_t(c);
            text += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(text + 1) && continuation(text + 2) &&
                   continuation(text + 3)) {
            char32_t c = char32_t(lead & 0x07) << 18 | char32_t(text[1] & 0x3F) << 12 |
                         char32_t(text[2] & 0x3F) << 6 | (text[3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF) return false;
            c -= 0x10000;
            *to++ = char16_t(0xD800 | (c >> 10));
            *to++ = char16_t(0xDC00 | (c & 0x3FF));
            text += 4;
        } else {
            return false;
        }
    }
    out.resize(size_t(to - out.data()));
    return true;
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
    // Texts of a UTF-8 database are converted here, where that is plain.
    utf8 = false;
    sqlite3_stmt* encoding = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &encoding, nullptr) == SQLITE_OK && encoding &&
        sqlite3_step(encoding) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(encoding, 0);
        utf8 = name && std::strcmp(reinterpret_cast<const char*>(name), "UTF-8") == 0;
    }
    sqlite3_finalize(encoding);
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
        if (utf8) {
            const unsigned char* bytes = sqlite3_column_text(statement, column);
            if (bytes && wellFormedUtf16(bytes, size_t(sqlite3_column_bytes(statement, column)), out)) return;
        }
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
