// Reading 1M rows of the relation "import" (ID, NAME of about 20 characters,
// NOTE of about 40) with texts coded by a codebook (of characters and
// frequent words, and of characters only) against the same rows with
// "null_codec", and a filtered scan (NAME like a prefix) against SQLite's
// same query without an index, in one run, side by side. Run by hand on a
// Release build:  bench_tie_codebook [runs] [folder]
// With a folder, the relations, codebooks and SQLite file are kept there and
// files found there from an earlier run are read again instead of written.
// Figures are processor seconds per run (min / median / max); the machine is
// shared, so the spread is printed with them.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "support/CodebookFiles.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/query.h"
#include "zarn/text.h"

namespace {

// The 1% threshold in writeCodebook is rowCount/100, 10000 occurrences here.
constexpr uint32_t rowCount = 1000000;
const char16_t* const words[] = {u"Bäckerei", u"Café", u"Hotel", u"Straße", u"Museum",
                                 u"Apotheke", u"Zürich", u"Kirche", u"Tankstelle", u"Park"};

// Each text in UTF-16 for the relations and in UTF-8 for SQLite, so both stores receive the same
// characters.
struct Row {
    std::u16string name, note;
    std::string name8, note8;
};

// Built once on first use and shared by every writer and the codebook. Row 1 gets NAME "Café 7919"
// padded with x to 20 units, and a NOTE of 32 units of prefix plus "100001" padded with two dots
// to 40.
const std::vector<Row>& rows() {
    static std::vector<Row> all = [] {
        std::vector<Row> r(rowCount);
        for (uint32_t i = 0; i < rowCount; ++i) {
            std::u16string n = words[i % 10] + std::u16string(u" ") + zarn::toWide(std::to_string(i * 7919u % 1000003u));
            while (n.size() < 20)
                n += u'x';
            std::u16string note = u"Öffnungszeiten Mo-Fr 8-18, Tel. " + zarn::toWide(std::to_string(100000 + i));
            while (note.size() < 40)
                note += u'.';
            r[i] = {n, note, zarn::toNarrow(n), zarn::toNarrow(note)};
        }
        return r;
    }();
    return all;
}

// Empty means a temporary folder where every file is written anew; main sets it, with a trailing
// slash, before the first call of folder().
std::u16string keptFolder;

std::u16string folder() {
    // The folder is fixed on the first call, so keptFolder must be set before it; the directories
    // are made on every call.
    static std::u16string f = keptFolder.empty() ? filedriver::tempFolder() + u"codebook_bench/" : keptFolder;
    filedriver::makeDirectories(f);
    return f;
}

// Whether the file must be written (always without a kept folder).
bool missing(const std::u16string& file) {
    return keptFolder.empty() || !filedriver::exists(folder() + file, false);
}

// A Huffman codebook as a codebook builder makes one: the single characters
// of the texts and every blank-separated word found in at least 1% of the
// rows, weighted by how often the encoder's longest match picks them; or,
// without words, of the single characters only.
void writeCodebook(const std::u16string& file, bool withWords) {
    // Splits each text at blanks and counts every piece of two or more units by occurrence; find
    // gives npos after the last blank, which min turns into the text's end.
    std::map<std::u16string, uint64_t> words;
    for (const Row& r : rows()) {
        for (const std::u16string* t : {&r.name, &r.note}) {
            for (size_t from = 0; from < t->size();) {
                size_t to = std::min(t->find(u' ', from), t->size());
                if (to - from >= 2)
                    ++words[t->substr(from, to - from)];
                from = to + 1;
            }
        }
    }
    // Chosen words start at weight 0 and keep a symbol even if the greedy pass never picks them;
    // without words longestSymbol stays 1.
    std::map<std::u16string, uint64_t> counts;
    size_t longestSymbol = 1;
    for (const auto& [word, n] : words) {
        if (withWords && n >= rowCount / 100) {
            counts[word] = 0;
            longestSymbol = std::max(longestSymbol, word.size());
        }
    }
    for (const Row& r : rows()) {
        for (const std::u16string* t : {&r.name, &r.note}) {
            // Greedy longest match: lengths from min(longestSymbol, what remains) down to 2 are
            // tried and the first word found is counted; otherwise len falls to 1 and the single
            // character is counted. At "Café 7919..." with Café a word, len stops at 4 and at
            // moves past it.
            for (size_t at = 0; at < t->size();) {
                size_t len = std::min(longestSymbol, t->size() - at);
                for (; len > 1; --len) {
                    auto found = counts.find(t->substr(at, len));
                    if (found != counts.end()) {
                        ++found->second;
                        break;
                    }
                }
                if (len == 1)
                    ++counts[t->substr(at, 1)];
                at += len;
            }
        }
        // The empty symbol is weighted twice per row, once for each of the two texts.
        counts[u""] += 2;
    }
    // Code lengths by the classic merge of the two rarest.
    struct item {
        uint64_t weight;
        std::vector<size_t> symbols;
        // With std::greater this operator makes the queue a min-heap, so top is always the
        // lightest group.
        bool operator>(const item& o) const { return weight > o.weight; }
    };
    std::vector<std::u16string> symbols;
    std::priority_queue<item, std::vector<item>, std::greater<item>> heap;
    // Symbols are numbered in map order, and each begins as a group of itself.
    for (const auto& [s, c] : counts) {
        heap.push({c, {symbols.size()}});
        symbols.push_back(s);
    }
    std::vector<unsigned> lengths(symbols.size(), 0);
    // Each merge adds one bit to every symbol in both lightest groups, so the final lengths are
    // the depths in the Huffman tree: weights 1, 1, 2 give lengths 1, 1, 0 and then 2, 2, 1.
    while (heap.size() > 1) {
        item a = heap.top();
        heap.pop();
        item b = heap.top();
        heap.pop();
        for (size_t s : a.symbols)
            ++lengths[s];
        for (size_t s : b.symbols)
            ++lengths[s];
        a.symbols.insert(a.symbols.end(), b.symbols.begin(), b.symbols.end());
        heap.push({a.weight + b.weight, a.symbols});
    }
    std::vector<testsupport::CodebookSymbol> book;
    unsigned longest = 0;
    // The book pairs each symbol with its code length; longest is only printed.
    for (size_t i = 0; i < symbols.size(); ++i) {
        book.push_back({symbols[i], lengths[i]});
        longest = std::max(longest, lengths[i]);
    }
    std::printf("codebook %s: %zu symbols, longest code %u bits\n", zarn::toNarrow(file).c_str(), book.size(), longest);
    testsupport::writeCodebook(zarn::toNarrow(folder() + file), testsupport::codebookBytes(book));
}

void writeRelation(const std::string& name, const std::string& codec) {
    // The old file is removed first so the relation is built from empty. The codec is empty for
    // "plain" and "names" or "letters" otherwise, the same names as the .tcb files written before.
    filedriver::removePath(folder() + zarn::toWide(name) + u".ttr");
    tie::base db;
    tie_engine::driverTtr ttr({{"", folder()}}, false, false);
    db.registerDriver(&ttr);
    db.createRelation("ttr", name,
                      {tie::attrInfo("ID", tie::_uint).setUniq(), tie::attrInfo("NAME", tie::_wstring).setCodec(codec),
                       tie::attrInfo("NOTE", tie::_wstring).setCodec(codec)},
                      nullptr);
    // One insert query is executed once and then fed every row through input; the driver is
    // unregistered only after the reset.
    tie::query insert(&db, tie::scheme(tie::opInsert, {{name, "ID"}, {name, "NAME"}, {name, "NOTE"}}, tie::predItem()));
    insert.exec();
    for (uint32_t u = 0; u < rowCount; ++u)
        insert.input({tie::atom(u, tie::_uint), tie::atom(rows()[u].name), tie::atom(rows()[u].note)});
    insert.reset(false, false);
    db.unregisterDriver(&ttr);
}

void writeSqlite() {
    std::string path = zarn::toNarrow(folder()) + "import.sqlite";
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Synchronous writes off, the journal in memory and a single transaction around all inserts,
    // with one prepared statement reset after each step. SQLITE_STATIC holds because rows() lives
    // until the program ends.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE import(ID INTEGER PRIMARY KEY, NAME TEXT, NOTE TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO import VALUES(?,?,?)", -1, &insert, nullptr);
    for (uint32_t u = 0; u < rowCount; ++u) {
        sqlite3_bind_int(insert, 1, int(u));
        sqlite3_bind_text(insert, 2, rows()[u].name8.data(), int(rows()[u].name8.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, rows()[u].note8.data(), int(rows()[u].note8.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// std::clock measures the processor time of this process, not wall time.
double cpuSince(std::clock_t start) { return double(std::clock() - start) / CLOCKS_PER_SEC; }

// All rows, or those whose NAME begins with the prefix; processor seconds.
double tieRead(const std::string& name, const std::u16string* prefix, size_t& found) {
    // The time includes registering the driver and preparing the query. Without a prefix the empty
    // predicate reads every row; with one, NAME is compared by cmpBeginLike against the parameter
    // "_par", bound by parameters().
    std::clock_t start = std::clock();
    tie::base db;
    tie_engine::driverTtr ttr({{"", folder()}}, true, true);
    db.registerDriver(&ttr);
    tie::predItem pred;
    if (prefix != nullptr)
        pred = tie::predItem(tie::makeCompare(tie::cmpBeginLike, tie::_wstring, std::make_unique<tie::argNode>(name, "NAME"),
                                              std::make_unique<tie::argNode>("_par")));
    {
        // The query lives in an inner block so that it ends before the driver is unregistered.
        tie::query select(&db, tie::scheme(tie::opRead, {tie::relItem(name)}, {{name, "ID"}, {name, "NAME"}, {name, "NOTE"}},
                                           pred));
        if (prefix != nullptr)
            select.parameters({tie::atom(*prefix)});
        size_t units = 0;
        found = 0;
        if (select.exec()) {
            while (select.fetch()) {
                const std::vector<tie::atom>& out = select.output();
                // Summing the text lengths touches every decoded value; the "?" marks rows that
                // came back with no text at all.
                units += out[1].wtext.size() + out[2].wtext.size();
                ++found;
            }
        }
        if (units == 0 && found != 0)
            std::printf("?");
    }
    db.unregisterDriver(&ttr);
    return cpuSince(start);
}

double sqliteRead(const char* where, size_t& found) {
    std::clock_t start = std::clock();
    std::string path = zarn::toNarrow(folder()) + "import.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    // ?1 is bound to the same prefix as the tie readers, and the scan without WHERE has no
    // parameter for it. GLOB ?1 || '*' and substr(NAME, 1, length(?1)) = ?1 both keep names
    // starting with "Café 1".
    sqlite3_prepare_v2(db, (std::string("SELECT ID, NAME, NOTE FROM import ") + where).c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "Café 1", -1, SQLITE_STATIC);
    found = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Adding the byte lengths of NAME and NOTE makes SQLite produce both texts for each row.
        bytes += size_t(sqlite3_column_bytes(st, 1)) + size_t(sqlite3_column_bytes(st, 2));
        ++found;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (bytes == 0 && found != 0)
        std::printf("?");
    return cpuSince(start);
}

struct spread {
    std::vector<double> runs;
    // print sorts runs in place and median() reads the middle without sorting, so main prints
    // every spread before asking for its median; runs must not be empty.
    void print(const char* what, size_t rowsFound) {
        std::sort(runs.begin(), runs.end());
        std::printf("%-44s %8zu rows  min %.3f  median %.3f  max %.3f s\n", what, rowsFound, runs.front(),
                    runs[runs.size() / 2], runs.back());
    }
    double median() const { return runs[runs.size() / 2]; }
};

}  // namespace

int main(int argc, char** argv) {
    // At least one run, even for 0 or a non-number.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (argc > 2) {
        keptFolder = zarn::toWide(argv[2]);
        if (keptFolder.back() != u'/')
            keptFolder += u'/';
    }
    // Codebooks are written before the relations whose codecs carry their names.
    if (missing(u"names.tcb"))
        writeCodebook(u"names.tcb", true);
    if (missing(u"letters.tcb"))
        writeCodebook(u"letters.tcb", false);
    for (auto [name, codec] : {std::pair{"plain", ""}, {"coded", "names"}, {"chars", "letters"}})
        if (missing(zarn::toWide(name) + u".ttr"))
            writeRelation(name, codec);
    if (missing(u"import.sqlite"))
        writeSqlite();
    for (const char* file : {"plain.ttr", "coded.ttr", "chars.ttr"})
        std::printf("%s: %u bytes\n", file, filedriver::fileSize(folder() + zarn::toWide(file)));
    const std::u16string prefix = u"Café 1";
    spread plain, coded, plainLike, codedLike, sqliteGlob, sqliteSubstr, sqliteAll, chars, charsLike;
    // Rows found by each reader in its last run, indexed in the order of the calls below.
    size_t n[9] = {};
    // Interleaved, so that a busy spell of the machine hits every reader.
    for (int r = 0; r < runs; ++r) {
        plain.runs.push_back(tieRead("plain", nullptr, n[0]));
        coded.runs.push_back(tieRead("coded", nullptr, n[1]));
        plainLike.runs.push_back(tieRead("plain", &prefix, n[2]));
        codedLike.runs.push_back(tieRead("coded", &prefix, n[3]));
        sqliteGlob.runs.push_back(sqliteRead("WHERE NAME GLOB ?1 || '*'", n[4]));
        sqliteSubstr.runs.push_back(sqliteRead("WHERE substr(NAME, 1, length(?1)) = ?1", n[5]));
        sqliteAll.runs.push_back(sqliteRead("", n[6]));
        chars.runs.push_back(tieRead("chars", nullptr, n[7]));
        charsLike.runs.push_back(tieRead("chars", &prefix, n[8]));
    }
    std::printf("processor seconds over %d runs (machine shared and loaded)\n", runs);
    plain.print("scan, null_codec", n[0]);
    coded.print("scan, codebook (characters and words)", n[1]);
    chars.print("scan, codebook (characters only)", n[7]);
    sqliteAll.print("scan, SQLite", n[6]);
    plainLike.print("NAME like 'Café 1', null_codec", n[2]);
    codedLike.print("NAME like 'Café 1', codebook (words)", n[3]);
    charsLike.print("NAME like 'Café 1', codebook (characters)", n[8]);
    sqliteGlob.print("SQLite NAME GLOB 'Café 1*' (no index)", n[4]);
    sqliteSubstr.print("SQLite substr(NAME,1,6) = 'Café 1' (no index)", n[5]);
    // Ratios of medians: a coded median of 1.2 s over a plain one of 0.8 s prints 1.50, exactly at
    // the target.
    std::printf("codebook scan / null_codec scan: %.2f with words, %.2f characters only (target at most 1.5)\n",
                coded.median() / plain.median(), chars.median() / plain.median());
    std::printf("like / SQLite GLOB: codebook %.2f (words) %.2f (characters), null_codec %.2f (target at most 1)\n",
                codedLike.median() / sqliteGlob.median(), charsLike.median() / sqliteGlob.median(),
                plainLike.median() / sqliteGlob.median());
    return 0;
}
