// The import's database output against SQLite: 1M rows (ID, NAME of about 20
// characters, NOTE of about 40) inserted into the relation "import" plus both
// link tables for 1M objects, against SQLite inserting the same rows in one
// transaction through a prepared statement; then a full scan of every row
// back from each. Run by hand (Release build); prints both side by side.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"
#include "tie_driver/TthFile.h"
#include "tie_driver/TthFileCreate.h"
#include "zarn/text.h"

namespace {

// Builds one shared set of synthetic rows once, then runs four single-iteration benchmarks in
// registration order: our write, SQLite's write, and a scan of each. The scans reopen the files
// the writes leave in the temporary folder, so they depend on the writes having run first in the
// same process. Each benchmark stores its processor and wall seconds in file-level Seconds
// globals. After all benchmarks finish, main prints those globals as a table and removes the
// temporary folder.
constexpr uint32_t rowCount = 1000000;

// One input row kept in two encodings: the UTF-16 strings feed our driver and the narrow copies
// feed SQLite, so neither timed loop converts text. category, plot and meat are the link-table
// values derived from the row index.
struct Row {
    std::u16string name, note;
    std::string name8, note8;
    uint32_t category, plot, meat;
};

// Built on the first call, which main makes before any timing, and then returned by reference to
// every benchmark.
const std::vector<Row>& rows() {
    static std::vector<Row> all = [] {
        // Ten words taken in turn by i % 10; the longest, u"Tankstelle", has 10 units.
        static const char16_t* const words[] = {u"Bäckerei", u"Café", u"Hotel", u"Straße", u"Museum",
                                                u"Apotheke", u"Zürich", u"Kirche", u"Tankstelle", u"Park"};
        std::vector<Row> r(rowCount);
        for (uint32_t i = 0; i < rowCount; ++i) {
            // The number is below 1000003, so it has at most 7 digits and the longest name is 10 +
            // 1 + 7 = 18 units. Every name is therefore padded to exactly 20. Example for i = 1:
            // "Café 7919" (9 units) gets 11 'x'.
            std::u16string n = words[i % 10] + std::u16string(u" ") + zarn::toWide(std::to_string(i * 7919u % 1000003u));
            while (n.size() < 20)
                n += u'x';
            // The fixed prefix is 32 units and 100000 + i has 6 digits (7 once i reaches 900000),
            // so the text is 38 or 39 units before the dots bring it to exactly 40.
            std::u16string note = u"Öffnungszeiten Mo-Fr 8-18, Tel. " + zarn::toWide(std::to_string(100000 + i));
            while (note.size() < 40)
                note += u'.';
            // category cycles 1, 2, 3; plot = i / 250 runs 0..3999; meat = i % 250. Since i = plot
            // * 250 + meat, no two rows share a (category, plot, meat) triple. Example: i = 1
            // gives (2, 0, 1).
            r[i] = {n, note, zarn::toNarrow(n), zarn::toNarrow(note), 1 + i % 3, i / 250, i % 250};
        }
        return r;
    }();
    return all;
}

// The path is computed once, but makeDirectories runs on every call, so the folder is recreated if
// something removed it.
std::u16string folder() {
    static std::u16string f = filedriver::tempFolder() + u"bench/";
    filedriver::makeDirectories(f);
    return f;
}


// Seconds of processor time of this process: the machine is shared, so wall
// time is printed too but processor time is what compares fairly.
struct Clock {
    // Both readings are taken when a Clock is constructed, so declaring one starts a measurement.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    // std::clock counts processor time of the whole process, across all its threads.
    std::clock_t cpu = std::clock();
};
// Zero-initialised, so a figure no benchmark filled prints as 0.
struct Seconds {
    double wall = 0, cpu = 0;
};
Seconds since(const Clock& start) {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start.wall).count(),
            double(std::clock() - start.cpu) / CLOCKS_PER_SEC};
}

// Written by the benchmarks and read only by main after RunSpecifiedBenchmarks. A benchmark that
// did not run leaves zeros here, and the ratio line in main then divides by zero.
Seconds tieWriteSeconds, sqliteWriteSeconds, tieScanSeconds, sqliteScanSeconds;
Seconds tieRelationSeconds, tieLinkSeconds;

