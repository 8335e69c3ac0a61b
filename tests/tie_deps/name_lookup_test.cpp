// The ways of finding a relation's rows by NAME, on relations written here
// with the engine: the rows read straight from the file are the rows the
// query layer reads, and the table, the per-name select and the choice
// between them give the first row of every name, as the input rows say.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/ArchiveManager.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "filedriver/ZarnArchive.h"
#include "tie/base.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "tie_deps/NameLookup.h"
#include "tie_deps/RelationScan.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace {

using tie::atom;
using tie::attrInfo;

struct Row {
    std::u16string name;
    int64_t a;  // _short
    int64_t b;  // _uint3
    int64_t c;  // _int
};

// Repeated names (a short and a long one) with other values in the later
// rows, names of 7 and 8 bytes, negative numbers, a name beyond ASCII.
const std::vector<Row> rows = {
    {u"AB12CD", -5, 0xFFFFFF, -70000},
    {u"LONGNAME1", 7, 0x800000, 2147483647},
    {u"AB12CD", 1, 2, 3},
    {u"SEVEN77", -32768, 0, -2147483647 - 1},
    {u"EIGHT888", 32767, 1, 0},
    {u"LONGNAME1", 8, 9, 10},
    {u"ÅB1", 12, 13, 14},
    {u"X", 0, 0, 0},
};

class NameLookupTest : public testing::Test {
protected:
    // Each test gets its own folder, named after the test, so relations written by one test never
    // meet another's. The driver serves that folder under the empty directory name and is
    // registered with db before any relation is created.
    void SetUp() override
    {
        folder = filedriver::tempFolder() +
                 zarn::toWide(testing::UnitTest::GetInstance()->current_test_info()->name()) + u"/";
        driver = std::make_unique<tie_engine::driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}},
                                                         false, false);
        db.registerDriver(driver.get());
    }
    // Unregistering here leaves db with no pointer to the driver before the members are destroyed.
    // The driver, declared after db, is destroyed first.
    void TearDown() override { db.unregisterDriver(driver.get()); }

    // A relation of a uniq ID, a wide NOTE in the bit stream before NAME, a
    // fixed narrow CODE, NAME narrow or wide, A, B and C; with an index over
    // NAME when asked.
    tie_engine::relationTtr2* write(const std::string& name, const std::vector<Row>& input, bool wideName,
                                    bool index = true)
    {
        // ID is marked uniq. CODE is a narrow string of fixed width 6, so the values "c0" to "c99"
        // written below always fit.
        std::vector<attrInfo> heading = {attrInfo("ID", tie::_uint).setUniq(), attrInfo("NOTE", tie::_wstring),
                                         attrInfo("CODE", tie::_string, 6),
                                         attrInfo("NAME", wideName ? tie::_wstring : tie::_string),
                                         attrInfo("A", tie::_short), attrInfo("B", tie::_uint3),
                                         attrInfo("C", tie::_int)};
        // The cast gives nullptr if the engine made another kind of relation; callers that use the
        // result assert on it.
        auto* relation = dynamic_cast<tie_engine::relationTtr2*>(db.createRelation("ttr", name, heading, nullptr));
        std::vector<tie::projItem> inputs;
        // The insert projects every column of the heading in order, so each input vector below
        // must list its atoms in that same order.
        for (const attrInfo& column : heading)
            inputs.emplace_back(name, column.name);
        tie::query insert(&db, tie::scheme(tie::opInsert, inputs, tie::predItem()));
        EXPECT_TRUE(insert.exec());
        for (size_t i = 0; i < input.size(); ++i) {
            const Row& r = input[i];
            // ID is the row's index, NOTE grows with it (row 3 gets "note 21") and CODE cycles
            // through i % 100. NAME is narrowed with toNarrow when the column is narrow.
            insert.input({atom(int64_t(i), tie::_uint), atom(u"note " + zarn::toWide(std::to_string(i * 7))),
                          atom("c" + std::to_string(i % 100)),
                          wideName ? atom(r.name) : atom(zarn::toNarrow(r.name)), atom(r.a, tie::_short),
                          atom(r.b, tie::_uint3), atom(r.c, tie::_int)});
        }
        insert.reset(false, false);
        // The index is created after the insert is reset, so it is built over every written row.
        if (index)
            relation->createIndex(name + "_NAME", {"NAME"}, {"sorted=no"});
        return relation;
    }

    std::u16string folder;
    tie::base db;
    std::unique_ptr<tie_engine::driverTtr> driver;
};

