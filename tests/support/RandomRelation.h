/*
 * Builds rows of random values for a fixed list of columns that covers every attribute type. It
 * then writes the same rows both to an engine relation and to an in-memory SQLite table, so that a
 * select on each can be compared. columns() fixes the order of the values in every row and of the
 * columns in both stores. The constructor draws all rows at once from one seeded generator, so a
 * name, count and seed always give the same rows. The codec columns name the codebooks that
 * writeCodebooks writes.
 */
#pragma once
// A random relation of every attribute type, written both to the engine and
// to an SQLite database, so that selects can be checked row for row.
//
// Wide texts are kept in SQLite twice: as UTF-16BE blobs (<name>_b, ordered
// by 16-bit unit as the engine orders them) and as UTF-8 texts (<name>_t, for
// prefix and substring tests). Narrow texts are ASCII.
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/CodebookFiles.h"
#include "tie/base.h"
#include "tie/query.h"
#include "zarn/text.h"

namespace testsupport {

// Owns one in-memory SQLite database, which is private to the object and is lost when the object
// is destroyed; exec throws with SQLite's message and the failing statement.
struct SqliteDb {
    sqlite3* db = nullptr;
    SqliteDb() { sqlite3_open(":memory:", &db); }
    ~SqliteDb() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // SQLite may leave the message pointer null, so "?" stands in for it.
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in " + sql);
        }
    }
};

inline std::string utf16be(const std::u16string& s) {
    std::string b;
    for (char16_t u : s) {
        b.push_back(char(u >> 8));
        b.push_back(char(u & 0xFF));
    }
    return b;
}