void tieWrite(benchmark::State& state) {
    const std::vector<Row>& data = rows();
    for (auto _ : state) {
        // Deleting the old relation file makes every iteration create "import" from nothing.
        filedriver::removePath(folder() + u"import.ttr");
        Clock start;
        {
            tie::base db;
            tie_engine::driverTtr ttr({{"", folder()}}, false, false);
            db.registerDriver(&ttr);
            db.createRelation("ttr", "import",
                              {tie::attrInfo("ID", tie::_uint).setUniq(), tie::attrInfo("NAME", tie::_wstring),
                               tie::attrInfo("NOTE", tie::_wstring)},
                              nullptr);
            tie::query insert(&db, tie::scheme(tie::opInsert, {{"import", "ID"}, {"import", "NAME"}, {"import", "NOTE"}},
                                               tie::predItem()));
            // The insert is executed once and then fed rows; each input is in projection order ID,
            // NAME, NOTE.
            insert.exec();
            for (uint32_t u = 0; u < rowCount; ++u)
                insert.input({tie::atom(u, tie::_uint), tie::atom(data[u].name), tie::atom(data[u].note)});
            // The query is reset while the driver is still registered; unregisterDriver comes only
            // after.
            insert.reset(false, false);
            db.unregisterDriver(&ttr);
        }
        tieRelationSeconds = since(start);
        Clock links;
        {
            using namespace tie_engine;
            // Both files are given rowCount and filled in two passes over the same rows in the
            // same order: every key call first, then every write call with identical arguments,
            // and complete last.
            TthFileIntCreate m2d(folder() + u"tie_2_m2d.tth", linkM2dColumns(), rowCount);
            TthFileIntCreate d2m(folder() + u"tie_2_d2m.tth", linkD2mColumns(), rowCount);
            for (uint32_t u = 0; u < rowCount; ++u) {
                const Row& r = data[u];
                m2d.key({r.category, r.plot, r.meat}, {u});
                // d2m mirrors m2d: m2d maps the (category, plot, meat) triple to u, while d2m maps
                // (u, category) to (plot, meat).
                d2m.key({u, r.category}, {r.plot, r.meat});
            }
            for (uint32_t u = 0; u < rowCount; ++u) {
                const Row& r = data[u];
                m2d.write({r.category, r.plot, r.meat}, {u});
                d2m.write({u, r.category}, {r.plot, r.meat});
            }
            m2d.complete();
            d2m.complete();
        }
        tieLinkSeconds = since(links);
        // Measured from the first Clock, so the total covers the relation and both link files.
        tieWriteSeconds = since(start);
    }
    state.counters["rows"] = rowCount;
}

