#include "tobrin/SqliteRows.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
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

// The shortest decimal form of a number with few decimal places, found by
// scaling: the fewest places k for which round(|number| * 10^k) / 10^k reads
// back as the number. Tried only while 10^-k is more than four times the
// spacing of doubles at the number: then at most one decimal of k places
// reads back as it, scaling and rounding find it, and so its digits are
// those of the shortest form. False where that does not hold (zero, very
// large or very small magnitudes, many places): the general writer then.
bool writeScaled(double number, std::u16string& out) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t bits = std::bit_cast<uint64_t>(number);
    int exponent = int(bits >> 52 & 0x7FF);
    // Zero, tiny and subnormal numbers, infinities and NaN: the general writer.
    if (exponent <= 50 || exponent == 0x7FF) return false;
    double magnitude = std::fabs(number);
    // The spacing of doubles at the number, times four.
    double spacing = std::bit_cast<double>(uint64_t(exponent - 50) << 52);
    for (int places = 0; places < int(std::size(powers)); ++places) {
        double tolerance = spacing * powers[places];
        if (tolerance >= 1) return false;
        // Below 2^51 here: adding one half and cutting rounds exactly.
        double product = magnitude * powers[places];
        double scaled = double(uint64_t(product + 0.5));
        // A decimal of these places that reads back as the number lies well
        // within the tolerance of the product; only then is it checked.
        if (std::fabs(product - scaled) > tolerance || scaled / powers[places] != magnitude) continue;
        char text[32];
        char* at = text;
        if (bits >> 63) *at++ = '-';
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof digits, uint64_t(scaled)).ptr;
        int whole = int(end - digits) - places;  // digits before the point
        if (whole <= 0) {
            *at++ = '0';
            *at++ = '.';
            for (; whole < 0; ++whole) *at++ = '0';
            at = std::copy(digits, end, at);
        } else {
            at = std::copy(digits, digits + whole, at);
            if (places > 0) {
                *at++ = '.';
                at = std::copy(digits + whole, end, at);
            }
        }
        out.assign(text, at);
        return true;
    }
    return false;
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

void decimalText(double number, std::u16string& out) {
    if (!writeScaled(number, out)) writeDecimal(number, out);
}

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

bool SqliteRows::rowTexts(std::vector<std::u16string>& out) const {
    // The connection's mutex is held while the row's values are read: each
    // value is then taken once and read without further locking.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    bool anyBinary = false;
    for (size_t i = 0; i < out.size(); ++i) {
        bool binary = false;
        valueText(sqlite3_column_value(statement, int(i)), out[i], binary);
        anyBinary = anyBinary || binary;
    }
    sqlite3_mutex_leave(mutex);
    return anyBinary;
}

void SqliteRows::valueText(sqlite3_value* value, std::u16string& out, bool& binary) const {
    binary = false;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        out.clear();
        return;
    case SQLITE_BLOB:
        binary = true;
        out.clear();
        return;
    case SQLITE_INTEGER: {
        char text[24];
        auto [end, error] = std::to_chars(text, text + sizeof text, sqlite3_int64(sqlite3_value_int64(value)));
        out.assign(text, error == std::errc() ? end : text);
        return;
    }
    case SQLITE_FLOAT:
        decimalText(sqlite3_value_double(value), out);
        return;
    default: {
        if (utf8) {
            const unsigned char* bytes = sqlite3_value_text(value);
            if (bytes && wellFormedUtf16(bytes, size_t(sqlite3_value_bytes(value)), out)) return;
        }
        const void* text = sqlite3_value_text16(value);
        size_t length = size_t(sqlite3_value_bytes16(value)) / sizeof(char16_t);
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
