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

using namespace tie;
using testsupport::RandomColumn;
using testsupport::RandomRelation;

namespace {

struct Leaf {
    RandomColumn column;
    cmpOp op;
    atom parameter;
};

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
        const auto cols = RandomRelation::columns();
        Leaf leaf{cols[rel.random() % cols.size()], cmpEqual, atom()};
        const bool text = isTextType(leaf.column.type);
        leaf.op = cmpOp(rel.random() % (text ? 10 : 6));
        size_t index = 0;
        while (cols[index].name != leaf.column.name)
            ++index;
        const int kind = int(rel.random() % 10);
        if (kind == 0) {
            leaf.parameter.setType(leaf.column.type == _wstring ? _wstring : leaf.column.type);  // null
        } else if (kind < 7) {
            leaf.parameter = rel.rows[rel.random() % rel.rows.size()][index];
            if (text && leaf.op >= cmpBeginLike) {  // a prefix or a piece of an existing value
                if (leaf.parameter.type == _wstring) {
                    std::u16string& w = leaf.parameter.wtext;
                    size_t from = leaf.op >= cmpMiddleLike ? rel.random() % (w.size() + 1) : 0;
                    w = w.substr(from, rel.random() % (w.size() - from + 1));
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

    // The SQLite form of a leaf, with its parameter as ?k (bound later).
    static std::string sqlLeaf(const Leaf& leaf, int k, std::vector<std::pair<atom, bool>>& binds) {
        const std::string p = "?" + std::to_string(k);
        const RandomColumn& c = leaf.column;
        const bool wide = c.type == _wstring;
        std::string expr;
        if (leaf.op <= cmpGreatherEqual) {
            const bool asText = !wide;  // wide columns order as UTF-16BE blobs
            binds.push_back({leaf.parameter, asText});
            std::string col = wide ? c.name + "_b" : c.name;
            if (wide && leaf.parameter.type == _string)
                binds.back().first = atom(zarn::toWide(leaf.parameter.text));
            if (!wide && leaf.parameter.type == _wstring)
                binds.back().first = atom(zarn::toNarrow(leaf.parameter.wtext));
            expr = "(" + col + " " + sqlOperator(leaf.op) + " " + p + ")";
        } else {
            binds.push_back({leaf.parameter, true});
            std::string col = wide ? c.name + "_t" : c.name;
            const bool begins = leaf.op == cmpBeginLike || leaf.op == cmpBeginNotLike;
            expr = begins ? "(substr(" + col + ", 1, length(" + p + ")) = " + p + ")"
                          : "(instr(" + col + ", " + p + ") > 0)";
            if (leaf.op == cmpBeginNotLike || leaf.op == cmpMiddleNotLike)
                expr = "(NOT " + expr + ")";
        }
        return "coalesce(" + expr + ", 0)";
    }

    // A random tree of and/or/not over leaves; its SQL form goes to sql.
    std::unique_ptr<predicate> randomTree(RandomRelation& rel, int depth, std::string& sql,
                                          std::vector<std::pair<atom, bool>>& binds,
                                          std::vector<std::string>& names, std::vector<atom>& params) {
        const int kind = depth == 0 ? 0 : int(rel.random() % 4);
        if (kind == 0) {
            Leaf leaf = randomLeaf(rel);
            std::string pname = "_p" + std::to_string(names.size());
            names.push_back(pname);
            params.push_back(leaf.parameter);
            sql += sqlLeaf(leaf, int(binds.size()) + 1, binds);
            return makeCompare(leaf.op, leaf.column.type, std::make_unique<argNode>(rel.name, leaf.column.name),
                               std::make_unique<argNode>(pname));
        }
        if (kind == 1) {
            sql += "(NOT ";
            auto inner = randomTree(rel, depth - 1, sql, binds, names, params);
            sql += ")";
            return std::make_unique<notNode>(std::move(inner));
        }
        sql += "(";
        auto a = randomTree(rel, depth - 1, sql, binds, names, params);
        sql += kind == 2 ? " AND " : " OR ";
        auto b = randomTree(rel, depth - 1, sql, binds, names, params);
        sql += ")";
        if (kind == 2)
            return std::make_unique<andNode>(std::move(a), std::move(b));
        return std::make_unique<orNode>(std::move(a), std::move(b));
    }

    std::vector<int64_t> sqliteIds(testsupport::SqliteDb& sql, const std::string& where,
                                   const std::vector<std::pair<atom, bool>>& binds, const std::string& table) {
        sqlite3_stmt* st = nullptr;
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
    std::unique_ptr<tie_engine::driverTtr> driver;
    base db;
};

}  // namespace

TEST_F(OracleTest, SelectsReturnWhatSqliteReturns) {
    RandomRelation rel("rnd", 400, 2126);
    rel.writeEngine(db);
    testsupport::SqliteDb sql;
    rel.writeSqlite(sql);

    std::vector<projItem> outputs = {projItem("rnd", "ID")};
    for (const RandomColumn& c : RandomRelation::columns())
        outputs.push_back(projItem("rnd", c.name));
    int nonEmpty = 0;
    for (int q = 0; q < 600; ++q) {
        std::string where;
        std::vector<std::pair<atom, bool>> binds;
        std::vector<std::string> names;
        std::vector<atom> params;
        auto tree = randomTree(rel, q < 300 ? 0 : 3, where, binds, names, params);
        const std::u16string printed = tree->print();
        query select(&db, scheme(opRead, {relItem("rnd")}, outputs, predItem(std::move(tree), names)));
        select.parameters(params);
        std::vector<int64_t> ids;
        if (select.exec()) {
            while (select.fetch()) {
                const std::vector<atom>& row = select.output();
                ids.push_back(row[0].number);
                // The whole row is the one written.
                for (size_t k = 1; k < row.size(); ++k)
                    ASSERT_TRUE(row[k] == rel.rows[size_t(row[0].number)][k - 1]) << zarn::toNarrow(row[k].print());
            }
        }
        const std::vector<int64_t> expected = sqliteIds(sql, where, binds, "rnd");
        ASSERT_EQ(ids, expected) << zarn::toNarrow(printed) << "\n" << where;
        nonEmpty += ids.empty() || ids.size() == rel.rows.size() ? 0 : 1;
    }
    // The random predicates select something else than nothing or everything often enough.
    EXPECT_GT(nonEmpty, 250);
}

TEST_F(OracleTest, NumbersAndTextsAreNotCompared) {
    RandomRelation rel("rnd", 3, 1);
    rel.writeEngine(db);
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
