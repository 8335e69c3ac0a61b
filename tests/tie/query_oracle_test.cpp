// Selects checked row for row against SQLite on the same random rows: every
// comparison on every attribute type, like and middle-like and their
// not-forms, nested and/or/not, null parameters and parameters of the other
// text width. SQLite's comparisons are wrapped so that NULL counts as false,
// as in the engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "support/RandomRelation.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"

using namespace tie;
using testsupport::RandomColumn;
using testsupport::RandomRelation;

namespace {

// One comparison of a column with a parameter. The parameter may be null, or of the other text
// width.
struct Leaf {
    RandomColumn column;
    cmpOp op;
    atom parameter;
};

// Operators other than the five listed are printed as >=.
const char* sqlOperator(cmpOp op) {
    switch (op) {
    case cmpEqual: return "=";
    case cmpNotEqual: return "<>";
    case cmpLesser: return "<";
    case cmpGreather: return ">";
    case cmpLesserEqual: return "<=";
    default: return ">=";
    }
}

class OracleTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test gets a folder named after itself, so relation files from different tests never
        // meet.
        folder = filedriver::tempFolder() +
                 zarn::toWide(testing::UnitTest::GetInstance()->current_test_info()->name()) + u"/";
        filedriver::makeDirectories(folder);
        RandomRelation::writeCodebooks(folder);
        driver = std::make_unique<tie_engine::driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}},
                                                         false, false);
        db.registerDriver(driver.get());
    }
    void TearDown() override { db.unregisterDriver(driver.get()); }

    // A random comparison of one column with a parameter.
    Leaf randomLeaf(RandomRelation& rel) {
        // The column is drawn from the relation's generator, so the same seed draws the same
        // leaves.
        const auto cols = RandomRelation::columns();
        Leaf leaf{cols[rel.random() % cols.size()], cmpEqual, atom()};
        const bool text = isTextType(leaf.column.type);
        // Text columns draw from ten operators, including the like forms; other columns draw from
        // the six below them.
        leaf.op = cmpOp(rel.random() % (text ? 10 : 6));
        // The column's position in a row is found by name, so parameters can be taken from
        // existing rows.
        size_t index = 0;
        while (cols[index].name != leaf.column.name)
            ++index;
        // One draw in ten gives a null parameter of the column's type. Six in ten take a value
        // from an existing row, so equalities hit. The rest use a fresh random value.
        const int kind = int(rel.random() % 10);
        if (kind == 0) {
            leaf.parameter.setType(leaf.column.type == _wstring ? _wstring : leaf.column.type);  // null
        } else if (kind < 7) {
            leaf.parameter = rel.rows[rel.random() % rel.rows.size()][index];
            // Begin-like forms cut a prefix, and middle-like forms cut a piece from a random
            // start. Example: "abcd" with from 1 and length 2 gives "bc".
            if (text && leaf.op >= cmpBeginLike) {  // a prefix or a piece of an existing value
                if (leaf.parameter.type == _wstring) {
                    std::u16string& w = leaf.parameter.wtext;
                    size_t from = leaf.op >= cmpMiddleLike ? rel.random() % (w.size() + 1) : 0;
                    w = w.substr(from, rel.random() % (w.size() - from + 1));
                    // After the cut, a trailing high surrogate or a leading low surrogate is
                    // dropped, so the piece stays valid UTF-16.
                    if (!w.empty() && (w.back() & 0xFC00) == 0xD800)  // keep pairs whole
                        w.pop_back();
                    if (!w.empty() && (w.front() & 0xFC00) == 0xDC00)
                        w.erase(0, 1);
                } else {
                    std::string& n = leaf.parameter.text;
                    size_t from = leaf.op >= cmpMiddleLike ? rel.random() % (n.size() + 1) : 0;
                    n = n.substr(from, rel.random() % (n.size() - from + 1));
                }
            }
        } else {
            leaf.parameter = rel.randomValue(leaf.column);
        }
        // A wide column compared with a narrow (ASCII) parameter, and the reverse.
        if (text && !leaf.parameter.isNull && rel.random() % 6 == 0) {
            if (leaf.parameter.type == _wstring) {
                std::u16string ascii;
                for (char16_t u : leaf.parameter.wtext)
                    if (u < 0x80)
                        ascii.push_back(u);
                leaf.parameter = atom(zarn::toNarrow(ascii));
            } else {
                leaf.parameter = atom(zarn::toWide(leaf.parameter.text));
            }
        }
        return leaf;
    }

    // The SQLite form of a comparison of column `left` (a table prefix and
    // the column name) with `right`, given in its ordering and text forms.
    static std::string sqlCompare(cmpOp op, bool wide, const std::string& left, const std::string& rightOrder,
                                  const std::string& rightText) {
        // Ordering operators compare a wide column through its _b column and a narrow one
        // directly, which relies on them being numbered below the like forms. Like forms use the
        // _t column: begin-like tests substr against the parameter's length, and middle-like tests
        // instr. For example, BeginLike on rnd.VW with ?1 becomes coalesce((substr(rnd.VW_t, 1,
        // length(?1)) = ?1), 0). Because coalesce applies after NOT, a null parameter makes
        // not-like false too, not true.
        std::string expr;
        if (op <= cmpGreatherEqual) {
            expr = "(" + left + (wide ? "_b " : " ") + sqlOperator(op) + " " + rightOrder + ")";
        } else {
            const std::string col = left + (wide ? "_t" : "");
            const bool begins = op == cmpBeginLike || op == cmpBeginNotLike;
            expr = begins ? "(substr(" + col + ", 1, length(" + rightText + ")) = " + rightText + ")"
                          : "(instr(" + col + ", " + rightText + ") > 0)";
            if (op == cmpBeginNotLike || op == cmpMiddleNotLike)
                expr = "(NOT " + expr + ")";
        }
        return "coalesce(" + expr + ", 0)";
    }

    // The SQLite form of a leaf, with its parameter as ?k (bound later):
    // wide texts as UTF-16BE blobs for ordering, as UTF-8 for like forms.
    static std::string sqlLeaf(const Leaf& leaf, const std::string& table, int k,
                               std::vector<std::pair<atom, bool>>& binds) {
        // The parameter is converted to the column's width before binding, so SQLite compares
        // texts of one form.
        const std::string p = "?" + std::to_string(k);
        const bool wide = leaf.column.type == _wstring;
        atom bound = leaf.parameter;
        if (wide && bound.type == _string)
            bound = atom(zarn::toWide(bound.text));
        if (!wide && bound.type == _wstring)
            bound = atom(zarn::toNarrow(bound.wtext));
        // The flag is false only for a wide column under an ordering operator.
        binds.push_back({bound, !wide || leaf.op > cmpGreatherEqual});
        // The same placeholder serves as both right-hand forms, since sqlCompare uses only one of
        // them.
        return sqlCompare(leaf.op, wide, table + "." + leaf.column.name, p, p);
    }

    // Where the leaves of a random tree look: the relations (as the
    // predicate names them and as SQLite's tables are named), whether two of
    // them are compared attribute with attribute, and whether "#uvcs" leaves
    // (SQLite: T_NAME, T_ID) are drawn.
    struct treeSpace {
        // Relations of the leaves. The first one also drives the tree's shape, and the name lists
        // run parallel to it by index.
        std::vector<RandomRelation*> relations;
        std::vector<std::string> predicateNames;
        std::vector<std::string> sqlNames;
        bool uvcs = false;
    };

    // A random tree of and/or/not over leaves; its SQL form goes to sql.
    std::unique_ptr<predicate> randomTree(const treeSpace& space, int depth, std::string& sql,
                                          std::vector<std::pair<atom, bool>>& binds,
                                          std::vector<std::string>& names, std::vector<atom>& params) {
        // Shape draws come from the first relation's generator. Each leaf draws its column and
        // value from its own relation's generator.
        RandomRelation& rel = *space.relations.front();
        // Depth 0 forces a leaf. Otherwise a leaf, a not, an and or an or are each one draw in
        // four.
        const int kind = depth == 0 ? 0 : int(rel.random() % 4);
        if (kind == 0) {
            const size_t r = rel.random() % space.relations.size();
            Leaf leaf = randomLeaf(*space.relations[r]);
            // With two relations, one leaf in five compares the same column in both. The drawn
            // parameter is then dropped, and no name or bind is added.
            const int special = int(rel.random() % 5);
            if (space.relations.size() > 1 && special == 0) {  // attribute with attribute
                const bool wide = leaf.column.type == _wstring;
                const std::string a = space.sqlNames[0] + "." + leaf.column.name;
                const std::string b = space.sqlNames[1] + "." + leaf.column.name;
                sql += sqlCompare(leaf.op, wide, a, b + (wide ? "_b" : ""), b + (wide ? "_t" : ""));
                return makeCompare(leaf.op, leaf.column.type,
                                   std::make_unique<argNode>(space.predicateNames[0], leaf.column.name),
                                   std::make_unique<argNode>(space.predicateNames[1], leaf.column.name));
            }
            // Parameter names are numbered by count, so names and params stay parallel.
            std::string pname = "_p" + std::to_string(names.size());
            names.push_back(pname);
            // A member leaf compares the name ("r1" or "r2") for equality or inequality, or the
            // position (0 to 2) with any ordering operator. T_NAME and T_ID are rewritten for each
            // member by the union test.
            if (space.uvcs && special == 1) {  // the member's name or position
                const bool byName = rel.random() % 2 == 0;
                leaf.op = byName ? cmpOp(rel.random() % 2) : cmpOp(rel.random() % 6);
                leaf.parameter = byName ? atom(std::string(rel.random() % 3 == 0 ? "r1" : "r2"))
                                        : atom(int64_t(rel.random() % 3), _uint);
                params.push_back(leaf.parameter);
                // The placeholder number is read after the push, so it equals this bind's 1-based
                // position.
                binds.push_back({leaf.parameter, true});
                sql += "coalesce((" + std::string(byName ? "T_NAME" : "T_ID") + " " + sqlOperator(leaf.op) + " ?" +
                       std::to_string(binds.size()) + "), 0)";
                return makeCompare(leaf.op, byName ? _string : _uint,
                                   std::make_unique<argNode>("#uvcs", byName ? "name" : "id"),
                                   std::make_unique<argNode>(pname));
            }
            params.push_back(leaf.parameter);
            sql += sqlLeaf(leaf, space.sqlNames[r], int(binds.size()) + 1, binds);
            return makeCompare(leaf.op, leaf.column.type,
                               std::make_unique<argNode>(space.predicateNames[r], leaf.column.name),
                               std::make_unique<argNode>(pname));
        }
        if (kind == 1) {
            sql += "(NOT ";
            // The SQL text is appended in the same recursion order as the tree, so each ?k matches
            // the bind pushed for its leaf.
            auto inner = randomTree(space, depth - 1, sql, binds, names, params);
            sql += ")";
            return std::make_unique<notNode>(std::move(inner));
        }
        sql += "(";
        auto a = randomTree(space, depth - 1, sql, binds, names, params);
        sql += kind == 2 ? " AND " : " OR ";
        auto b = randomTree(space, depth - 1, sql, binds, names, params);
        sql += ")";
        if (kind == 2)
            return std::make_unique<andNode>(std::move(a), std::move(b));
        return std::make_unique<orNode>(std::move(a), std::move(b));
    }

    // Rows of an SQLite select as (first, second) integer pairs.
    std::vector<std::pair<int64_t, int64_t>> sqlitePairs(testsupport::SqliteDb& sql, const std::string& text,
                                                         const std::vector<std::pair<atom, bool>>& binds) {
        // Binds are 1-based, and only the first two columns of each result row are read.
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(sql.db, text.c_str(), -1, &st, nullptr), SQLITE_OK)
            << text << sqlite3_errmsg(sql.db);
        for (size_t k = 0; k < binds.size(); ++k)
            testsupport::bindAtom(st, int(k) + 1, binds[k].first, binds[k].second);
        std::vector<std::pair<int64_t, int64_t>> rows;
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)});
        sqlite3_finalize(st);
        return rows;
    }

    std::vector<int64_t> sqliteIds(testsupport::SqliteDb& sql, const std::string& where,
                                   const std::vector<std::pair<atom, bool>>& binds, const std::string& table) {
        sqlite3_stmt* st = nullptr;
        // ORDER BY ID puts SQLite's rows in the order the engine returns them.
        std::string text = "SELECT ID FROM " + table + " WHERE " + where + " ORDER BY ID";
        EXPECT_EQ(sqlite3_prepare_v2(sql.db, text.c_str(), -1, &st, nullptr), SQLITE_OK) << text;
        for (size_t k = 0; k < binds.size(); ++k)
            testsupport::bindAtom(st, int(k) + 1, binds[k].first, binds[k].second);
        std::vector<int64_t> ids;
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return ids;
    }

    std::u16string folder;
    // db is declared after driver, so it is destroyed first. TearDown unregisters the driver
    // before either goes.
    std::unique_ptr<tie_engine::driverTtr> driver;
    base db;
};

}  // namespace