void sqliteWrite(benchmark::State& state) {
    const std::vector<Row>& data = rows();
    std::string path = zarn::toNarrow(folder()) + "import.sqlite";
    for (auto _ : state) {
        // Removing the file keeps CREATE TABLE from failing on a table left by an earlier run.
        std::remove(path.c_str());
        Clock start;
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // No syncing to disk and an in-memory journal, so the write is measured without flushes.
        sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE import(ID INTEGER PRIMARY KEY, NAME TEXT, NOTE TEXT)", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO import VALUES(?,?,?)", -1, &insert, nullptr);
        for (uint32_t u = 0; u < rowCount; ++u) {
            // u stays below 1000000, so the conversion to int cannot overflow.
            sqlite3_bind_int(insert, 1, int(u));
            // SQLITE_STATIC lets SQLite use the text without copying it; that holds because rows()
            // keeps the strings alive for the whole program.
            sqlite3_bind_text(insert, 2, data[u].name8.data(), int(data[u].name8.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, data[u].note8.data(), int(data[u].note8.size()), SQLITE_STATIC);
            // A failed step marks the benchmark as skipped, but the loop still goes through every
            // remaining row.
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError("sqlite insert failed");
            // Resetting lets the same prepared statement take the next row's bindings.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Includes COMMIT and close, so the commit's cost counts.
        sqliteWriteSeconds = since(start);
    }
}

void tieScan(benchmark::State& state) {
    for (auto _ : state) {
        Clock start;
        size_t units = 0, count = 0;
        {
            tie::base db;
            // The second constructor argument is true here and false in tieWrite.
            tie_engine::driverTtr ttr({{"", folder()}}, true, false);
            db.registerDriver(&ttr);
            tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem("import")},
                                               {{"import", "ID"}, {"import", "NAME"}, {"import", "NOTE"}},
                                               tie::predItem()));
            // If exec fails, count stays 0 and the check below marks the scan skipped.
            if (select.exec()) {
                while (select.fetch()) {
                    const std::vector<tie::atom>& out = select.output();
                    // Uses every fetched value so the loop cannot be optimised away. If all rows
                    // come back whole: 1000000 * (20 + 40) + 500000 odd IDs = 60500000.
                    units += out[1].wtext.size() + out[2].wtext.size() + size_t(out[0].number & 1);
                    ++count;
                }
            }
            select.reset(false, false);
            db.unregisterDriver(&ttr);
        }
        // Time is taken before the row-count check, so the check is not timed.
        tieScanSeconds = since(start);
        if (count != rowCount)
            state.SkipWithError("tie scan lost rows");
        benchmark::DoNotOptimize(units);
    }
}

void sqliteScan(benchmark::State& state) {
    std::string path = zarn::toNarrow(folder()) + "import.sqlite";
    for (auto _ : state) {
        Clock start;
        size_t bytes = 0, count = 0;
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID, NAME, NOTE FROM import", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Adds ID parity, as tieScan does, so the ID column is read too.
            bytes += size_t(sqlite3_column_int(select, 0) & 1);
            const unsigned char* name = sqlite3_column_text(select, 1);
            const unsigned char* note = sqlite3_column_text(select, 2);
            // column_bytes is read after column_text, so it counts the bytes of that text form;
            // the first byte of each string is also touched.
            bytes += size_t(sqlite3_column_bytes(select, 1) + sqlite3_column_bytes(select, 2)) + (name[0] & 1) +
                     (note[0] & 1);
            ++count;
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        sqliteScanSeconds = since(start);
        if (count != rowCount)
            state.SkipWithError("sqlite scan lost rows");
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

// Each benchmark runs one iteration in registration order, so both writes finish before either
// scan opens its file.
BENCHMARK(tieWrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteWrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(tieScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sqliteScan)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    rows();  // build the input outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Prints our processor time beside SQLite's, then our wall time beside SQLite's.
    auto line = [](const char* what, Seconds ours, Seconds peer) {
        std::printf("%-44s %8.3fs %8.3fs   %8.3fs %8.3fs\n", what, ours.cpu, peer.cpu, ours.wall, peer.wall);
    };
    std::printf("\n%-44s %9s %9s   %9s %9s\n", "1M rows (ID, NAME ~20, NOTE ~40)", "tobrin", "SQLite", "tobrin", "SQLite");
    std::printf("%-44s %19s   %19s\n", "", "processor time", "wall time");
    line("write: relation + both link tables / insert", tieWriteSeconds, sqliteWriteSeconds);
    // Seconds{} leaves SQLite's columns at zero, since SQLite has no breakdown of its write.
    line("  of which relation \"import\"", tieRelationSeconds, Seconds{});
    line("  of which tie_2_m2d.tth + tie_2_d2m.tth", tieLinkSeconds, Seconds{});
    line("full scan of every row", tieScanSeconds, sqliteScanSeconds);
    // A ratio above 1 means we used more processor time than SQLite.
    std::printf("%-44s %8.2fx %8.2fx\n", "tobrin / SQLite processor time (write, scan)",
                tieWriteSeconds.cpu / sqliteWriteSeconds.cpu, tieScanSeconds.cpu / sqliteScanSeconds.cpu);
    // Removes the temporary folder, with the relation, link and SQLite files written above.
    filedriver::removeTempFolder();
    return 0;
}