TEST_F(NameLookupTest, ScanReadsWhatTheQueryReads)
{
    tie_engine::relationTtr2* relation = write("places", rows, true);
    ASSERT_NE(relation, nullptr);
    // Every column, and a choice of them out of order with one asked twice.
    for (std::vector<std::string> names : {std::vector<std::string>{"ID", "NOTE", "CODE", "NAME", "A", "B", "C"},
                                           std::vector<std::string>{"C", "NAME", "ID", "C"}}) {
        std::vector<tie::projItem> projections;
        std::vector<size_t> wanted;
        for (const std::string& name : names) {
            projections.emplace_back("places", name);
            // wanted holds the relation's attribute positions in the order of names, with C's
            // position twice in the second set, so the scan must return one value per request,
            // duplicates included.
            wanted.push_back(relation->attrIdx(name));
        }
        std::vector<std::vector<atom>> expected;
        tie::query all(&db, tie::scheme(tie::opRead, {tie::relItem("places")}, projections, tie::predItem()));
        ASSERT_TRUE(all.exec());
        // expected collects the query layer's rows in fetch order, and there must be exactly as
        // many as input rows.
        while (all.fetch())
            expected.push_back(all.output());
        ASSERT_EQ(expected.size(), rows.size());

        std::vector<std::vector<atom>> scanned;
        tie_deps::RelationScan scan(*relation, wanted);
        // The callback's record number must equal the count of rows seen so far, so the scan
        // visits records 0, 1, 2 and so on in order, with none skipped or repeated.
        scan.run([&](uint32_t record, const std::vector<atom>& values) {
            EXPECT_EQ(record, scanned.size());
            scanned.push_back(values);
        });
        ASSERT_EQ(scanned.size(), expected.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            for (size_t k = 0; k < names.size(); ++k) {
                SCOPED_TRACE("row " + std::to_string(r) + " column " + names[k]);
                // Each atom is compared field by field (type, null flag, number and both texts),
                // so a right value with another type still fails.
                EXPECT_EQ(scanned[r][k].type, expected[r][k].type);
                EXPECT_EQ(scanned[r][k].isNull, expected[r][k].isNull);
                EXPECT_EQ(scanned[r][k].number, expected[r][k].number);
                EXPECT_EQ(scanned[r][k].text, expected[r][k].text);
                EXPECT_EQ(scanned[r][k].wtext, expected[r][k].wtext);
            }
        }
    }
}

// What a scan visits, and the text of the failure that ended it.
struct ScanResult {
    std::vector<std::string> visits;  // record number and values, as text
    std::string failure;
};

// Runs one scan with the given thread count and records per run, and turns each visit into text so
// that two scans compare with ==. A zarn::exception ends the scan; its what() is kept together
// with the visits made before it. For example, record 2 with one non-null value 5 and no text
// gives "2|0:5::".
ScanResult scanOf(tie_engine::relationTtr2& relation, const std::vector<size_t>& wanted, unsigned threads,
                  uint32_t perRun)
{
    ScanResult result;
    try {
        tie_deps::RelationScan scan(relation, wanted, threads, perRun);
        scan.run([&](uint32_t record, const std::vector<atom>& values) {
            std::string text = std::to_string(record);
            for (const atom& v : values)
                text += "|" + std::to_string(v.isNull) + ":" + std::to_string(v.number) + ":" + v.text + ":" +
                        zarn::toNarrow(v.wtext);
            result.visits.push_back(text);
        });
    } catch (const zarn::exception& ex) {
        result.failure = ex.what();
    }
    return result;
}