TEST_F(OracleTest, SelectsReturnWhatSqliteReturns) {
    // The same 400 rows, from seed 2126, go to the engine and to SQLite.
    RandomRelation rel("rnd", 400, 2126);
    rel.writeEngine(db);
    testsupport::SqliteDb sql;
    rel.writeSqlite(sql);

    // Every column is read, so each returned row can be checked whole against the written one.
    std::vector<projItem> outputs = {projItem("rnd", "ID")};
    for (const RandomColumn& c : RandomRelation::columns())
        outputs.push_back(projItem("rnd", c.name));
    int nonEmpty = 0;
    for (int q = 0; q < 600; ++q) {
        std::string where;
        std::vector<std::pair<atom, bool>> binds;
        std::vector<std::string> names;
        std::vector<atom> params;
        // The first 300 queries are single leaves, and the rest are trees of depth 3.
        auto tree = randomTree({{&rel}, {"rnd"}, {"rnd"}}, q < 300 ? 0 : 3, where, binds, names, params);
        const std::u16string printed = tree->print();
        // Passing names ties each parameter in params to the _pN node of the same position.
        query select(&db, scheme(opRead, {relItem("rnd")}, outputs, predItem(std::move(tree), names)));
        select.parameters(params);
        std::vector<int64_t> ids;
        if (select.exec()) {
            while (select.fetch()) {
                const std::vector<atom>& row = select.output();
                // The ID is the row's index in rel.rows. Output column k is row column k - 1,
                // because ID is not stored in rows.
                ids.push_back(row[0].number);
                // The whole row is the one written.
                for (size_t k = 1; k < row.size(); ++k)
                    ASSERT_TRUE(row[k] == rel.rows[size_t(row[0].number)][k - 1]) << zarn::toNarrow(row[k].print());
            }
        }
        const std::vector<int64_t> expected = sqliteIds(sql, where, binds, "rnd");
        ASSERT_EQ(ids, expected) << zarn::toNarrow(printed) << "\n" << where;
        // More than 250 of 600 queries must select neither nothing nor all 400 rows.
        nonEmpty += ids.empty() || ids.size() == rel.rows.size() ? 0 : 1;
    }
    // The random predicates select something else than nothing or everything often enough.
    EXPECT_GT(nonEmpty, 250);
}

