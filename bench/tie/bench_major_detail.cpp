// Reads of a major relation with its detail rows (an equality between a
// major attribute and a detail attribute) with and without an index on the
// detail attribute, side by side with SQLite's JOIN on the same rows (with
// the equivalent index, and without one). Detail: 200k rows (ID, K a random
// integer with about four rows per value, NAME a text of two words with
// about two rows per value); major rows name a K, a NAME and an ID of the
// detail. Three joins: K through a THN, NAME through a THF (chain, default
// split), REF == ID through the uniqueness index of the row number. Without
// an index every major row scans the detail relation, so the unindexed runs
// use few major rows. Each figure is the median of several interleaved runs
// with the lowest and highest; the same row counts are printed for both.
// Run by hand (Release build): bench_tie_major_detail [runs]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

#include "BenchTiming.h"

namespace {

constexpr uint32_t detailRows = 200000;
constexpr uint32_t fewMajors = 50;
constexpr uint32_t manyMajors = 20000;

const char* const firstWords[] = {"Alder", "Birch", "Cedar", "Damson", "Elder", "Fir", "Ginkgo", "Hazel"};

struct Row {
    int32_t k;
    std::u16string name;
    uint32_t ref;  // major rows: an ID of the detail relation
};

std::vector<Row> makeRows(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Row> rows(count);
    for (Row& r : rows) {
        r.k = int32_t(rng() % (detailRows / 4));
        r.name = zarn::toWide(std::string(firstWords[rng() % 8]) + " " + std::to_string(rng() % (detailRows / 16)));
        r.ref = rng() % detailRows;
    }
    return rows;
}

using bench_tie::of;
using bench_tie::seconds;
using bench_tie::spread;

// ID is the row number; uniq gives it the implicit row-number index.
void writeRelation(tie::base& db, const std::string& name, const std::vector<Row>& rows, bool uniqId) {
    tie::attrInfo id("ID", tie::_uint);
    if (uniqId)
        id.setUniq();
    db.createRelation("ttr", name,
                      {id, tie::attrInfo("K", tie::_int),
                       tie::attrInfo("NAME", tie::_wstring), tie::attrInfo("REF", tie::_uint)},
                      nullptr);
    tie::query insert(&db, tie::scheme(tie::opInsert,
                                       {tie::projItem(name, "ID"), tie::projItem(name, "K"), tie::projItem(name, "NAME"),
                                        tie::projItem(name, "REF")},
                                       tie::predItem()));
    insert.exec();
    for (uint32_t i = 0; i < rows.size(); ++i)
        insert.input({tie::atom(i, tie::_uint), tie::atom(rows[i].k, tie::_int), tie::atom(rows[i].name),
                      tie::atom(rows[i].ref, tie::_uint)});
    insert.reset(false, false);
}

void writeTable(sqlite3* lite, const std::string& name, const std::vector<Row>& rows) {
    sqlite3_exec(lite, ("CREATE TABLE " + name + "(id INTEGER, k INTEGER, name TEXT, ref INTEGER)").c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(lite, ("INSERT INTO " + name + " VALUES(?,?,?,?)").c_str(), -1, &ins, nullptr);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        sqlite3_bind_int64(ins, 1, i);
        sqlite3_bind_int64(ins, 2, rows[i].k);
        std::string n = zarn::toNarrow(rows[i].name);
        sqlite3_bind_text(ins, 3, n.data(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 4, rows[i].ref);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);
}

// The pairs (major ID, detail ID) of major rows with their detail rows.
size_t ourJoin(tie::base& db, const std::string& major, const std::string& detail, const char* majorAttr,
               const char* detailAttr, int type) {
    tie::query q(&db, tie::scheme(tie::opRead, {tie::relItem(major), tie::relItem(detail)},
                                  {tie::projItem(major, "ID"), tie::projItem(detail, "ID")},
                                  tie::predItem(tie::makeCompare(tie::cmpEqual, type,
                                                                 std::make_unique<tie::argNode>(major, majorAttr),
                                                                 std::make_unique<tie::argNode>(detail, detailAttr))),
                                  tie::joinCross));
    size_t n = 0;
    if (q.exec()) {
        while (q.fetch()) {
            q.output();
            ++n;
        }
    }
    return n;
}

size_t sqliteJoin(sqlite3* lite, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr);
    size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++n;
    sqlite3_finalize(st);
    return n;
}

void explain(sqlite3* lite, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(lite, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("  SQLite plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    zarn::logger().open(u"/dev/null");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<Row> detail = makeRows(detailRows, 3);
    std::vector<Row> few = makeRows(fewMajors, 5), many = makeRows(manyMajors, 6);
    // Major rows name detail values that exist (and a few that do not).
    std::mt19937 rng(9);
    for (std::vector<Row>* majors : {&few, &many}) {
        for (size_t i = 0; i < majors->size(); ++i) {
            if (i % 10 == 9)
                continue;
            (*majors)[i].k = detail[rng() % detailRows].k;
            (*majors)[i].name = detail[rng() % detailRows].name;
        }
    }

    const std::u16string folder = filedriver::tempFolder() + u"bench_major_detail/";
    tie::base db;
    tie_engine::driverTtr driver({{"", folder}}, false, false);
    db.registerDriver(&driver);
    writeRelation(db, "D", detail, true);        // with indexes
    writeRelation(db, "Dplain", detail, false);  // without any
    writeRelation(db, "Mfew", few, true);
    writeRelation(db, "Mmany", many, true);
    auto* indexed = static_cast<tie_engine::relationTtr2*>(db.findRelation("D"));
    indexed->createIndex("D_K", {"K"}, {});
    indexed->createIndex("D_NAME", {"NAME"}, {});

    sqlite3* lite = nullptr;
    sqlite3_open((zarn::toNarrow(folder) + "lite.db").c_str(), &lite);
    sqlite3_exec(lite, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA automatic_index=OFF", nullptr, nullptr,
                 nullptr);
    writeTable(lite, "d", detail);
    writeTable(lite, "dplain", detail);
    writeTable(lite, "mfew", few);
    writeTable(lite, "mmany", many);
    sqlite3_exec(lite, "CREATE INDEX dk ON d(k); CREATE INDEX dname ON d(name); CREATE UNIQUE INDEX did ON d(id)",
                 nullptr, nullptr, nullptr);

    std::printf("detail %u rows; major %u rows without an index, %u with; %d interleaved runs per figure "
                "(median [lowest..highest] seconds); SQLite without automatic indexes; the machine is shared and "
                "loaded\n",
                detailRows, fewMajors, manyMajors, runs);
    struct join {
        const char* label;
        const char* attr;
        const char* detailAttr;
        int type;
        const char* sqlOn;
    };
    const join joins[] = {{"K == K (THN)", "K", "K", tie::_int, "m.k = d.k"},
                          {"NAME == NAME (THF chain, split 16)", "NAME", "NAME", tie::_wstring, "m.name = d.name"},
                          {"REF == ID (row number)", "REF", "ID", tie::_uint, "m.ref = d.id"}};
    for (const join& j : joins) {
        const std::string on = j.sqlOn;
        const std::string sqlFew = "SELECT m.id, d.id FROM mfew AS m JOIN d ON " + on + " ORDER BY m.rowid, d.rowid";
        const std::string sqlFewPlain =
            "SELECT m.id, d.id FROM mfew AS m JOIN dplain AS d ON " + on + " ORDER BY m.rowid, d.rowid";
        const std::string sqlMany = "SELECT m.id, d.id FROM mmany AS m JOIN d ON " + on;
        std::printf("%s\n", j.label);
        explain(lite, sqlMany);
        explain(lite, sqlFewPlain);
        std::vector<double> oursScan, oursIndex, oursMany, liteScan, liteIndex, liteMany;
        size_t counts[6] = {};
        for (int r = 0; r < runs; ++r) {
            oursScan.push_back(seconds([&] { counts[0] = ourJoin(db, "Mfew", "Dplain", j.attr, j.detailAttr, j.type); }));
            liteScan.push_back(seconds([&] { counts[1] = sqliteJoin(lite, sqlFewPlain); }));
            oursIndex.push_back(seconds([&] { counts[2] = ourJoin(db, "Mfew", "D", j.attr, j.detailAttr, j.type); }));
            liteIndex.push_back(seconds([&] { counts[3] = sqliteJoin(lite, sqlFew); }));
            oursMany.push_back(seconds([&] { counts[4] = ourJoin(db, "Mmany", "D", j.attr, j.detailAttr, j.type); }));
            liteMany.push_back(seconds([&] { counts[5] = sqliteJoin(lite, sqlMany); }));
        }
        auto line = [](const char* what, size_t n, spread s) {
            std::printf("  %-40s %8zu pairs %10.4f [%.4f..%.4f] s\n", what, n, s.median, s.low, s.high);
        };
        line("ours, 50 majors, detail scanned", counts[0], of(oursScan));
        line("ours, 50 majors, detail index", counts[2], of(oursIndex));
        line("SQLite, 50 majors, no index", counts[1], of(liteScan));
        line("SQLite, 50 majors, index", counts[3], of(liteIndex));
        line("ours, 20000 majors, detail index", counts[4], of(oursMany));
        line("SQLite, 20000 majors, index", counts[5], of(liteMany));
    }
    sqlite3_close(lite);
    db.unregisterDriver(&driver);
    return 0;
}