void writeFile(const std::u16string& path, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged. The stream is closed when the temporary is destroyed
    // at the end of the statement.
    std::ofstream(zarn::toNarrow(path), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string fileBytes(const std::u16string& path)
{
    // A file that cannot be opened gives an empty string, which the caller checks.
    std::ifstream in(zarn::toNarrow(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes from at as an unsigned little-endian value: bytes 01 02 03 04 give 0x04030201.
// The caller must leave four bytes after at.
uint32_t u32At(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

TEST_F(NameLookupTest, ReadingAheadChangesNeitherTheRecordsNorTheFailure)
{
    // Texts of every length in the bit stream (NOTE before NAME), so that
    // the runs' stretches of the stream end anywhere.
    std::vector<Row> many;
    // Row i has NAME "N", then i % 13 copies of letter i % 26 of the alphabet, then i: row 14 is
    // "NO14" and row 13 is "N13". A runs from -30 to 29, B is i * 1000 and C is -i.
    for (int i = 0; i < 60; ++i)
        many.push_back({zarn::toWide("N" + std::string(size_t(i % 13), char('A' + i % 26)) + std::to_string(i)),
                        i - 30, i * 1000, -i});
    tie_engine::relationTtr2* written = write("places", many, false, false);
    ASSERT_NE(written, nullptr);
    // The header gives where records and texts start in the file and the size of each record,
    // which the cases below use to place their damage.
    const tie_engine::ttrHeader header = written->header();
    const std::string sound = fileBytes(folder + u"places.ttr");
    ASSERT_FALSE(sound.empty());

    // The file as it is, with a record whose texts are those of an earlier
    // record, with a record whose texts lie beyond the file, cut within the
    // texts, inside an archive, and inside an archive with a damaged block.
    struct Case {
        const char* what;
        std::string bytes;
        bool archive;
        size_t damagedBlock;  // of the archive (of 256 bytes); 0 for none
        bool fails;
    };
    // Copies the sound file and overwrites the first four bytes of the given record, least
    // significant byte first, with bitStart. Those bytes are the ones read as the start of the
    // record's texts.
    auto withTextsOf = [&](size_t record, uint32_t bitStart) {
        std::string bytes = sound;
        for (size_t i = 0; i < 4; ++i)
            bytes[header.dataStart + record * header.recordSize + i] = char(bitStart >> (8 * i));
        return bytes;
    };
    // The same four bytes read from record 3, so the second case points record 41 at record 3's
    // texts.
    const size_t streamOf3 = u32At(sound, header.dataStart + 3 * header.recordSize);
    // The sound case must stay first: soundVisits is filled from the first case that does not
    // fail, and every later case is compared with it.
    const std::vector<Case> cases = {
        {"sound", sound, false, 0, false},
        {"texts of an earlier record", withTextsOf(41, uint32_t(streamOf3)), false, 0, false},
        {"texts beyond the file", withTextsOf(37, 0xFFFFFF00u), false, 0, true},
        {"texts cut", sound.substr(0, header.varStart + (sound.size() - header.varStart) * 2 / 3), false, 0, true},
        {"archive", sound, true, 0, false},
        {"archive with a damaged block of records", sound, true, (header.dataStart + 30 * header.recordSize) / 256,
         true},
        {"archive with a damaged block of texts", sound, true,
         (header.varStart + (sound.size() - header.varStart) / 2) / 256, true},
    };
    std::vector<std::string> soundVisits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own subfolder, named after its description, so the files and archives
        // of different cases never mix.
        const std::u16string place = folder + zarn::toWide(c.what) + u"/";
        ASSERT_TRUE(filedriver::makeDirectories(place));
        std::u16string directory = place;
        if (!c.archive) {
            writeFile(place + u"places.ttr", c.bytes);
        } else {
            writeFile(place + u"places.ttr", c.bytes);
            filedriver::ArchiveOptions options;
            options.blockSize = 256;
            // damagedBlock was computed as a file offset divided by 256, which matches this block
            // size.
            filedriver::ZarnArchive::create(place + u"sheet.mca", {place + u"places.ttr"}, options);
            filedriver::removePath(place + u"places.ttr");
            if (c.damagedBlock) {
                std::string packed = fileBytes(place + u"sheet.mca");
                // The start of the chosen block is found by adding, to the 32-bit value at byte
                // 52, one 32-bit entry per earlier block from the table whose offset is stored at
                // byte 48. Bytes 2 to 11 of that block are then XORed with 0x5A.
                size_t at = u32At(packed, 52);
                for (size_t b = 0; b < c.damagedBlock; ++b)
                    at += u32At(packed, u32At(packed, 48) + 4 * b);
                for (size_t i = 2; i < 12; ++i)
                    packed[at + i] = char(packed[at + i] ^ 0x5A);
                writeFile(place + u"sheet.mca", packed);
            }
            directory = place + u"sheet.mca/";
        }
        tie::base other;
        // A fresh base and a fresh read driver for each case, opened on the case's folder or
        // archive, so nothing read for an earlier case is reused.
        tie_engine::driverTtr reader(std::vector<tie_engine::directoryEntry>{{"", directory}}, true, false);
        other.registerDriver(&reader);
        auto* relation = dynamic_cast<tie_engine::relationTtr2*>(other.findRelation("places"));
        ASSERT_NE(relation, nullptr);
        // NAME and NOTE are both texts of the bit stream, with A and C between them. NOTE is asked
        // after NAME although it is stored before it.
        const std::vector<size_t> wanted = {relation->attrIdx("NAME"), relation->attrIdx("A"),
                                            relation->attrIdx("NOTE"), relation->attrIdx("C")};
        // One thread with 0 records per run is the reference. Its failure text must be non-empty
        // exactly when the case is meant to fail.
        const ScanResult alone = scanOf(*relation, wanted, 1, 0);
        EXPECT_EQ(alone.failure.empty(), !c.fails) << alone.failure;
        if (!c.fails) {
            EXPECT_EQ(alone.failure, "");
            ASSERT_EQ(alone.visits.size(), many.size());
            if (soundVisits.empty())
                soundVisits = alone.visits;
            // Record 41 shows the texts of record 3.
            EXPECT_EQ(alone.visits[41] == soundVisits[41], c.what != std::string("texts of an earlier record"));
        }
        for (uint32_t perRun : {1u, 4u, 7u, 0u}) {
            SCOPED_TRACE("records per run " + std::to_string(perRun));
            // Two threads reading ahead 1, 4, 7 or 0 records per run must end with the reference's
            // failure text. For sound input they must visit the same records with the same values.
            const ScanResult ahead = scanOf(*relation, wanted, 2, perRun);
            EXPECT_EQ(ahead.failure, alone.failure);
            if (!c.fails) {
                EXPECT_EQ(ahead.visits, alone.visits);
                continue;
            }
            // Where the damage is met depends on how much is read at a time:
            // the records before it are the sound ones.
            EXPECT_LT(ahead.visits.size(), many.size());
            for (size_t r = 0; r < ahead.visits.size(); ++r)
                EXPECT_EQ(ahead.visits[r], soundVisits[r]) << r;
        }
        other.unregisterDriver(&reader);
        // The archive is dropped from the manager only after the driver that read it is
        // unregistered.
        filedriver::ArchiveManager::instance().drop(place + u"sheet.mca");
    }
}

// Kind 0 answers each name by a query, kind 1 by the table, and any other value by the lookup that
// chooses between them. Each is built over db.
std::unique_ptr<tie_deps::NameLookup> lookupOf(int kind, tie::base& db)
{
    if (kind == 0)
        return std::make_unique<tie_deps::QueryNameLookup>(db);
    if (kind == 1)
        return std::make_unique<tie_deps::TableNameLookup>(db);
    return std::make_unique<tie_deps::ChoosingNameLookup>(db);
}

TEST_F(NameLookupTest, EveryLookupGivesTheFirstRowOfAName)
{
    // Every pair of NAME width, output list and lookup kind is checked, 18 combinations in all.
    for (bool wide : {false, true}) {
        const std::string relation = wide ? "wide" : "narrow";
        // Each width writes its own relation, named "narrow" or "wide", with an index over NAME.
        write(relation, rows, wide);
        // A and B fit one 64-bit value; with C they do not (16 + 24 + 32 bits).
        for (std::vector<std::string> outputs : {std::vector<std::string>{"A", "B"},
                                                 std::vector<std::string>{"A", "B", "C"},
                                                 std::vector<std::string>{"C"}}) {
            for (int kind : {0, 1, 2}) {
                SCOPED_TRACE(std::string(wide ? "wide" : "narrow") + " NAME, lookup " + std::to_string(kind) +
                             ", " + std::to_string(outputs.size()) + " outputs");
                std::unique_ptr<tie_deps::NameLookup> lookup = lookupOf(kind, db);
                ASSERT_TRUE(lookup->prepare(relation, outputs)) << lookup->problem();
                // map::emplace keeps the first row of a name and ignores later ones. So AB12CD
                // expects A -5, B 0xFFFFFF and C -70000, and LONGNAME1 expects 7, 0x800000 and
                // 2147483647.
                std::map<std::u16string, const Row*> firstRows;
                for (const Row& r : rows)
                    firstRows.emplace(r.name, &r);
                for (const auto& [name, r] : firstRows) {
                    SCOPED_TRACE(zarn::toNarrow(name));
                    std::vector<atom> got;
                    // first fills got with one atom per output, in the order asked.
                    ASSERT_TRUE(lookup->first(name, got));
                    ASSERT_EQ(got.size(), outputs.size());
                    for (size_t k = 0; k < outputs.size(); ++k) {
                        // The expected number and type follow the name of each output; anything
                        // not A or B is C.
                        int64_t want = outputs[k] == "A" ? r->a : outputs[k] == "B" ? r->b : r->c;
                        EXPECT_EQ(got[k].number, want) << outputs[k];
                        EXPECT_FALSE(got[k].isNull);
                        EXPECT_EQ(got[k].type, outputs[k] == "A" ? tie::_short
                                               : outputs[k] == "B" ? tie::_uint3 : tie::_int);
                    }
                }
                std::vector<atom> got;
                // Names that are absent though close to present ones: a prefix and an extension of
                // AB12CD, another digit, another case, and a prefix of ÅB1. Each must give false.
                for (const char16_t* absent : {u"AB12C", u"AB12CDE", u"LONGNAME2", u"ab12cd", u"Å"})
                    EXPECT_FALSE(lookup->first(absent, got)) << zarn::toNarrow(absent);
            }
        }
    }
}

TEST_F(NameLookupTest, ChoosingSelectsForAFewNamesAndReadsTheRelationForMany)
{
    // Enough rows for a few selects before the relation is read.
    std::vector<Row> many;
    // count depends on rowsPerSelect, so the relation holds more rows than two selects' worth.
    const size_t count = 2 * tie_deps::ChoosingNameLookup::rowsPerSelect + 5;
    for (size_t i = 0; i < count; ++i)
        many.push_back({zarn::toWide("P" + std::to_string(i)), int64_t(i % 30000), int64_t(i), 0});
    write("indexed", many, false);
    tie_deps::ChoosingNameLookup lookup(db);
    ASSERT_TRUE(lookup.prepare("indexed", {"A", "B"}));
    EXPECT_EQ(lookup.switchAfter(), 2u);
    std::vector<atom> got;
    // count - 1 and 17 come first and are answered by select. 0, 12345 and count - 2 come after
    // the switch, so tableRead is false for the first two names and true afterwards.
    for (size_t i : {count - 1, size_t(17), size_t(0), size_t(12345), count - 2}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lookup.first(zarn::toWide("P" + std::to_string(i)), got));
        EXPECT_EQ(got[0].number, int64_t(i % 30000));
        EXPECT_EQ(got[1].number, int64_t(i));
        // Two names by select, the third and later from the table.
        EXPECT_EQ(lookup.tableRead(), i != count - 1 && i != 17);
    }
    // No row is named P followed by count, since the names run from P0 to P(count - 1).
    EXPECT_FALSE(lookup.first(u"P" + zarn::toWide(std::to_string(count)), got));

    // Without an index over NAME every select would read the whole relation.
    write("unindexed", many, false, false);
    tie_deps::ChoosingNameLookup unindexed(db);
    ASSERT_TRUE(unindexed.prepare("unindexed", {"B"}));
    // switchAfter is 0, so the very first name fills the table.
    EXPECT_EQ(unindexed.switchAfter(), 0u);
    ASSERT_TRUE(unindexed.first(u"P17", got));
    EXPECT_TRUE(unindexed.tableRead());
    EXPECT_EQ(got[0].number, 17);
}

TEST_F(NameLookupTest, RefusesWhatItCannotAnswer)
{
    write("places", rows, false);
    // Only the table and choosing lookups are asked here.
    for (int kind : {1, 2}) {
        std::unique_ptr<tie_deps::NameLookup> lookup = lookupOf(kind, db);
        std::vector<atom> got;
        // NOTE is a wide text column, not an integer, so prepare refuses it and names the column
        // in problem.
        EXPECT_FALSE(lookup->prepare("places", {"NOTE"}));
        EXPECT_EQ(lookup->problem(), "the relation 'places' has no integer column NOTE");
        // After a refused prepare, first gives false even for a name the relation holds.
        EXPECT_FALSE(lookup->first(u"AB12CD", got));
        // An unknown relation is refused as well, and problem now holds the new reason instead of
        // the one about NOTE.
        EXPECT_FALSE(lookup->prepare("elsewhere", {"A"}));
        EXPECT_EQ(lookup->problem(), "the relation 'elsewhere' is not installed");
        EXPECT_FALSE(lookup->first(u"AB12CD", got));
    }
}

}  // namespace