TEST_F(OracleTest, NumbersAndTextsAreNotCompared) {
    RandomRelation rel("rnd", 3, 1);
    rel.writeEngine(db);
    // Returns the exception message from exec, or an empty string when exec does not throw.
    auto run = [this](std::unique_ptr<predicate> p, atom parameter) {
        query select(&db, scheme(opRead, {relItem("rnd")}, {projItem("rnd", "ID")}, predItem(std::move(p))));
        select.parameters({parameter});
        try {
            select.exec();
        } catch (const std::exception& ex) {
            return std::string(ex.what());
        }
        return std::string();
    };
    // An integer attribute against a text, a text attribute against a number.
    EXPECT_THAT(run(makeCompare(cmpEqual, _int, std::make_unique<argNode>("rnd", "I"), std::make_unique<argNode>("_p")),
                    atom(u"0")),
                testing::HasSubstr("cmpNode::eval cannot compare"));
    EXPECT_THAT(run(makeCompare(cmpLesser, _wstring, std::make_unique<argNode>("rnd", "VW"),
                                std::make_unique<argNode>("_p")),
                    atom(int64_t(0), _int)),
                testing::HasSubstr("cmpNode::eval cannot compare"));
    EXPECT_THAT(run(makeCompare(cmpBeginLike, _string, std::make_unique<argNode>("rnd", "VS"),
                                std::make_unique<argNode>("_p")),
                    atom::fromDouble(1)),
                testing::HasSubstr("cmpNode::eval cannot compare"));
    // A null parameter of any type is no error.
    EXPECT_EQ(run(makeCompare(cmpEqual, _int, std::make_unique<argNode>("rnd", "I"), std::make_unique<argNode>("_p")),
                  atom()),
              "");
}