// Binds an atom to an SQLite parameter: wide texts as UTF-16BE blobs, or as
// UTF-8 text when asText.
inline void bindAtom(sqlite3_stmt* st, int k, const tie::atom& a, bool asText) {
    if (a.isNull) {
        sqlite3_bind_null(st, k);
    } else if (a.type == tie::_string) {
        if (asText)
            sqlite3_bind_text(st, k, a.text.c_str(), int(a.text.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(st, k, a.text.data(), int(a.text.size()), SQLITE_TRANSIENT);
    } else if (a.type == tie::_wstring) {
        if (asText) {
            std::string t = zarn::toNarrow(a.wtext);
            sqlite3_bind_text(st, k, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        } else {
            std::string b = utf16be(a.wtext);
            sqlite3_bind_blob(st, k, b.data(), int(b.size()), SQLITE_TRANSIENT);
        }
    } else if (a.type == tie::_double) {
        // Every other type is an integer kept in number; the values drawn below never exceed
        // INT64_MAX, so they fit the 64-bit binding.
        sqlite3_bind_double(st, k, a.real());
    } else {
        sqlite3_bind_int64(st, k, a.number);
    }
}

// A zero length makes randomValue draw texts of up to 12 units; an empty codec means the column is
// stored without a codebook.
struct RandomColumn {
    std::string name;
    int type;
    unsigned length;
    std::string codec;
    RandomColumn(std::string n, int t, unsigned l = 0, std::string cb = "")
        : name(std::move(n)), type(t), length(l), codec(std::move(cb)) {}
};

class RandomRelation {
public:
    // Wide characters drawn for texts: Latin, CJK, a pair outside the 16-bit
    // range and a unit near the top of the range.
    static const std::vector<std::u16string>& wideAlphabet() {
        // Some pieces are two units long ("ab" and the surrogate pair), so a text can stop short
        // of its limit when such a piece does not fit.
        static const std::vector<std::u16string> a = {u"a", u"b", u"ab", u"Z", u"\u00E9", u"\u6771",
                                                      u"\U0001F600", u"\uFFFD", u" "};
        return a;
    }
    static const std::vector<std::u16string>& narrowAlphabet() {
        static const std::vector<std::u16string> a = {u"a", u"b", u"c", u"A", u"B", u" ", u"z"};
        return a;
    }

    // The list is rebuilt on each call. Its order is the order of a row's values and of the
    // columns in the engine and SQLite heading.
    static std::vector<RandomColumn> columns() {
        return {{"I3", tie::_int3},        {"U3", tie::_uint3},      {"I", tie::_int},
                {"U", tie::_uint},         {"SH", tie::_short},      {"USH", tie::_ushort},
                {"CH", tie::_char},        {"UCH", tie::_uchar},     {"LL", tie::_longlong},
                {"ULL", tie::_ulonglong},  {"D", tie::_double},      {"FS", tie::_string, 10},
                {"FW", tie::_wstring, 10}, {"VS", tie::_string},     {"VW", tie::_wstring},
                {"CW", tie::_wstring, 0, "words"}, {"CS", tie::_string, 0, "letters"}};
    }

    // Writes the codebooks "words" and "letters" into the folder.
    static void writeCodebooks(const std::u16string& folder) {
        // Each wide piece is split into single units, so a surrogate pair is coded as two symbols;
        // "ab" is added back as one multi-unit symbol. The words codebook carries magic 99, and
        // letters carries none.
        std::vector<std::u16string> units;
        for (const std::u16string& s : wideAlphabet())
            for (char16_t u : s)
                units.push_back(std::u16string(1, u));
        units.push_back(u"ab");
        writeCodebook(zarn::toNarrow(folder + u"words.tcb"), codebookBytes(completeCode(units), {true, 99}));
        writeCodebook(zarn::toNarrow(folder + u"letters.tcb"), codebookBytes(completeCode(narrowAlphabet())));
    }

    RandomRelation(std::string relationName, uint32_t rowCount, uint32_t seed)
        : name(std::move(relationName)), random(seed) {
        for (uint32_t i = 0; i < rowCount; ++i) {
            std::vector<tie::atom> row;
            for (const RandomColumn& c : columns())
                row.push_back(randomValue(c));
            rows.push_back(std::move(row));
        }
    }

    // Each integer type picks among the limits of its range and one small random value. The
    // arguments of pick are evaluated before pick's own draw, so each value uses two draws and the
    // order of draws is part of the reproducible sequence.
    tie::atom randomValue(const RandomColumn& c) {
        auto pick = [this](std::initializer_list<int64_t> values) {
            return *(values.begin() + random() % values.size());
        };
        switch (c.type) {
        // The limits are those of a signed 24-bit value: -8388608 and 8388607.
        case tie::_int3: return tie::atom(pick({-(1 << 23), -5, 0, 7, (1 << 23) - 1, int64_t(random() % 100)}), c.type);
        case tie::_uint3: return tie::atom(pick({0, 5, 9, (1 << 24) - 1, int64_t(random() % 100)}), c.type);
        case tie::_int: return tie::atom(pick({INT32_MIN, -1, 0, 3, INT32_MAX, int64_t(random() % 50)}), c.type);
        case tie::_uint: return tie::atom(pick({0, 1, 0xFFFFFFFFll, 0x80000000ll, int64_t(random() % 50)}), c.type);
        case tie::_short: return tie::atom(pick({-32768, -2, 0, 32767, int64_t(random() % 50)}), c.type);
        case tie::_ushort: return tie::atom(pick({0, 2, 65535, int64_t(random() % 50)}), c.type);
        case tie::_char: return tie::atom(pick({-128, -1, 0, 127, int64_t(random() % 20)}), c.type);
        case tie::_uchar: return tie::atom(pick({0, 1, 255, int64_t(random() % 20)}), c.type);
        case tie::_longlong:
            return tie::atom(pick({INT64_MIN, -5000000000ll, 0, INT64_MAX, int64_t(random() % 50)}), c.type);
        case tie::_ulonglong:
            return tie::atom(pick({0, 5000000000ll, INT64_MAX, int64_t(random() % 50)}), c.type);
        case tie::_double: {
            static const double doubles[] = {-1.5, 0.0, 2.25, 1e10, -3.75};
            // In one case of three the value is a multiple of 1/8 below 125, which is exactly
            // representable; for example, 13 drawn gives 1.625.
            return tie::atom::fromDouble(random() % 3 == 0 ? double(int(random() % 1000)) / 8 : doubles[random() % 5]);
        }
        case tie::_string: {
            std::u16string t = text(narrowAlphabet(), c.length ? c.length : 12);
            return tie::atom(zarn::toNarrow(t));
        }
        // This covers the wide-text columns. A fixed length of 10 (FW) allows at most 9 units, and
        // a zero length allows 12.
        default: return tie::atom(text(wideAlphabet(), c.length ? c.length - 1 : 12));
        }
    }

    // Up to `most` units of the alphabet's pieces.
    std::u16string text(const std::vector<std::u16string>& alphabet, size_t most) {
        std::u16string t;
        // The piece count lies between 0 and most. The loop stops at the first piece that would
        // overflow, so with most = 2 and t = "a", a drawn "ab" ends the text at "a".
        const size_t pieces = random() % (most + 1);
        for (size_t i = 0; i < pieces; ++i) {
            const std::u16string& p = alphabet[random() % alphabet.size()];
            if (t.size() + p.size() > most)
                break;
            t += p;
        }
        return t;
    }

    // Creates and fills the engine relation (ID uniq plus the columns).
    void writeEngine(tie::base& db) {
        // The engine relation gets a unique ID first, holding the row index, followed by the
        // columns in columns() order.
        std::vector<tie::attrInfo> heading = {tie::attrInfo("ID", tie::_uint).setUniq()};
        std::vector<tie::projItem> inputs = {tie::projItem(name, "ID")};
        for (const RandomColumn& c : columns()) {
            heading.push_back(tie::attrInfo(c.name, c.type, c.length).setCodec(c.codec));
            inputs.push_back(tie::projItem(name, c.name));
        }
        db.createRelation("ttr", name, heading, nullptr);
        // The insert is executed once, and each input then adds a row whose values follow the
        // order of inputs.
        tie::query insert(&db, tie::scheme(tie::opInsert, inputs, tie::predItem()));
        insert.exec();
        for (size_t i = 0; i < rows.size(); ++i) {
            std::vector<tie::atom> row = {tie::atom(int64_t(i), tie::_uint)};
            row.insert(row.end(), rows[i].begin(), rows[i].end());
            insert.input(row);
        }
    }

    // Creates and fills the SQLite table of the same name.
    void writeSqlite(SqliteDb& sql) {
        // Columns other than wide texts get no declared type, so SQLite keeps each value as it was
        // bound.
        std::string create = "CREATE TABLE " + name + " (ID INTEGER";
        std::string insert = "INSERT INTO " + name + " VALUES (?";
        for (const RandomColumn& c : columns()) {
            if (c.type == tie::_wstring) {
                // A wide column becomes two columns, the UTF-16BE blob and then the UTF-8 text;
                // the bindings below follow the same order.
                create += ", " + c.name + "_b BLOB, " + c.name + "_t TEXT";
                insert += ", ?, ?";
            } else {
                create += ", " + c.name;
                insert += ", ?";
            }
        }
        sql.exec(create + ")");
        // One transaction wraps all the inserts.
        sql.exec("BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(sql.db, (insert + ")").c_str(), -1, &st, nullptr);
        for (size_t i = 0; i < rows.size(); ++i) {
            // The statement must be reset before it is stepped again; every parameter is bound
            // anew for each row.
            sqlite3_reset(st);
            int k = 1;
            sqlite3_bind_int64(st, k++, int64_t(i));
            for (size_t c = 0; c < rows[i].size(); ++c) {
                const tie::atom& a = rows[i][c];
                if (a.type == tie::_wstring) {
                    bindAtom(st, k++, a, false);
                    bindAtom(st, k++, a, true);
                } else {
                    // Narrow texts are ASCII, so binding them as text keeps them both comparable
                    // and searchable.
                    bindAtom(st, k++, a, true);
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(sql.db));
        }
        sqlite3_finalize(st);
        sql.exec("COMMIT");
    }

    // This is both the engine relation's name and the SQLite table's name.
    std::string name;
    // The constructor and later calls to randomValue or text share this generator, so any further
    // draw continues the seeded sequence.
    std::mt19937 random;
    std::vector<std::vector<tie::atom>> rows;  // without ID, in column order
};

}  // namespace testsupport
