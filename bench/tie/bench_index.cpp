// Indexed selects against SQLite on the same 1M rows (ID, K a random
// integer, NAME a text of two words): index build time against CREATE INDEX,
// THN equality lookups against "WHERE k=?", exact text lookups through a THF
// (chain and range kinds) against "WHERE name=?", prefix searches through a THF (chain and sorted)
// against "LIKE 'abc%'" with a NOCASE index. Every SQLite statement is
// prepared once; its EXPLAIN QUERY PLAN is printed to show the index in use.
// For information: the exact lookups against SQLite reading its file through
// a memory map (PRAGMA mmap_size) as our lookups do, and searches anywhere in
// the text through a THF middle index against SQLite's nearest equivalent,
// "LIKE '%abc%'" (a scan: no index of SQLite serves it).
// Each figure is the median of several runs with the lowest and highest.
// Run by hand (Release build): bench_tie_index [runs] [chain split threshold] [names]
// ("names": only our NAME == ? lookups, for profiling)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/IndexFlexible.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

#include "BenchTiming.h"

namespace {

// Writes the same generated rows into several of our relations and into one SQLite table, builds
// indexes on both sides, then times batches of prepared lookups and prints median, lowest and
// highest rates. "plain", "range" and "middle" hold the rows in generation order and "sorted"
// holds them in name order, and each carries its own index kind, so every kind is measured on a
// relation of its own. bench_tie::seconds times one call, and of() sums up a list of figures as a
// spread. With "names" as the third argument, the program stops after one relation, one chain
// index and its NAME lookups.
constexpr uint32_t rowCount = 1000000;
// 20000 K and NAME lookups. Prefix searches use a tenth of this (2000) and middle searches a
// hundredth (200), of which SQLite runs only the first 5.
constexpr int lookups = 20000;

// A row's ID is not stored here; it is the row's position in a relation.
struct Row {
    int32_t k;
    std::u16string name;
};

// Sixteen words, chosen by rng() % 16; the shortest, "Fir" and "Oak", have 3 letters.
const char* const firstWords[] = {"Alder", "Birch", "Cedar", "Damson", "Elder", "Fir", "Ginkgo", "Hazel",
                                  "Iroko", "Juniper", "Kauri", "Larch", "Maple", "Nutmeg", "Oak", "Poplar"};

// Fixed seed 7, so every run builds the same rows. k is drawn from 0..999999 and may repeat. A
// name is a word, a space and a number in 0..199999, for example "Birch 123456".
std::vector<Row> makeRows() {
    std::mt19937 rng(7);
    std::vector<Row> rows(rowCount);
    for (uint32_t i = 0; i < rowCount; ++i) {
        rows[i].k = int32_t(rng() % rowCount);
        rows[i].name = zarn::toWide(std::string(firstWords[rng() % 16]) + " " + std::to_string(rng() % 200000));
    }
    return rows;
}

using bench_tie::of;
using bench_tie::seconds;
using bench_tie::spread;

// The ratio is turned so that above 1 always means ours is better. Rates divide ours by SQLite's;
// times divide SQLite's by ours and are marked "(speed)". Example: a build of 2 s against SQLite's
// 4 s prints 2.00 (speed).
void print(const char* what, const char* unit, spread ours, spread theirs, bool higherIsBetter) {
    double ratio = higherIsBetter ? ours.median / theirs.median : theirs.median / ours.median;
    std::printf("%-34s ours %12.1f [%.1f..%.1f] %s   SQLite %12.1f [%.1f..%.1f]   ours/SQLite %.2f%s\n", what,
                ours.median, ours.low, ours.high, unit, theirs.median, theirs.low, theirs.high, ratio,
                higherIsBetter ? "" : " (speed)");
}

// The plan with the parameter bound to a sample value (SQLite plans LIKE
// with a bound pattern when the statement first runs).
void explain(sqlite3* db, const std::string& sql, const std::string& sample) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, sample.data(), int(sample.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("  SQLite plan of %s: %s\n", sql.c_str(), reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

// Relation row i gets ID i and the K and NAME of rows[order[i]]. With the sorted order, IDs follow
// name order and not generation order.
void writeRelation(tie::base& db, const std::string& name, const std::vector<Row>& rows,
                   const std::vector<uint32_t>& order) {
    db.createRelation("ttr", name,
                      {tie::attrInfo("ID", tie::_uint).setUniq(), tie::attrInfo("K", tie::_int),
                       tie::attrInfo("NAME", tie::_wstring)},
                      nullptr);
    tie::query insert(&db, tie::scheme(tie::opInsert,
                                       {tie::projItem(name, "ID"), tie::projItem(name, "K"), tie::projItem(name, "NAME")},
                                       tie::predItem()));
    insert.exec();
    for (uint32_t i = 0; i < rowCount; ++i)
        insert.input({tie::atom(i, tie::_uint), tie::atom(rows[order[i]].k, tie::_int), tie::atom(rows[order[i]].name)});
    insert.reset(false, false);
}

// A prepared select of ID where the attribute compares with "_par".
struct ourSelect {
    tie::query q;
    // The query is built once with "_par" as a placeholder; run fills it for each value.
    ourSelect(tie::base& db, const std::string& rel, const char* attr, tie::cmpOp op, int type)
        : q(&db, tie::scheme(tie::opRead, {tie::relItem(rel)}, {tie::projItem(rel, "ID")},
                             tie::predItem(tie::makeCompare(op, type, std::make_unique<tie::argNode>(rel, attr),
                                                            std::make_unique<tie::argNode>("_par"))))) {}
    // Binds the value, executes and counts fetched rows. It returns 0 when exec fails.
    size_t run(const tie::atom& value) {
        q.parameters({value});
        size_t n = 0;
        if (q.exec()) {
            while (q.fetch())
                ++n;
        }
        return n;
    }
};

// The reset comes before bind so the previous run's step state is cleared before new values go in.
// Returns the number of rows stepped.
size_t sqliteRun(sqlite3_stmt* st, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_reset(st);
    bind(st);
    size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    // A missing argument gives 5 runs; a non-numeric one parses as 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The split threshold of the chain index (a leaf holds at most this many
    // records: the candidates an exact lookup re-checks); the index's own
    // default unless given.
    const std::string chainSplit =
        "split=" + (argc > 2 ? std::string(argv[2]) : std::to_string(tie_engine::thfDefaultSplit));
    // Keeps log lines out of the printed table.
    zarn::logger().open(u"/dev/null");
    // Line buffering makes each result line appear as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<Row> rows = makeRows();
    // plain is the identity order. sorted is ordered by name, comparing UTF-16 code units, and
    // stable_sort keeps equal names in generation order.
    std::vector<uint32_t> plain(rowCount), sorted(rowCount);
    for (uint32_t i = 0; i < rowCount; ++i)
        plain[i] = sorted[i] = i;
    std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return rows[a].name < rows[b].name; });

    const std::u16string folder = filedriver::tempFolder() + u"bench_index/";
    tie::base db;
    tie_engine::driverTtr driver({{"", folder}}, false, false);
    db.registerDriver(&driver);
    writeRelation(db, "plain", rows, plain);
    if (argc > 3 && std::string(argv[3]) == "names") {  // only our NAME == ? lookups, to profile them
        auto* rel = static_cast<tie_engine::relationTtr2*>(db.findRelation("plain"));
        // Only the chain index on NAME is built, with the same options as in the full run.
        rel->createIndex("plain_NAME", {"NAME"}, {"sorted=no", chainSplit});
        std::mt19937 rng(11);
        std::vector<std::u16string> names(lookups);
        for (auto& n : names)
            n = rows[rng() % rowCount].name;
        {
            ourSelect nameSel(db, "plain", "NAME", tie::cmpEqual, tie::_wstring);
    ourSelect nameRange(db, "range", "NAME", tie::cmpEqual, tie::_wstring);
            for (int r = 0; r < runs; ++r) {
                size_t found = 0;
                const std::clock_t cpu = std::clock();
                // Wall and processor rates are measured over the same loop, so the two can be
                // compared for one run.
                const double rate = lookups / seconds([&] {
                    for (const auto& n : names)
                        found += nameSel.run(tie::atom(n));
                });
                const double cpuRate = lookups / (double(std::clock() - cpu) / CLOCKS_PER_SEC);
                std::printf("NAME == ? %.1f /s, %.1f per CPU second (%zu rows)\n", rate, cpuRate, found);
            }
        }
        // Returns before the other relations and SQLite are set up.
        db.unregisterDriver(&driver);
        return 0;
    }
    writeRelation(db, "sorted", rows, sorted);
    writeRelation(db, "range", rows, plain);
    // The casts take the relations as relationTtr2 to reach createIndex and dropIndex.
    auto* plainRel = static_cast<tie_engine::relationTtr2*>(db.findRelation("plain"));
    auto* rangeRel = static_cast<tie_engine::relationTtr2*>(db.findRelation("range"));
    auto* sortedRel = static_cast<tie_engine::relationTtr2*>(db.findRelation("sorted"));

    sqlite3* lite = nullptr;
    sqlite3_open((zarn::toNarrow(folder) + "lite.db").c_str(), &lite);
    // The table has no primary key, so id is an ordinary column and SQLite's lookups can only use
    // the indexes built below.
    sqlite3_exec(lite, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE t(id INTEGER, k INTEGER, name TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO t VALUES(?,?,?)", -1, &ins, nullptr);
    for (uint32_t i = 0; i < rowCount; ++i) {
        sqlite3_bind_int64(ins, 1, i);
        sqlite3_bind_int64(ins, 2, rows[i].k);
        std::string n = zarn::toNarrow(rows[i].name);
        // SQLITE_TRANSIENT makes SQLite copy the text, because n is destroyed at the end of each
        // iteration.
        sqlite3_bind_text(ins, 3, n.data(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr);

    std::printf("chain index: %s\n", chainSplit.c_str());
    std::printf("%u rows, %d runs per figure (median [lowest..highest]); the machine is shared and loaded\n",
                rowCount, runs);

    // Build times.
    std::vector<double> oursThn, oursChain, oursSorted, oursRange, liteK, liteName;
    // Each run times a fresh build of every index. All are dropped except after the last run, so
    // the last run's indexes are the ones the lookups use.
    for (int r = 0; r < runs; ++r) {
        oursThn.push_back(seconds([&] { plainRel->createIndex("plain_K", {"K"}, {}); }));
        oursChain.push_back(seconds([&] { plainRel->createIndex("plain_NAME", {"NAME"}, {"sorted=no", chainSplit}); }));
        // The sorted index uses split=16 whatever split the chain index is given.
        oursSorted.push_back(seconds([&] { sortedRel->createIndex("sorted_NAME", {"NAME"}, {"sorted=yes", "split=16"}); }));
        oursRange.push_back(seconds([&] { rangeRel->createIndex("range_NAME", {"NAME"}, {"sorted=index", chainSplit}); }));
        liteK.push_back(seconds([&] { sqlite3_exec(lite, "CREATE INDEX ik ON t(k)", nullptr, nullptr, nullptr); }));
        liteName.push_back(seconds([&] {
            // SQLite's LIKE compares ASCII letters without regard to case, so only a NOCASE index
            // can serve a 'abc%' prefix search.
            sqlite3_exec(lite, "CREATE INDEX iname ON t(name COLLATE NOCASE)", nullptr, nullptr, nullptr);
        }));
        if (r + 1 < runs) {
            plainRel->dropIndex("plain_K");
            plainRel->dropIndex("plain_NAME");
            sortedRel->dropIndex("sorted_NAME");
            rangeRel->dropIndex("range_NAME");
            sqlite3_exec(lite, "DROP INDEX ik; DROP INDEX iname", nullptr, nullptr, nullptr);
        }
    }
    // A plain-collation index for name=?, which the NOCASE index cannot serve. It is built once
    // and not timed.
    sqlite3_exec(lite, "CREATE INDEX iname2 ON t(name)", nullptr, nullptr, nullptr);
    // The same file through a second connection that maps it (for information).
    sqlite3* liteMapped = nullptr;
    sqlite3_open((zarn::toNarrow(folder) + "lite.db").c_str(), &liteMapped);
    // 1073741824 bytes is 1 GiB of map for this second connection only.
    sqlite3_exec(liteMapped, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    // The middle index on a relation of its own (an index file is named after
    // its relation and attribute).
    writeRelation(db, "middle", rows, plain);
    auto* middleRel = static_cast<tie_engine::relationTtr2*>(db.findRelation("middle"));
    const double middleBuild =
        seconds([&] { middleRel->createIndex("middle_NAME", {"NAME"}, {"", "", "op=middle"}); });
    print("build THN(K) vs CREATE INDEX", "s", of(oursThn), of(liteK), false);
    print("build THF chain(NAME) vs NOCASE index", "s", of(oursChain), of(liteName), false);
    print("build THF sorted(NAME) vs NOCASE index", "s", of(oursSorted), of(liteName), false);
    print("build THF range(NAME) vs NOCASE index", "s", of(oursRange), of(liteName), false);
    // %% prints a single %.
    std::printf("build THF middle(NAME): %.1f s (once; SQLite has no index for LIKE '%%abc%%')\n", middleBuild);

    // One generator draws keys and names alternately, then prefixes, then middles, so the order of
    // these loops fixes every drawn value.
    std::mt19937 rng(11);
    std::vector<int32_t> keys(lookups);
    std::vector<std::u16string> names(lookups);
    std::vector<std::u16string> prefixes(lookups / 10);
    std::vector<std::u16string> middles(lookups / 100);  // SQLite scans for each: it takes the first few
    constexpr size_t liteMiddles = 5;
    for (int i = 0; i < lookups; ++i) {
        // Keys and names come from existing rows, so every K and NAME lookup finds at least one
        // row.
        keys[i] = rows[rng() % rowCount].k;
        names[i] = rows[rng() % rowCount].name;
    }
    for (auto& p : prefixes) {
        std::u16string n = rows[rng() % rowCount].name;
        // If the number has fewer than three digits, substr stops at the end of the name: "Oak 7"
        // stays "Oak 7".
        p = n.substr(0, n.find(u' ') + 4);  // "Birch 123": about 110 rows
    }
    for (auto& m : middles) {
        std::u16string n = rows[rng() % rowCount].name;
        // Every word has at least 3 letters, so the start is at least 1. Example: "Birch 123456"
        // gives "ch 123", and "Fir 5" gives the shorter "ir 5".
        m = n.substr(n.find(u' ') - 2, 6);  // "ch 123": about 110 to 220 rows
    }

    const char* kSql = "SELECT id FROM t WHERE k=?";
    const char* nameSql = "SELECT id FROM t WHERE name=?";
    const char* likeSql = "SELECT id FROM t WHERE name LIKE ?";
    // Shows the plan for each statement with a sample of each pattern kind: equality on k,
    // equality on name, prefix and middle.
    explain(lite, kSql, "5");
    explain(lite, nameSql, "Birch 12");
    explain(lite, likeSql, "Birch 12%");
    explain(lite, likeSql, "%ch 12%");
    sqlite3_stmt *kSt = nullptr, *nameSt = nullptr, *likeSt = nullptr, *nameMappedSt = nullptr, *middleSt = nullptr;
    sqlite3_prepare_v2(lite, kSql, -1, &kSt, nullptr);
    sqlite3_prepare_v2(lite, nameSql, -1, &nameSt, nullptr);
    sqlite3_prepare_v2(lite, likeSql, -1, &likeSt, nullptr);
    sqlite3_prepare_v2(liteMapped, nameSql, -1, &nameMappedSt, nullptr);
    // The middle searches get their own prepared copy of the LIKE statement, so they never share a
    // statement with the prefix patterns.
    sqlite3_prepare_v2(lite, likeSql, -1, &middleSt, nullptr);

    {
    ourSelect kSel(db, "plain", "K", tie::cmpEqual, tie::_int);
    ourSelect nameSel(db, "plain", "NAME", tie::cmpEqual, tie::_wstring);
    ourSelect nameRange(db, "range", "NAME", tie::cmpEqual, tie::_wstring);
    ourSelect likeChain(db, "plain", "NAME", tie::cmpBeginLike, tie::_wstring);
    ourSelect likeSorted(db, "sorted", "NAME", tie::cmpBeginLike, tie::_wstring);
    // cmpMiddleLike matches the text anywhere in NAME and is served by the "middle" relation's
    // index.
    ourSelect middle(db, "middle", "NAME", tie::cmpMiddleLike, tie::_wstring);

    // SQLITE_TRANSIENT makes SQLite copy the text, because the callers pass temporaries.
    auto bindText = [](sqlite3_stmt* st, const std::string& s) {
        sqlite3_bind_text(st, 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
    };
    std::vector<double> oK, lK, oN, lN, lNm, oNr, oLc, oLs, lL, oM, lM;
    size_t checkOurs = 0, checkTheirs = 0, nameOurs = 0, nameTheirs = 0, nameMappedRows = 0, likeOurs = 0,
           likeTheirs = 0, likeSortedRows = 0, rangeRows = 0, middleOurs = 0, middleTheirs = 0;
    // The counters are cleared every run, so the printed row counts come from the last run only.
    for (int r = 0; r < runs; ++r) {
        checkOurs = checkTheirs = nameOurs = nameTheirs = nameMappedRows = likeOurs = likeTheirs = likeSortedRows =
            rangeRows = middleOurs = middleTheirs = 0;
        // Each figure is lookups per second: 20000 divided by the seconds the batch took.
        oK.push_back(lookups / seconds([&] {
                         for (int32_t k : keys)
                             checkOurs += kSel.run(tie::atom(k, tie::_int));
                     }));
        lK.push_back(lookups / seconds([&] {
                         for (int32_t k : keys)
                             checkTheirs += sqliteRun(kSt, [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, k); });
                     }));
        oN.push_back(lookups / seconds([&] {
                         for (const auto& n : names)
                             nameOurs += nameSel.run(tie::atom(n));
                     }));
        lN.push_back(lookups / seconds([&] {
                         for (const auto& n : names)
                             nameTheirs += sqliteRun(nameSt, [&](sqlite3_stmt* st) {
                                 // SQLite's timed loop includes the conversion to a narrow string,
                                 // just as ours includes building each atom.
                                 std::string s = zarn::toNarrow(n);
                                 sqlite3_bind_text(st, 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
                             });
                     }));
        lNm.push_back(lookups / seconds([&] {
                          for (const auto& n : names)
                              nameMappedRows += sqliteRun(
                                  nameMappedSt, [&](sqlite3_stmt* st) { bindText(st, zarn::toNarrow(n)); });
                      }));
        oNr.push_back(lookups / seconds([&] {
                          for (const auto& n : names)
                              rangeRows += nameRange.run(tie::atom(n));
                      }));
        // Prefix rates divide the 2000 searches by their time.
        oLc.push_back(double(prefixes.size()) / seconds([&] {
                          for (const auto& p : prefixes)
                              likeOurs += likeChain.run(tie::atom(p));
                      }));
        oLs.push_back(double(prefixes.size()) / seconds([&] {
                          for (const auto& p : prefixes)
                              likeSortedRows += likeSorted.run(tie::atom(p));
                      }));
        lL.push_back(double(prefixes.size()) / seconds([&] {
                         for (const auto& p : prefixes)
                             likeTheirs += sqliteRun(likeSt, [&](sqlite3_stmt* st) {
                                 // Our prefix search takes the bare text, while SQLite needs the
                                 // trailing '%'.
                                 std::string s = zarn::toNarrow(p) + "%";
                                 sqlite3_bind_text(st, 1, s.data(), int(s.size()), SQLITE_TRANSIENT);
                             });
                     }));
        oM.push_back(double(middles.size()) / seconds([&] {
                         for (const auto& m : middles)
                             middleOurs += middle.run(tie::atom(m));
                     }));
        // SQLite scans the whole table for each middle search, so only 5 are run and the rate
        // divides by 5.
        lM.push_back(double(liteMiddles) / seconds([&] {
                         for (size_t i = 0; i < liteMiddles; ++i)
                             middleTheirs += sqliteRun(middleSt, [&](sqlite3_stmt* st) {
                                 std::string pattern = zarn::toNarrow(middles[i]);
                                 pattern.insert(pattern.begin(), '%');
                                 // Gives "%ch 123%", a match anywhere in the name.
                                 pattern.push_back('%');
                                 bindText(st, pattern);
                             });
                     }));
    }
    size_t middleOursSame = 0;  // our rows of the searches SQLite ran
    // Runs our middle search on the same 5 patterns SQLite ran, so the row counts can be compared
    // one to one.
    for (size_t i = 0; i < liteMiddles; ++i)
        middleOursSame += middle.run(tie::atom(middles[i]));
    std::printf("rows found: K ours %zu SQLite %zu; NAME ours %zu (range kind %zu) SQLite %zu; prefix ours %zu "
                "(sorted %zu) SQLite %zu\n",
                checkOurs, checkTheirs, nameOurs, rangeRows, nameTheirs, likeOurs, likeSortedRows, likeTheirs);
    std::printf("rows found: NAME SQLite mapped %zu; middle ours %zu (of these searches %zu) SQLite %zu (%zu searches)\n",
                nameMappedRows, middleOurs, middleOursSame, middleTheirs, liteMiddles);
    print("THN K == ? lookups", "/s", of(oK), of(lK), true);
    print("THF NAME == ? lookups", "/s", of(oN), of(lN), true);
    // The range kind is compared with the same SQLite name=? rates as the chain kind.
    print("THF range NAME == ? lookups", "/s", of(oNr), of(lN), true);
    print("THF chain prefix 'abc%'", "/s", of(oLc), of(lL), true);
    print("THF sorted prefix 'abc%'", "/s", of(oLs), of(lL), true);
    std::printf("for information:\n");
    print("THF NAME == ? vs SQLite mapped", "/s", of(oN), of(lNm), true);
    print("THF middle '%abc%' vs SQLite scan", "/s", of(oM), of(lM), true);
    }  // the queries end before their relations

    // Every statement is finalised before its connection is closed; sqlite3_close fails with
    // SQLITE_BUSY while statements remain.
    sqlite3_finalize(kSt);
    sqlite3_finalize(nameSt);
    sqlite3_finalize(likeSt);
    sqlite3_finalize(nameMappedSt);
    sqlite3_finalize(middleSt);
    sqlite3_close(liteMapped);
    sqlite3_close(lite);
    // The driver is unregistered last, after the query scope has ended.
    db.unregisterDriver(&driver);
    return 0;
}