TEST_F(OracleTest, CrossReadsReturnWhatSqliteJoinsReturn) {
    // Two relations of 40 and 30 rows, each with its own seed.
    RandomRelation r1("r1", 40, 11), r2("r2", 30, 12);
    r1.writeEngine(db);
    r2.writeEngine(db);
    testsupport::SqliteDb sql;
    r1.writeSqlite(sql);
    r2.writeSqlite(sql);
    int nonEmpty = 0;
    for (int q = 0; q < 150; ++q) {
        std::string where;
        std::vector<std::pair<atom, bool>> binds;
        std::vector<std::string> names;
        std::vector<atom> params;
        // The same relation twice under two aliases, or two relations.
        const bool self = q % 5 == 0;
        treeSpace space{{&r1, self ? &r1 : &r2}, {self ? "a" : "r1", self ? "b" : "r2"}, {"a", "b"}};
        auto tree = randomTree(space, 1 + q % 3, where, binds, names, params);
        const std::u16string printed = tree->print();
        std::vector<relItem> rels = {relItem("r1", self ? "a" : ""), relItem(self ? "r1" : "r2", self ? "b" : "")};
        // The outputs are inner ID, outer ID and inner VW. got swaps the first two so its pairs
        // line up with SQLite's a.ID, b.ID.
        std::vector<projItem> outs = {projItem(space.predicateNames[1], "ID"), projItem(space.predicateNames[0], "ID"),
                                      projItem(space.predicateNames[1], "VW")};
        // Cross and predicate joins alternate, and both must return what SQLite's JOIN returns.
        const int mode = q % 2 == 0 ? joinCross : joinPredicate;
        query select(&db, scheme(opRead, rels, outs, predItem(std::move(tree), names), mode));
        select.parameters(params);
        std::vector<std::pair<int64_t, int64_t>> got;
        if (select.exec()) {
            while (select.fetch()) {
                const std::vector<atom>& row = select.output();
                got.push_back({row[1].number, row[0].number});
                const RandomRelation& inner = self ? r1 : r2;
                ASSERT_TRUE(row[2] == inner.rows[size_t(row[0].number)][14]);  // VW of the inner row
            }
        }
        const std::string text = std::string("SELECT a.ID, b.ID FROM r1 AS a JOIN ") + (self ? "r1" : "r2") +
                                 " AS b WHERE " + where + " ORDER BY a.ID, b.ID";
        ASSERT_EQ(got, sqlitePairs(sql, text, binds)) << zarn::toNarrow(printed) << "\n" << text;
        // 1200 is 40 × 30, every pair of the two different relations.
        nonEmpty += got.empty() || got.size() == 1200 ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 50);
}

// A major relation with its detail rows (equalities between attributes of
// both, plus a random tree) under every index set of the detail relation:
// the rows looked up through an index are those the scans find and those
// SQLite's JOIN finds, in the same order.
TEST_F(OracleTest, MajorDetailReadsReturnWhatSqliteJoinsReturnWithAndWithoutDetailIndexes) {
    // Twenty major rows and 120 detail rows; only the detail relation gets indexes.
    RandomRelation r1("r1", 20, 31), r2("r2", 120, 32);
    r1.writeEngine(db);
    r2.writeEngine(db);
    testsupport::SqliteDb sql;
    r1.writeSqlite(sql);
    r2.writeSqlite(sql);
    // The detail relation is reached as relationTtr2 so indexes can be created and dropped between
    // sets.
    auto* detail = static_cast<tie_engine::relationTtr2*>(db.findRelation("r2"));
    struct indexSet {
        const char* label;
        std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> indexes;
    };
    // Each set lists indexes as attributes plus parameter strings that are passed to createIndex
    // unchanged.
    const std::vector<indexSet> sets = {
        {"none", {}},
        {"thn I, thn LL", {{{"I"}, {}}, {{"LL"}, {}}}},
        {"thn I+SH, thn U3", {{{"I", "SH"}, {"hash_coef=0.3"}}, {{"U3"}, {}}}},
        {"thf chains", {{{"VW"}, {"sorted=no", "split=3"}}, {{"VS"}, {"sorted=no"}}, {{"FW"}, {}}, {{"CW"}, {}}}},
        {"thf ranges", {{{"VW"}, {"sorted=yes", "split=4"}}, {{"FS"}, {"sorted=yes"}}}},
    };
    // The linking equalities: a column of both, or a major column with the
    // detail's row number (its uniqueness index).
    const std::vector<std::pair<std::string, std::string>> links = {
        {"I", "I"}, {"LL", "LL"}, {"SH", "SH"}, {"U3", "U3"}, {"VW", "VW"}, {"VS", "VS"}, {"FW", "FW"},
        {"FS", "FS"}, {"CW", "CW"}, {"U", "ID"}, {"USH", "ID"}};
    // ID is typed _uint, and other names take the column's type. A name not found falls back to
    // _int.
    auto typeOf = [](const std::string& column) {
        if (column == "ID")
            return int(_uint);
        for (const RandomColumn& c : RandomRelation::columns())
            if (c.name == column)
                return c.type;
        return int(_int);
    };
    // The rows each query returned under the first index set. Every later set must return the same
    // ones.
    std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> scanned;
    int nonEmpty = 0;
    // Both generators are saved and restored for each set, so every set runs the same 44 queries.
    const std::mt19937 start1 = r1.random, start2 = r2.random;
    for (const indexSet& set : sets) {
        r1.random = start1;  // the same queries under every index set
        r2.random = start2;
        std::vector<std::string> made;
        // Indexes are named x0, x1 and so on, and all of them are dropped after the set's queries.
        for (const auto& [attrs, params] : set.indexes) {
            made.push_back("x" + std::to_string(made.size()));
            detail->createIndex(made.back(), attrs, params);
        }
        for (int q = 0; q < 44; ++q) {
            std::string where;
            std::vector<std::pair<atom, bool>> binds;
            std::vector<std::string> names;
            std::vector<atom> params;
            // One or two links (the second one often I with SH), the detail
            // attribute on either side, then a random tree over both.
            std::vector<std::pair<std::string, std::string>> chosen = {links[size_t(q) % links.size()]};
            if (q % 3 == 0)
                chosen.push_back(q % 2 ? std::pair<std::string, std::string>{"SH", "SH"} : links[size_t(q / 3) % links.size()]);
            std::vector<std::unique_ptr<predicate>> parts;
            for (const auto& [major, minor] : chosen) {
                const int type = typeOf(major);
                const bool wide = type == _wstring;
                where += std::string(where.empty() ? "" : " AND ") +
                         sqlCompare(cmpEqual, wide, "a." + major, "b." + minor + (wide ? "_b" : ""), "b." + minor);
                auto m = std::make_unique<argNode>("r1", major);
                auto d = std::make_unique<argNode>("r2", minor);
                // On odd queries the detail attribute is put on the left, so lookups are tried
                // from both sides of the equality.
                parts.push_back(q % 2 ? makeCompare(cmpEqual, type, std::move(d), std::move(m))
                                      : makeCompare(cmpEqual, type, std::move(m), std::move(d)));
            }
            where += " AND ";
            treeSpace space{{&r1, &r2}, {"r1", "r2"}, {"a", "b"}};
            // Every fourth query adds true instead of a tree, which SQL mirrors by ending the
            // WHERE in "AND 1".
            parts.push_back(q % 4 == 0 ? std::make_unique<trueNode>()
                                       : randomTree(space, q % 3, where, binds, names, params));
            if (q % 4 == 0)
                where += "1";
            // The parts are folded into a left-nested chain of and nodes.
            std::unique_ptr<predicate> tree = std::move(parts.front());
            for (size_t i = 1; i < parts.size(); ++i)
                tree = std::make_unique<andNode>(std::move(tree), std::move(parts[i]));
            const std::u16string printed = tree->print();
            query select(&db, scheme(opRead, {relItem("r1"), relItem("r2")}, {projItem("r1", "ID"), projItem("r2", "ID"),
                                                                               projItem("r2", "VW")},
                                     predItem(std::move(tree), names), q % 5 == 0 ? joinPredicate : joinCross));
            select.parameters(params);
            std::vector<std::pair<int64_t, int64_t>> got;
            if (select.exec()) {
                while (select.fetch()) {
                    const std::vector<atom>& row = select.output();
                    got.push_back({row[0].number, row[1].number});
                    ASSERT_TRUE(row[2] == r2.rows[size_t(row[1].number)][14]);  // VW of the detail row
                }
            }
            const std::string text =
                "SELECT a.ID, b.ID FROM r1 AS a JOIN r2 AS b WHERE " + where + " ORDER BY a.ID, b.ID";
            ASSERT_EQ(got, sqlitePairs(sql, text, binds)) << set.label << ": " << zarn::toNarrow(printed) << "\n" << text;
            const std::string key = std::to_string(q);
            // The first set, which has no indexes, records the scan result, and later sets are
            // held to it.
            if (!scanned.count(key))
                scanned[key] = got;
            EXPECT_EQ(got, scanned[key]) << set.label << ": " << zarn::toNarrow(printed);
            // Non-empty results are counted over all five sets, that is over 220 queries.
            nonEmpty += got.empty() ? 0 : 1;
        }
        for (const std::string& name : made)
            detail->dropIndex(name);
    }
    EXPECT_GT(nonEmpty, 60);
}

TEST_F(OracleTest, UnionReadsReturnWhatSqliteUnionAllReturns) {
    // Two union members with 60 and 50 rows.
    RandomRelation r1("r1", 60, 21), r2("r2", 50, 22);
    r1.writeEngine(db);
    r2.writeEngine(db);
    testsupport::SqliteDb sql;
    r1.writeSqlite(sql);
    r2.writeSqlite(sql);
    int nonEmpty = 0;
    for (int q = 0; q < 200; ++q) {
        std::string where;
        std::vector<std::pair<atom, bool>> binds;
        std::vector<std::string> names;
        std::vector<atom> params;
        // "#union", or a member's name, stands for the member being read.
        treeSpace space{{&r1}, {q % 3 == 0 ? "r2" : "#union"}, {"T"}, true};
        auto tree = randomTree(space, q % 4, where, binds, names, params);
        const std::u16string printed = tree->print();
        // Rows carry no member number, so got stores 0 in its place. The expected rows get their
        // member zeroed to match.
        query select(&db, scheme(opRead, {relItem("r1"), relItem("r2")}, {projItem("r1", "ID"), projItem("r2", "VW")},
                                 predItem(std::move(tree), names), joinUnion));
        select.parameters(params);
        std::vector<std::pair<int64_t, int64_t>> got;
        if (select.exec()) {
            while (select.fetch()) {
                const std::vector<atom>& row = select.output();
                got.push_back({0, row[0].number});
            }
        }
        // Builds one member's select by replacing T_NAME with the quoted table name, T_ID with its
        // position and "T." with its table prefix. Searching resumes after each replacement, so
        // inserted text is not rewritten again.
        auto member = [&where](const char* table, int id) {
            std::string w = where;
            for (auto [from, to] : {std::pair<std::string, std::string>{"T_NAME", std::string("'") + table + "'"},
                                    {"T_ID", std::to_string(id)}, {"T.", std::string(table) + "."}}) {
                for (size_t at = w.find(from); at != std::string::npos; at = w.find(from, at + to.size()))
                    w.replace(at, from.size(), to);
            }
            return std::string("SELECT ") + std::to_string(id) + " AS m, ID FROM " + table + " WHERE " + w;
        };
        // Member 0 is r1 and member 1 is r2. Ordering by m, then ID lists all r1 rows before r2's,
        // the order the union read is expected to give.
        const std::string text = member("r1", 0) + " UNION ALL " + member("r2", 1) + " ORDER BY m, ID";
        std::vector<std::pair<int64_t, int64_t>> expected = sqlitePairs(sql, text, binds);
        for (auto& e : expected)
            e.first = 0;
        ASSERT_EQ(got, expected) << zarn::toNarrow(printed) << "\n" << text;
        nonEmpty += got.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 50);
}
