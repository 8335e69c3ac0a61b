// Indexes of relation files: the THN hash index and the THF prefix index
// (file layout, lookups, refusals of damaged files), the implicit row-number
// index, index files loaded with their relation, and selects that choose
// indexes, compared with the same selects without indexes and with SQLite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "filedriver/TempFolder.h"
#include "tie/base.h"
#include "tie/engine/IndexFlexible.h"
#include "tie/engine/driverTtr.h"
#include "tie/engine/indexChoice.h"
#include "tie/collate.h"
#include "tie/engine/indexThnTtr.h"
#include "tie/engine/relationTtr2.h"
#include "tie/query.h"
#include "zarn/text.h"
#include "support/TestBytes.h"

using namespace tie;
using tie_engine::driverTtr;
using tie_engine::IndexFlexible;
using tie_engine::indexThnTtr;
using tie_engine::relationTtr2;
using testing::AllOf;
using testing::HasSubstr;

using testing_support::errorOf;
using testing_support::fileBytes;
using testing_support::writeBytes;
using testing_support::u32;

namespace {

// Writes v at offset at, least significant byte first, as the index files store their 32-bit
// fields; for example v = 0x25 sets b[at] to 0x25 and the next three bytes to zero. The four bytes
// at..at+3 must lie inside b.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// One relation row; the fields follow the columns of placesHeading in order, and the tests compute
// their expected answers from these values.
struct row {
    uint32_t id;
    int32_t k;
    int16_t s;
    int64_t l;
    std::u16string name;
    std::string code;
};

// Words that differ by case, by accents or by a hyphen, plus an empty word, so that names can
// match only after collation.
const char16_t* const words[] = {u"Alpha", u"alpine", u"Bäcker", u"baker", u"Cafe", u"café", u"Delta",
                                 u"Dam",   u"ELM",    u"Elm",    u"x",     u"",     u"Zed-Zoo", u"Ölmühle"};

// Builds count rows from a std::mt19937 seeded with seed, so the same arguments give the same
// rows. With sortedNames the rows are ordered by name and renumbered, so that each id equals the
// row's position in that order.
std::vector<row> randomRows(uint32_t count, uint32_t seed, bool sortedNames) {
    std::mt19937 rng(seed);
    std::vector<row> rows;
    for (uint32_t i = 0; i < count; ++i) {
        row r;
        r.id = i;
        // rng() % 40 lies in 0..39, so K lies in -10..29.
        r.k = int32_t(rng() % 40) - 10;  // negatives and repeats
        r.s = int16_t(rng() % 7);
        // Values differ only in their upper 32 bits: for example 0x100000003 and 3 share the low
        // word, so a key built from the low word alone could not tell them apart.
        r.l = (int64_t(rng() % 3) << 32) + int64_t(rng() % 5);  // equal low 32 bits, different values
        const char16_t* w1 = words[rng() % std::size(words)];
        const char16_t* w2 = words[rng() % std::size(words)];
        // Two words, joined with or without a space, give names of one or two words; both may be
        // empty.
        r.name = std::u16string(w1) + (rng() % 2 ? u" " : u"") + w2;
        r.code = "C" + std::to_string(rng() % 30);
        rows.push_back(r);
    }
    if (sortedNames) {
        // Orders by UTF-16 code units, not by collated keys.
        std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.name < b.name; });
        // Renumbering after the sort gives ids 0..count-1 in name order.
        for (uint32_t i = 0; i < count; ++i)
            rows[i].id = i;
    }
    return rows;
}

// ID is declared uniq, which gives the relation the implicit index _implicit_ID checked below. The
// other columns cover 32-, 16- and 64-bit integers, a wide text and a narrow text of size 12.
std::vector<attrInfo> placesHeading() {
    return {attrInfo("ID", _uint).setUniq(), attrInfo("K", _int),       attrInfo("S", _short),
            attrInfo("L", _longlong),        attrInfo("NAME", _wstring), attrInfo("CODE", _string, 12)};
}

// An argument naming an attribute of places.
std::unique_ptr<valueNode> attr(const char* name) { return std::make_unique<argNode>("places", name); }
// An argument naming a query parameter, which select binds by name.
std::unique_ptr<valueNode> par(const char* name) { return std::make_unique<argNode>(name); }

// Fixture that gives each test its own folder and a driver over it; tests build the places
// relation through write and read it back through select.
class IndexTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so the relation and index files of one test
        // never meet those of another.
        folder = filedriver::tempFolder() +
                 zarn::toWide(testing::UnitTest::GetInstance()->current_test_info()->name()) + u"/";
        driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
        db.registerDriver(driver.get());
    }
    void TearDown() override {
        // Some tests replace driver with one over another folder, so the driver that is current at
        // the end is the one unregistered.
        if (driver)
            db.unregisterDriver(driver.get());
    }

    // Creates places with the fixed heading and inserts rows in order through one insert query.
    // The record number of each row is then its position in rows, which the lookups below compare
    // with the row ids.
    relationTtr2* write(const std::vector<row>& rows) {
        // The cast relies on the "ttr" driver creating a relationTtr2.
        auto* rel = static_cast<relationTtr2*>(db.createRelation("ttr", "places", placesHeading(), nullptr));
        std::vector<projItem> ins;
        for (const char* a : {"ID", "K", "S", "L", "NAME", "CODE"})
            ins.push_back(projItem("places", a));
        query insert(&db, scheme(opInsert, ins, predItem()));
        // EXPECT rather than ASSERT, because the function returns a value.
        EXPECT_TRUE(insert.exec());
        for (const row& r : rows)
            insert.input({atom(r.id, _uint), atom(r.k, _int), atom(r.s, _short), atom(r.l, _longlong),
                          atom(r.name), atom(r.code)});
        insert.reset(false, false);
        return rel;
    }

    // IDs of the rows satisfying the predicate, in the order read.
    std::vector<uint32_t> select(std::unique_ptr<predicate> tree, std::vector<std::string> names,
                                 std::vector<atom> values) {
        // Only ID is projected, so output()[0] is the id of the row read.
        query q(&db, scheme(opRead, {relItem("places")}, {projItem("places", "ID")},
                            predItem(std::move(tree), std::move(names))));
        // values bind to the names passed with the predicate, in the same order.
        q.parameters(values);
        std::vector<uint32_t> ids;
        // A failed exec leaves ids empty, and the comparisons then see no rows.
        if (q.exec()) {
            while (q.fetch())
                ids.push_back(uint32_t(q.output()[0].number));
        }
        return ids;
    }

    std::u16string folder;
    base db;
    std::unique_ptr<driverTtr> driver;
};

// Collation key of text as Collate produces it; THF keys and searches are compared byte by byte in
// this form.
std::string collated(const std::u16string& text) {
    std::string out;
    Collate().collate(text, out);
    return out;
}

// Sorted copy, for comparing results whose order is not asserted.
std::vector<uint32_t> ascending(const std::vector<uint32_t>& v) {
    std::vector<uint32_t> s = v;
    std::sort(s.begin(), s.end());
    return s;
}

// Collects each record number from the position, advancing until current() turns negative, which
// marks the end.
std::vector<uint32_t> drain(tie_engine::positionTtr& p) {
    std::vector<uint32_t> out;
    for (; p.current() >= 0; p.advance())
        out.push_back(uint32_t(p.current()));
    return out;
}

}  // namespace

TEST_F(IndexTest, ThnLayoutAndLookups) {
    std::vector<row> rows = randomRows(100, 1, false);
    // Both rows get a K far outside the random range -10..29, so exactly rows 3 and 70 hold it and
    // share one hash chain.
    rows[3].k = rows[70].k = -123456;  // a chain of two with a negative key
    relationTtr2* rel = write(rows);
    rel->createIndex("places_K", {"K"}, {});
    // The index is called places_K, but its file is named after the relation and the column.
    std::vector<uint8_t> b = fileBytes(folder + u"places_K.thn");
    // 37 bytes of header come first; the hash area begins right after them.
    ASSERT_GE(b.size(), 37u);
    EXPECT_EQ(u32(b, 0), 0x42420406u);  // fewer than 32767 records: 2-byte entries
    // The file records the instance of the relation it was built for.
    EXPECT_EQ(u32(b, 4), rel->header().instance);
    EXPECT_EQ(u32(b, 8), 111u);
    EXPECT_EQ(u32(b, 12), 1u);
    EXPECT_EQ(u32(b, 16), 101u);  // the smallest prime not below 100
    EXPECT_EQ(u32(b, 20), 37u);
    // The overflow area follows the hash area: 37 + 2 * 101 = 239 with 2-byte entries.
    EXPECT_EQ(u32(b, 24), 37u + 2 * 101u);
    EXPECT_EQ(u32(b, 32), 1u);  // column K
    // Bit offset of the first key item.
    EXPECT_EQ(b[36], 0);

    // Loads the file anew, apart from the index the relation keeps.
    indexThnTtr loaded("places_K", folder + u"places_K.thn", *rel);
    for (int32_t k = -130000; k <= 40; k += (k < -20 ? 123456 / 4 : 1)) {
        std::vector<uint32_t> expected;
        for (const row& r : rows) {
            if (r.k == k)
                expected.push_back(r.id);
        }
        std::vector<uint32_t> got = loaded.lookup({k});
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        for (uint32_t id : expected)  // collisions may add records, never lose one
            EXPECT_TRUE(std::binary_search(got.begin(), got.end(), id)) << k;
    }
    // Key -123456 gives exactly the two rows that were given it.
    EXPECT_EQ(ascending(loaded.lookup({-123456})), (std::vector<uint32_t>{3, 70}));
    EXPECT_THAT(loaded.info(), HasSubstr("THN specific info for name=places_K\n filename="));
    // The figures checked above: 101 slots, hash area at 37, overflow area at 239.
    EXPECT_THAT(loaded.info(), HasSubstr("\n num_hash_items=101\n hash_offset=37\n overflow_offset=239\n"));
    // The uniq ID column carries an implicit index, although no index was created for it.
    EXPECT_THAT(rel->info(), HasSubstr("internal IndexUniq specific info for index name=_implicit_ID\n column_name = 'ID'\n"));

    // Key layout: _int at bit 0, _short at 32, a third _int at 48; a 64-bit key
    // leaves no room for another attribute; texts are refused.
    rel->createIndex("places_K_S_K", {"K", "S", "K"}, {"hash_coef=2"});
    // Keys of 32 + 16 + 16 bits fill the 64-bit key exactly.
    indexThnTtr three("x", folder + u"places_K_S_K.thn", *rel);
    ASSERT_EQ(three.keyItems().size(), 3u);
    EXPECT_EQ(three.keyItems()[1].bitOffset, 32);
    EXPECT_EQ(three.keyItems()[2].bitOffset, 48);
    // hash_coef=2 asks for 200 slots for 100 records; 211 is the smallest prime not below 200.
    EXPECT_EQ(three.hashItems(), 211u);
    // L takes all 64 bits, which leaves none for K.
    EXPECT_THAT(errorOf([&] { rel->createIndex("a", {"L", "K"}, {}); }),
                HasSubstr("indexThnTtr::fillHeaders no more 64-bit space in a numeric index of relation 'places'"));
    EXPECT_THAT(errorOf([&] { rel->createIndex("b", {"K", "CODE"}, {}); }),
                HasSubstr("attribute 'CODE' in relation 'places' has no integral type"));
    EXPECT_THAT(errorOf([&] { rel->createIndex("c", {"NOPE"}, {}); }),
                HasSubstr("indexThnTtr::fillHeaders cannot find attribute 'NOPE' in relation 'places'"));
    // An index needs at least one attribute.
    EXPECT_THAT(errorOf([&] { rel->createIndex("d", {}, {}); }), HasSubstr("relationTtr2::createIndex attrs is empty"));
}

TEST_F(IndexTest, ThnWidthsAndEmptyRelation) {
    // A relation with no rows.
    relationTtr2* rel = write({});
    rel->createIndex("e", {"K"}, {});
    std::vector<uint8_t> b = fileBytes(folder + u"places_K.thn");
    EXPECT_EQ(u32(b, 16), 2u);  // empty: two slots, no chains
    // The header plus two 2-byte slots.
    EXPECT_EQ(b.size(), 37u + 4u);
    db.unregisterDriver(driver.get());
    // A driver over the subfolder big/ gives the larger relation files of its own, apart from the
    // empty places above.
    driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder + u"big/"}}, false, false);
    db.registerDriver(driver.get());
    std::vector<row> many(33000);
    // K = i % 100 gives each key 330 records: 33000 / 100.
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = {i, int32_t(i % 100), 0, 0, u"", ""};
    rel = write(many);
    // 33000 records exceed the limit the message names for small entries, so size=small is
    // refused.
    EXPECT_THAT(errorOf([&] { rel->createIndex("s", {"K"}, {"size=small"}); }),
                HasSubstr("cannot force size=small, num of records (33000) exceeds THT_RECNO_MASK_SHORT"));
    // Without a size parameter, the entry width follows the record count: 4 bytes here.
    rel->createIndex("w", {"K"}, {});
    indexThnTtr wide("w", folder + u"big/places_K.thn", *rel);
    EXPECT_EQ(wide.width(), 4u);
    EXPECT_EQ(wide.maxChainLength(), 330u);
    std::vector<uint32_t> got = wide.lookup({7});
    ASSERT_EQ(got.size(), 330u);
    EXPECT_EQ(got.front(), 7u);
    // Key 7 holds records 7, 107, and so on up to 7 + 329 * 100 = 32907, returned in ascending
    // order.
    EXPECT_EQ(got.back(), 32907u);
}

TEST_F(IndexTest, ThfLookupsForEveryChainType) {
    // Sorted names make each id the record's position in name order.
    std::vector<row> rows = randomRows(300, 2, true);
    relationTtr2* rel = write(rows);
    // Built first and kept as bytes, so the unsorted chain layout is shown to write a file; the
    // loop builds this index again.
    rel->createIndex("chain", {"NAME"}, {"sorted=no", "split=4"});
    std::vector<uint8_t> chained = fileBytes(folder + u"places_NAME.thf");
    // A second THF file, on CODE, stays beside the NAME index for the whole loop.
    rel->createIndex("ranges", {"CODE"}, {"sorted=yes", "split=4"});
    // Creation parameters, with the chain type and the search type the loaded index must report
    // for them.
    struct variant {
        std::vector<std::string> params;
        uint8_t chain;
        uint8_t search;
    };
    for (const variant& v : {variant{{"sorted=no", "split=4"}, 1, 0}, variant{{"sorted=yes", "split=16"}, 2, 0},
                             variant{{"sorted=no", "split=0"}, 1, 0}, variant{{"", "", "op=words"}, 3, 2},
                             variant{{"sorted=index", "split=4"}, 0, 0}, variant{{"sorted=index", "split=0"}, 0, 0},
                             variant{{"", "split=3", "op=middle"}, 3, 1}}) {
        // Dropped first, because a second index over the same attributes and file kind is refused.
        rel->dropIndex("chain");
        rel->createIndex("chain", {"NAME"}, v.params);
        // Loads the file that createIndex wrote, apart from the relation's own copy.
        IndexFlexible index("chain", folder + u"places_NAME.thf", *rel);
        ASSERT_EQ(index.chainType(), v.chain);
        ASSERT_EQ(index.searchType(), v.search);
        // Prefixes, case and accent variants, a word start inside a name, text found in no name,
        // and the empty key.
        for (const char16_t* search : {u"", u"A", u"al", u"ALPINE", u"Bae", u"bäcker", u"CAFE", u"D", u"Zed z",
                                       u"zoo", u"Q", u"Ölm", u"OE", u"x", u"lp", u"ER\u00F6", u"e d", u"MUEHLE"}) {
            const std::string key = collated(search);
            std::vector<uint32_t> expected;
            for (const row& r : rows) {
                const std::string text = collated(r.name);
                // Search type 0: the collated key is a prefix of the collated name.
                bool hit = text.compare(0, key.size(), key) == 0;
                // Search type 2: collated words are separated by a zero byte. A row hits when any
                // word starts with the key, and every row hits the empty key.
                if (v.search == 2) {
                    hit = key.empty();
                    for (const std::string& w : zarn::split(text, std::string(1, '\0'), false))
                        hit = hit || w.compare(0, key.size(), key) == 0;
                } else if (v.search == 1) {
                    hit = text.find(key) != std::string::npos;
                }
                if (hit)
                    expected.push_back(r.id);
            }
            // A lookup may return records that do not match, so only three things are required:
            // sorted order, no repeats, and every expected id present.
            std::vector<uint32_t> got = drain(*index.find(key));
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
            ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a record twice";
            for (uint32_t id : expected) {
                ASSERT_TRUE(std::binary_search(got.begin(), got.end(), id)) << zarn::toNarrow(search);
            }
            // An empty pattern selects every record.
            if (search[0] == 0) {
                EXPECT_EQ(got.size(), rows.size());
            }
            // For prefix searches on chain types other than 2, the result is no larger than the
            // number of matches or 16, whichever is more.
            if (v.search == 0 && v.chain != 2 && !key.empty()) {
                EXPECT_LE(got.size(), std::max<size_t>(expected.size(), 16u));  // a leaf holds few
            }
        }
        EXPECT_THAT(index.info(), HasSubstr("THF specific info for name=chain\n filename="));
    }
    // The word search finds a record through its second word.
    IndexFlexible words("chain", folder + u"places_NAME.thf", *rel);
    // Rows were sorted by name, so ids equal positions and rows[id] is the record found.
    std::vector<uint32_t> zoo = drain(*words.find(collated(u"zoo")));
    ASSERT_FALSE(zoo.empty());
    EXPECT_NE(rows[zoo.front()].name.find(u"Zoo"), std::u16string::npos);
    EXPECT_FALSE(chained.empty());
}

// Damaged index files are refused when loaded or read, never followed
// outside the file.
TEST_F(IndexTest, DamagedIndexFilesAreRefused) {
    // 200 rows: record numbers run from 0 to 199, and the THN uses 2-byte entries.
    relationTtr2* rel = write(randomRows(200, 3, false));
    rel->createIndex("k", {"K"}, {});
    rel->createIndex("n", {"NAME"}, {"sorted=no", "split=2"});
    const std::u16string thn = folder + u"places_K.thn";
    const std::u16string thf = folder + u"places_NAME.thf";
    // The good files are kept as bytes. Each case edits a copy and writes it to a separate file,
    // so the relation's own indexes stay intact.
    const std::vector<uint8_t> goodThn = fileBytes(thn);
    const std::vector<uint8_t> goodThf = fileBytes(thf);
    const std::u16string bad = folder + u"bad.thn";
    const std::u16string badF = folder + u"bad.thf";
    using edit = std::function<void(std::vector<uint8_t>&)>;
    // Header edits the constructor must reject. Column 6 is one past the six attributes, bit
    // offset 64 lies past a 64-bit key, and 100 bytes is less than the header plus the hash area.
    const std::vector<std::pair<const char*, edit>> thnCases = {
        {"magic", [](auto& b) { put32(b, 0, 0x42420408); }},
        {"zero slots", [](auto& b) { put32(b, 16, 0); }},
        {"hash offset", [](auto& b) { put32(b, 20, 40); }},
        {"overflow offset", [](auto& b) { put32(b, 24, u32(b, 24) + 2); }},
        {"key column", [](auto& b) { put32(b, 32, 6); }},
        {"bit offset", [](auto& b) { b[36] = 64; }},
        {"truncated", [](auto& b) { b.resize(100); }},
    };
    for (const auto& [what, change] : thnCases) {
        std::vector<uint8_t> b = goodThn;
        change(b);
        writeBytes(bad, b);
        EXPECT_THAT(errorOf([&] { indexThnTtr("x", bad, *rel); }), HasSubstr("format not recognised")) << what;
    }
    // Entries: every direct entry and chain is damaged in turn; each lookup refuses or stays in the relation.
    std::vector<uint8_t> b = goodThn;
    // Slot count, from header offset 16.
    const uint32_t m = u32(b, 16);
    for (uint32_t s = 0; s < m; ++s) {
        // Slot s sits at 37 + 2s. Slots holding 0xFFFF are skipped; the first other slot gets
        // damaged.
        const size_t at = 37 + 2 * s;
        if (b[at] == 0xFF && b[at + 1] == 0xFF)
            continue;
        b[at] = 0xFE, b[at + 1] = 0xFF;  // direct record 0x7FFE: beyond the relation
        writeBytes(bad, b);
        indexThnTtr damaged("x", bad, *rel);
        int refused = 0;
        // Keys -10..29 cover every K in the relation, so some lookup reaches the damaged slot.
        for (int32_t k = -10; k < 30; ++k)
            refused += !errorOf([&] { damaged.lookup({k}); }).empty();
        EXPECT_GT(refused, 0);
        // One damaged slot is enough.
        break;
    }
    b = goodThn;
    if (u32(b, 28) >= 2) {  // a chain count above the longest chain
        // Chains start at the offset stored at 24. Each chain is a 2-byte count followed by that
        // many 2-byte entries, so the walk steps 2 + 2 * count. Only the first chain is changed.
        for (size_t at = u32(b, 24); at + 1 < b.size(); at += 2 + 2 * size_t(b[at] | b[at + 1] << 8)) {
            // A low count byte of 0x7F makes the count at least 127.
            b[at] = 0x7F;
            break;
        }
        writeBytes(bad, b);
        indexThnTtr damaged("x", bad, *rel);
        int refused = 0;
        for (int32_t k = -10; k < 30; ++k)
            refused += !errorOf([&] { damaged.lookup({k}); }).empty();
        EXPECT_GT(refused, 0);
    }

    // THF header edits. The field at 4 is the relation's instance. Byte 8 names the column: 9 is
    // past the six attributes, and 1 is the integer K. Byte 12 is the chain type, which is 0..3 in
    // the loop above. The words at 17, 21 and 26 hold the node area, the chains area and the root
    // list.
    const std::vector<std::pair<const char*, edit>> thfCases = {
        {"magic", [](auto& b) { put32(b, 0, 1); }},
        {"instance", [](auto& b) { put32(b, 4, u32(b, 4) + 1); }},
        {"column", [](auto& b) { b[8] = 9; }},
        {"not a text column", [](auto& b) { b[8] = 1; }},
        {"chain type", [](auto& b) { b[12] = 4; }},
        {"node area", [](auto& b) { put32(b, 17, 40); }},
        {"chains area", [](auto& b) { put32(b, 21, 1u << 30); }},
        {"root list", [](auto& b) { put32(b, 26, u32(b, 21)); }},
    };
    for (const auto& [what, change] : thfCases) {
        std::vector<uint8_t> f = goodThf;
        change(f);
        writeBytes(badF, f);
        // Either message counts as a refusal.
        EXPECT_THAT(errorOf([&] { IndexFlexible("x", badF, *rel); }),
                    testing::AnyOf(HasSubstr("format not recognised"), HasSubstr("indices mixing")))
            << what;
    }
    // Child entries: first > last, lists and chains outside the file, record numbers beyond the relation.
    const uint32_t rootList = u32(goodThf, 26);
    // These fields of the first root entry pass loading and are read only when a lookup reaches
    // that entry: the child list at 1 and its count at 5, the chain at 6 and its record count at
    // 10.
    const std::vector<std::pair<const char*, edit>> entryCases = {
        {"chain outside", [&](auto& f) { put32(f, rootList + 6, 1u << 28); }},
        {"count above records", [&](auto& f) { put32(f, rootList + 10, 100000); }},
        {"child list outside", [&](auto& f) { put32(f, rootList + 1, 1u << 28), f[rootList + 5] = 3; }},
    };
    for (const auto& [what, change] : entryCases) {
        std::vector<uint8_t> f = goodThf;
        change(f);
        writeBytes(badF, f);
        IndexFlexible damaged("x", badF, *rel);
        // A one-byte key equal to the entry's first byte leads the lookup into that entry.
        std::string key(1, char(f[rootList]));
        EXPECT_THAT(errorOf([&] { drain(*damaged.find(key)); }), HasSubstr("format not recognised")) << what;
    }
    // The range kind (positions in the index's record list) and the middle
    // search (runs): entries outside the file or the relation.
    const std::u16string codeThf = folder + u"places_CODE.thf";
    struct kindCase {
        const char* label;
        std::vector<std::string> params;
        std::function<void(std::vector<uint8_t>&, uint32_t)> change;  // bytes, the root list's offset
    };
    // For the range kind, the words at 6 and 10 are the first and last positions in the record
    // list, which starts at the offset stored at 21 and holds 4-byte record numbers. For the
    // middle search, the word at 6 is an offset into that area.
    const std::vector<kindCase> kindCases = {
        {"range first above last", {"sorted=index", "split=2"}, [](auto& f, uint32_t at) { put32(f, at + 6, u32(f, at + 10) + 1); }},
        {"range beyond the list", {"sorted=index", "split=2"}, [](auto& f, uint32_t at) { put32(f, at + 10, 1u << 20); }},
        {"range list names a record beyond the relation", {"sorted=index", "split=2"},
         [](auto& f, uint32_t at) { put32(f, u32(f, 21) + 4 * u32(f, at + 6), 100000); }},
        {"runs outside the file", {"", "", "op=middle"}, [](auto& f, uint32_t at) { put32(f, at + 6, 1u << 28); }},
        {"run beyond the relation", {"", "", "op=middle"},
         [](auto& f, uint32_t at) { put32(f, u32(f, 21) + u32(f, at + 6), 199), f[u32(f, 21) + u32(f, at + 6) + 4] = 1; }},
    };
    for (const kindCase& k : kindCases) {
        // Each index is built, copied as bytes and dropped at once, so the next case can create
        // its own index over the same file name.
        rel->createIndex("kind", {"CODE"}, k.params);
        std::vector<uint8_t> f = fileBytes(codeThf);
        rel->dropIndex("kind");
        // Offset of this file's root list.
        const uint32_t list = u32(f, 26);
        k.change(f, list);
        writeBytes(badF, f);
        IndexFlexible damaged("x", badF, *rel);
        EXPECT_THAT(errorOf([&] { drain(*damaged.find(std::string(1, char(f[list])))); }),
                    HasSubstr("format not recognised"))
            << k.label;
    }
    // A select with middle-like reads the middle index: damaged after
    // building, it is noticed.
    rel->createIndex("m", {"CODE"}, {"", "", "op=middle"});
    std::vector<uint8_t> middle = fileBytes(codeThf);
    // Byte 30 holds the number of root entries; each entry's chain is moved past the end of the
    // file.
    for (uint32_t e = 0; e < middle[25 + 5]; ++e)
        put32(middle, u32(middle, 26) + 14 * e + 6, 1u << 28);
    // Written over the relation's own index file, so the selects below read the damage.
    writeBytes(codeThf, middle);
    // A parameter pattern and a constant pattern both read through the middle index; a scan would
    // not raise this error.
    EXPECT_THAT(errorOf([&] { select(makeCompare(cmpMiddleLike, _string, attr("CODE"), par("p")), {"p"}, {atom(std::string("1"))}); }),
                HasSubstr("format not recognised"));
    EXPECT_THAT(errorOf([&] { select(std::make_unique<MiddleLikeStringNode>(std::make_unique<argNode>("places", "CODE"), "C2"), {}, {}); }),
                HasSubstr("format not recognised"));
    rel->dropIndex("m");

    // Unsorted children are searched one by one.
    std::vector<uint8_t> f = goodThf;
    // Swapping the first and the last 14-byte root entries leaves the list out of order.
    const uint8_t count = f[25 + 5];
    ASSERT_GE(count, 2);
    std::vector<uint8_t> first(f.begin() + rootList, f.begin() + rootList + 14);
    std::copy(f.begin() + rootList + 14 * (count - 1), f.begin() + rootList + 14 * count, f.begin() + rootList);
    std::copy(first.begin(), first.end(), f.begin() + rootList + 14 * (count - 1));
    writeBytes(badF, f);
    IndexFlexible swapped("x", badF, *rel);
    IndexFlexible good("x", thf, *rel);
    // For the keys of both swapped entries, the swapped list gives the same records as the good
    // one, so entries are not found by their position in the list.
    for (uint8_t c : {first[0], f[rootList]}) {
        std::string key(1, char(c));
        EXPECT_EQ(drain(*swapped.find(key)), drain(*good.find(key)));
    }
}

// A major relation read with its detail rows looks them up through the
// detail's index on the joined attribute: the same pairs as without the
// index, and a damaged index (which a scan would never read) is noticed.
TEST_F(IndexTest, MajorDetailReadsLookDetailRowsUpThroughIndexes) {
    // 200 detail rows, with ids equal to positions.
    const std::vector<row> rows = randomRows(200, 8, false);
    relationTtr2* rel = write(rows);
    db.createRelation("ttr", "major", {attrInfo("ID", _uint).setUniq(), attrInfo("K", _int), attrInfo("NAME", _wstring)},
                      nullptr);
    query insert(&db, scheme(opInsert, {projItem("major", "ID"), projItem("major", "K"), projItem("major", "NAME")},
                             predItem()));
    ASSERT_TRUE(insert.exec());
    // Major row i takes its K from rows[7i], plus 1 when i % 3 == 0, so a shifted value may match
    // other rows or none; its NAME comes from rows[5i]. For example, i = 0 gives K = rows[0].k +
    // 1.
    for (uint32_t i = 0; i < 12; ++i)
        insert.input({atom(i, _uint), atom(rows[i * 7].k + int(i % 3 == 0), _int), atom(rows[i * 5].name)});
    insert.reset(false, false);
    // Reads major and places with an equality on the named attribute, and returns the (major ID,
    // places ID) pairs in fetch order.
    auto join = [&](const char* attribute, int type) {
        query q(&db, scheme(opRead, {relItem("major"), relItem("places")}, {projItem("major", "ID"), projItem("places", "ID")},
                            predItem(makeCompare(cmpEqual, type, std::make_unique<argNode>("major", attribute), attr(attribute))),
                            joinCross));
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        if (q.exec()) {
            while (q.fetch())
                pairs.push_back({uint32_t(q.output()[0].number), uint32_t(q.output()[1].number)});
        }
        return pairs;
    };
    // The expected pairs are built as a nested loop: major rows outside, places rows in id order.
    // The join must give this order with or without indexes.
    std::vector<std::pair<uint32_t, uint32_t>> byK, byName;
    for (uint32_t m = 0; m < 12; ++m) {
        for (const row& r : rows) {
            if (r.k == rows[m * 7].k + int(m % 3 == 0))
                byK.push_back({m, r.id});
            if (r.name == rows[m * 5].name)
                byName.push_back({m, r.id});
        }
    }
    // Scans first; the same joins then run with both indexes present.
    ASSERT_EQ(join("K", _int), byK);
    ASSERT_EQ(join("NAME", _wstring), byName);
    rel->createIndex("k", {"K"}, {});
    rel->createIndex("n", {"NAME"}, {"sorted=no", "split=2"});
    EXPECT_EQ(join("K", _int), byK);
    EXPECT_EQ(join("NAME", _wstring), byName);

    // Every entry of the hash area names a record beyond the relation; every
    // entry of the trie's root list a chain beyond the file.
    rel->dropIndex("k");
    rel->dropIndex("n");
    rel->createIndex("k", {"K"}, {});
    rel->createIndex("n", {"NAME"}, {"sorted=no", "split=2"});
    // Every slot of the hash area is set to 0xFFFE.
    std::vector<uint8_t> thn = fileBytes(folder + u"places_K.thn");
    for (uint32_t s = 0; s < u32(thn, 16); ++s)
        thn[37 + 2 * s] = 0xFE, thn[37 + 2 * s + 1] = 0xFF;  // direct record 0x7FFE
    writeBytes(folder + u"places_K.thn", thn);
    std::vector<uint8_t> thf = fileBytes(folder + u"places_NAME.thf");
    // Every root entry's chain offset is set past the end of the file.
    for (uint32_t e = 0; e < thf[25 + 5]; ++e)
        put32(thf, u32(thf, 26) + 14 * e + 6, 1u << 28);
    writeBytes(folder + u"places_NAME.thf", thf);
    // A scan never reads the index files, so these errors show that the joins looked rows up
    // through them.
    EXPECT_THAT(errorOf([&] { join("K", _int); }), HasSubstr("format not recognised"));
    EXPECT_THAT(errorOf([&] { join("NAME", _wstring); }), HasSubstr("format not recognised"));
}

// Only direct members of the top-level AND comparing an attribute with a
// constant or parameter are offered to the indexes.
TEST_F(IndexTest, OnlyTopLevelConjunctsChooseIndexes) {
    relationTtr2* rel = write(randomRows(10, 6, false));
    // K compared for equality with the parameter p.
    auto eq = [](const char* a) { return makeCompare(cmpEqual, _int, attr(a), par("p")); };
    struct choiceCase {
        const char* label;
        std::unique_ptr<predicate> tree;
        size_t offered;
    };
    std::vector<choiceCase> cases;
    // Each case gives the number of conditions indexConditions must offer for its tree.
    cases.push_back({"K == p", eq("K"), 1});
    cases.push_back({"and", std::make_unique<andNode>(eq("K"), eq("S")), 2});
    cases.push_back({"and in and", std::make_unique<andNode>(std::make_unique<andNode>(eq("K"), eq("S")), eq("ID")), 3});
    cases.push_back({"or", std::make_unique<orNode>(eq("K"), eq("S")), 0});
    cases.push_back({"and under or", std::make_unique<orNode>(std::make_unique<andNode>(eq("K"), eq("S")), eq("ID")), 0});
    cases.push_back({"not", std::make_unique<notNode>(eq("K")), 0});
    cases.push_back({"!=", makeCompare(cmpNotEqual, _int, attr("K"), par("p")), 0});
    cases.push_back({"not like", makeCompare(cmpBeginNotLike, _wstring, attr("NAME"), par("p")), 0});
    cases.push_back({"middle like", makeCompare(cmpMiddleLike, _wstring, attr("NAME"), par("p")), 1});
    cases.push_back({"middle not like", makeCompare(cmpMiddleNotLike, _wstring, attr("NAME"), par("p")), 0});
    cases.push_back({"like", makeCompare(cmpBeginLike, _wstring, attr("NAME"), par("p")), 1});
    cases.push_back({"pattern on the left", makeCompare(cmpBeginLike, _wstring, par("p"), attr("NAME")), 0});
    cases.push_back({"attribute with attribute", makeCompare(cmpEqual, _int, attr("K"), attr("S")), 0});
    cases.push_back({"word", std::make_unique<WordsBeginWstringNode>(std::make_unique<argNode>("places", "NAME"), u"al"), 1});
    cases.push_back({"collated like", std::make_unique<BeginLikeWstringNode>(std::make_unique<argNode>("places", "NAME"), u"al"), 1});
    cases.push_back({"collated middle like", std::make_unique<MiddleLikeWstringNode>(std::make_unique<argNode>("places", "NAME"), u"al"), 1});
    cases.push_back({"constant", makeCompare(cmpEqual, _int, attr("K"), std::make_unique<constNode>(atom(1, _int))), 1});
    for (choiceCase& c : cases) {
        std::vector<argNode*> args;
        atom value(1, _int);
        // One value per attribute of the relation; attribute arguments point into this vector,
        // which is also passed to indexConditions.
        std::vector<atom> values(rel->attributes().size());  // as a cursor binds its attributes
        c.tree->collectArguments(args);
        // Parameters bind to value, attributes to their slot in values.
        for (argNode* a : args)
            a->bind(a->isParameter() ? &value : &values.at(rel->attrIdx(a->attributeName())));
        // One entry per offered condition.
        EXPECT_EQ(tie_engine::indexConditions(values, {c.tree.get()}).size(), c.offered) << c.label;
    }
    // An attribute of a relation read before (a major row, bound outside the
    // cursor's values) counts as a constant in an equality when the rows read
    // before stay fixed, and only there.
    struct outerCase {
        const char* label;
        std::unique_ptr<predicate> tree;
        size_t offered;
    };
    // An argument of major, bound to majorValue, outside values.
    auto major = [] { return std::make_unique<argNode>("major", "K"); };
    std::vector<outerCase> outer;
    outer.push_back({"K == major.K", makeCompare(cmpEqual, _int, attr("K"), major()), 1});
    outer.push_back({"major.K == K", makeCompare(cmpEqual, _int, major(), attr("K")), 1});
    outer.push_back({"and", std::make_unique<andNode>(makeCompare(cmpEqual, _int, attr("K"), major()),
                                                     makeCompare(cmpEqual, _int, attr("S"), par("p"))), 2});
    outer.push_back({"or", std::make_unique<orNode>(makeCompare(cmpEqual, _int, attr("K"), major()),
                                                   makeCompare(cmpEqual, _int, attr("S"), par("p"))), 0});
    outer.push_back({"like", makeCompare(cmpBeginLike, _wstring, attr("NAME"), std::make_unique<argNode>("major", "N")), 0});
    // elsewhere.K is left unbound.
    outer.push_back({"unbound", makeCompare(cmpEqual, _int, attr("K"), std::make_unique<argNode>("elsewhere", "K")), 0});
    for (outerCase& c : outer) {
        std::vector<argNode*> args;
        atom value(1, _int), majorValue(2, _int);
        std::vector<atom> values(rel->attributes().size());
        c.tree->collectArguments(args);
        // Parameters bind to value, places attributes to their slot in values and major attributes
        // to majorValue; other relations stay unbound.
        for (argNode* a : args) {
            if (a->isParameter())
                a->bind(&value);
            else if (a->relationName() == "places")
                a->bind(&values.at(rel->attrIdx(a->attributeName())));
            else if (a->relationName() == "major")
                a->bind(&majorValue);
        }
        // With false, only comparisons with constants or parameters count; among these cases only
        // "and" has one, S == p.
        const size_t constantsOnly = c.offered == 2 ? 1 : 0;
        EXPECT_EQ(tie_engine::indexConditions(values, {c.tree.get()}, false).size(), constantsOnly) << c.label;
        // With true, an equality with a major attribute counts as well.
        const auto offered = tie_engine::indexConditions(values, {c.tree.get()}, true);
        ASSERT_EQ(offered.size(), c.offered) << c.label;
        if (c.offered > 0) {
            // The first condition offered is K against major.K, on whichever side K stands.
            EXPECT_EQ(offered.front().value, &majorValue) << c.label;
            EXPECT_EQ(offered.front().column, rel->attrIdx("K")) << c.label;
        }
    }
}

// Index files next to a relation are loaded with it and registered with the
// base; a second relation with a uniq column loads as well.
TEST_F(IndexTest, IndexFilesLoadWithTheirRelation) {
    // Two index files are written next to the relation's file.
    relationTtr2* rel = write(randomRows(50, 4, false));
    rel->createIndex("places_K", {"K"}, {});
    rel->createIndex("places_NAME", {"NAME"}, {});
    // A second relation, also with a uniq column.
    db.createRelation("ttr", "other", {attrInfo("ID", _uint).setUniq(), attrInfo("V", _int)}, nullptr);
    query insert(&db, scheme(opInsert, {projItem("other", "ID"), projItem("other", "V")}, predItem()));
    ASSERT_TRUE(insert.exec());
    insert.input({atom(0, _uint), atom(5, _int)});
    insert.reset(false, false);
    // A new driver over the same folder loads the relations and their index files again.
    db.unregisterDriver(driver.get());
    driver = std::make_unique<driverTtr>(std::vector<tie_engine::directoryEntry>{{"", folder}}, true, false);
    db.registerDriver(driver.get());
    auto* loaded = static_cast<relationTtr2*>(db.findRelation("places"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(db.findRelation("other"), nullptr);
    EXPECT_TRUE(loaded->hasIndex("places_K"));
    EXPECT_TRUE(loaded->hasIndex("places_NAME"));
    EXPECT_TRUE(loaded->hasIndex("_implicit_ID"));
    // Index files become indexes of the base; the implicit index is known only to its relation.
    EXPECT_EQ(db.indexes().count("places_K"), 1u);
    EXPECT_EQ(db.indexes().count("_implicit_ID"), 0u);
    // A name that is already loaded is refused, and so is a file whose extension marks no index
    // kind.
    EXPECT_THAT(errorOf([&] { loaded->loadIndex("places_K", folder + u"places_K.thn"); }),
                HasSubstr("relationTtr2::loadIndex index places_K already exists"));
    EXPECT_THAT(errorOf([&] { loaded->loadIndex("z", folder + u"places.ttr"); }),
                HasSubstr("relationTtr2::loadIndex unsupported file extension file="));
    // The share count shows in info as persistent_count; it is undone before the drop.
    loaded->share(true);
    EXPECT_THAT(loaded->info(), HasSubstr("persistent_count=1"));
    loaded->share(false);
    loaded->dropIndex("places_K");
    // Dropping a second time finds nothing.
    EXPECT_THAT(errorOf([&] { loaded->dropIndex("places_K"); }), HasSubstr("relationTtr2::dropIndex index places_K not found"));
}

// An index file is named after its relation and attributes: a second index
// of the same attributes and file kind is refused rather than written over
// the file of the first, which goes on answering.
TEST_F(IndexTest, ASecondIndexFileOfTheSameAttributesIsRefused) {
    const std::vector<row> rows = randomRows(200, 4, false);
    relationTtr2* rel = write(rows);
    // Equality with row 7's name, so at least one row matches.
    auto byName = [&] { return select(makeCompare(cmpEqual, _wstring, attr("NAME"), par("p")), {"p"}, {atom(rows[7].name)}); };
    const std::vector<uint32_t> scanned = byName();
    ASSERT_FALSE(scanned.empty());
    rel->createIndex("chain", {"NAME"}, {"sorted=no", "split=2"});
    rel->createIndex("k", {"K"}, {});
    // The scan result must not change once the NAME and K indexes exist.
    EXPECT_EQ(byName(), scanned);
    // Each index here would write the same file as the existing index named in user: the middle
    // index of NAME over chain's THF file, and k2 over k's THN file.
    const struct {
        const char* name;
        const char* attribute;
        std::vector<std::string> params;
        const char* user;
    } refused[] = {{"middle", "NAME", {"", "", "op=middle"}, "chain"}, {"k2", "K", {}, "k"}};
    for (const auto& r : refused) {
        EXPECT_THAT(errorOf([&] { rel->createIndex(r.name, {r.attribute}, r.params); }),
                    AllOf(HasSubstr("relationTtr2::createIndex index file"),
                          HasSubstr(std::string("is in use by index ") + r.user)))
            << r.name;
        EXPECT_FALSE(rel->hasIndex(r.name));
    }
    // The refused creations leave chain answering as before.
    EXPECT_EQ(byName(), scanned);
    rel->dropIndex("chain");
    rel->createIndex("middle", {"NAME"}, {"", "", "op=middle"});  // the file is free again
    EXPECT_TRUE(rel->hasIndex("middle"));
}

// Every select runs under every index set and returns what it returns
// without indexes and what SQLite returns with the same indexes.
TEST_F(IndexTest, IndexedSelectsEqualScansAndSqlite) {
    const std::vector<row> rows = randomRows(600, 5, false);
    relationTtr2* rel = write(rows);

    sqlite3* lite = nullptr;
    // An in-memory SQLite database with the same 600 rows.
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    sqlite3_exec(lite, "CREATE TABLE places(ID INTEGER, K INTEGER, S INTEGER, L INTEGER, NAME TEXT, CODE TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO places VALUES(?,?,?,?,?,?)", -1, &ins, nullptr);
    for (const row& r : rows) {
        sqlite3_bind_int64(ins, 1, r.id);
        sqlite3_bind_int64(ins, 2, r.k);
        sqlite3_bind_int64(ins, 3, r.s);
        sqlite3_bind_int64(ins, 4, r.l);
        // The length is given in bytes: two per UTF-16 code unit.
        sqlite3_bind_text16(ins, 5, r.name.data(), int(2 * r.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 6, r.code.data(), int(r.code.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    struct selectCase {
        const char* sql;  // ?1 = p, ?2 = q
        std::function<std::unique_ptr<predicate>()> tree;
        std::vector<std::string> names;
    };
    auto eq = [](int type, const char* a, const char* p) { return makeCompare(cmpEqual, type, attr(a), par(p)); };
    // Numeric selects on the parameters p and q. They include forms that offer no condition to an
    // index (or, not, !=) and one with the parameter on the left.
    const std::vector<selectCase> cases = {
        {"K = ?1", [&] { return eq(_int, "K", "p"); }, {"p"}},
        {"?1 = K", [&] { return makeCompare(cmpEqual, _int, par("p"), attr("K")); }, {"p"}},
        {"K = ?1 AND S = ?2", [&] { return std::make_unique<andNode>(eq(_int, "K", "p"), eq(_short, "S", "q")); }, {"p", "q"}},
        {"K = ?1 OR S = ?2", [&] { return std::make_unique<orNode>(eq(_int, "K", "p"), eq(_short, "S", "q")); }, {"p", "q"}},
        {"NOT (K = ?1)", [&] { return std::make_unique<notNode>(eq(_int, "K", "p")); }, {"p"}},
        {"K != ?1", [&] { return makeCompare(cmpNotEqual, _int, attr("K"), par("p")); }, {"p"}},
        {"L = ?1", [&] { return eq(_longlong, "L", "p"); }, {"p"}},
        {"ID = ?1", [&] { return eq(_uint, "ID", "p"); }, {"p"}},
        {"ID = ?1 AND K = ?2", [&] { return std::make_unique<andNode>(eq(_uint, "ID", "p"), eq(_int, "K", "q")); }, {"p", "q"}},
        {"(K = ?1 AND S = ?2) OR ID = ?1",
         [&] {
             return std::make_unique<orNode>(std::make_unique<andNode>(eq(_int, "K", "p"), eq(_short, "S", "q")),
                                             eq(_uint, "ID", "p"));
         },
         {"p", "q"}},
    };
    // Text selects. In SQLite a prefix is written with substr and a substring with instr, both
    // comparing characters exactly, and the engine's answers must be the same.
    const std::vector<selectCase> textCases = {
        {"NAME = ?1", [&] { return eq(_wstring, "NAME", "p"); }, {"p"}},
        {"substr(NAME, 1, length(?1)) = ?1", [&] { return makeCompare(cmpBeginLike, _wstring, attr("NAME"), par("p")); }, {"p"}},
        {"NAME = ?1 OR K = 3", [&] { return std::make_unique<orNode>(eq(_wstring, "NAME", "p"), makeCompare(cmpEqual, _int, attr("K"), std::make_unique<constNode>(atom(3, _int)))); }, {"p"}},
        {"instr(NAME, ?1) > 0", [&] { return makeCompare(cmpMiddleLike, _wstring, attr("NAME"), par("p")); }, {"p"}},
        {"substr(NAME, 1, length(?1)) != ?1", [&] { return makeCompare(cmpBeginNotLike, _wstring, attr("NAME"), par("p")); }, {"p"}},
        {"substr(NAME, 1, length(?1)) = ?1 AND K = ?2", [&] { return std::make_unique<andNode>(makeCompare(cmpBeginLike, _wstring, attr("NAME"), par("p")), eq(_int, "K", "q")); }, {"p", "q"}},
        {"CODE = ?1", [&] { return eq(_string, "CODE", "p"); }, {"p"}},
        {"instr(CODE, ?1) > 0", [&] { return makeCompare(cmpMiddleLike, _string, attr("CODE"), par("p")); }, {"p"}},
    };
    // Collated predicates (patterns are constants); checked against the scan.
    struct collatedCase {
        const char* label;
        std::function<std::unique_ptr<predicate>(const std::u16string&)> tree;
    };
    auto argOf = [](const char* a) { return std::make_unique<argNode>("places", a); };
    const std::vector<collatedCase> collatedCases = {
        {"collated like", [&](const std::u16string& t) { return std::make_unique<BeginLikeWstringNode>(argOf("NAME"), t); }},
        {"word", [&](const std::u16string& t) { return std::make_unique<WordsBeginWstringNode>(argOf("NAME"), t); }},
        {"word safe", [&](const std::u16string& t) { return std::make_unique<WordsBeginWstringNodeSafe>(argOf("NAME"), t); }},
        {"narrow collated like", [&](const std::u16string& t) { return std::make_unique<BeginLikeStringNode>(argOf("CODE"), zarn::toNarrow(t)); }},
        {"word and K", [&](const std::u16string& t) {
             return std::make_unique<andNode>(std::make_unique<WordsBeginWstringNode>(argOf("NAME"), t),
                                              makeCompare(cmpGreather, _int, attr("K"), std::make_unique<constNode>(atom(0, _int))));
         }},
        {"collated middle like", [&](const std::u16string& t) { return std::make_unique<MiddleLikeWstringNode>(argOf("NAME"), t); }},
        {"narrow collated middle like", [&](const std::u16string& t) { return std::make_unique<MiddleLikeStringNode>(argOf("CODE"), zarn::toNarrow(t)); }},
        {"collated like or word", [&](const std::u16string& t) {
             return std::make_unique<orNode>(std::make_unique<BeginLikeWstringNode>(argOf("NAME"), t),
                                             std::make_unique<WordsBeginWstringNode>(argOf("NAME"), t));
         }},
    };
    // Patterns in different case, with and without accents, with an accented letter written as two
    // plain ones, empty, found in no name, and of two words.
    std::vector<std::u16string> patterns = {u"al", u"ALP", u"bae", u"Bäc", u"baecker", u"cafe", u"Z", u"zoo", u"oelm",
                                            u"Ölmühle", u"c1", u"", u"x", u"q", u"elm d"};
    // (p, q) pairs: values taken from rows, and values absent from the relation such as 1000 for K
    // and 99 for S; for ID, -1, then 599 (the last id) and 600 (one past it).
    std::vector<std::pair<int64_t, int64_t>> numbers = {{rows[7].k, rows[7].s}, {rows[8].k, 99}, {-10, 0}, {1000, 3}};
    for (int i = 0; i < 4; ++i)
        numbers.push_back({rows[17 * i].l, rows[17 * i].s});
    // Adds 2^32 to rows[3].l, which keeps its low 32 bits.
    numbers.push_back({0x100000000ll + rows[3].l, 1});
    numbers.push_back({-1, 2});
    numbers.push_back({599, 1});
    numbers.push_back({600, 1});
    std::vector<std::u16string> texts = {rows[5].name, rows[9].name, u"Al", u"Alpha", u"alp", u"lp", u"2", u"ker", u"B", u"Bä", u"",
                                         u"Zed", u"Ö", u"none"};

    // Runs SELECT ID with ORDER BY ID, so SQLite's answer comes in ascending order like ours,
    // whose order is asserted below.
    auto sqliteIds = [&](const std::string& sql, std::function<void(sqlite3_stmt*)> bind) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(lite, ("SELECT ID FROM places WHERE " + sql + " ORDER BY ID").c_str(), -1, &st,
                                     nullptr),
                  SQLITE_OK)
            << sql;
        bind(st);
        std::vector<uint32_t> ids;
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(uint32_t(sqlite3_column_int64(st, 0)));
        sqlite3_finalize(st);
        return ids;
    };

    // Our indexes as (name, attributes, parameters), and SQLite statements creating their
    // counterparts under the same names, so that DROP INDEX can use those names.
    struct indexSet {
        const char* label;
        std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> ours;
        std::vector<const char*> sqlite;
    };
    // "none" comes first, so its results become the reference. hash_coef=0.3 asks for fewer slots
    // than records.
    const std::vector<indexSet> sets = {
        {"none", {}, {}},
        {"thn K", {{"iK", {"K"}, {}}}, {"CREATE INDEX iK ON places(K)"}},
        {"thn K,S + thn L", {{"iKS", {"K", "S"}, {"hash_coef=0.3"}}, {"iL", {"L"}, {}}},
         {"CREATE INDEX iKS ON places(K, S)", "CREATE INDEX iL ON places(L)"}},
        {"thn K + thn S", {{"iK", {"K"}, {}}, {"iS", {"S"}, {"size=big"}}},
         {"CREATE INDEX iK ON places(K)", "CREATE INDEX iS ON places(S)"}},
        {"thf chain", {{"iN", {"NAME"}, {"sorted=no", "split=3"}}, {"iC", {"CODE"}, {"sorted=no"}}},
         {"CREATE INDEX iN ON places(NAME)", "CREATE INDEX iC ON places(CODE)"}},
        {"thf ranges", {{"iN", {"NAME"}, {"sorted=yes", "split=8"}}, {"iC", {"CODE"}, {"sorted=yes"}}},
         {"CREATE INDEX iN ON places(NAME)", "CREATE INDEX iC ON places(CODE)"}},
        {"thf words", {{"iN", {"NAME"}, {"", "", "op=words"}}}, {"CREATE INDEX iN ON places(NAME)"}},
        {"thf index ranges", {{"iN", {"NAME"}, {"sorted=index", "split=5"}}, {"iC", {"CODE"}, {"sorted=index"}}},
         {"CREATE INDEX iN ON places(NAME)", "CREATE INDEX iC ON places(CODE)"}},
        {"thf middle", {{"iN", {"NAME"}, {"", "split=4", "op=middle"}}, {"iC", {"CODE"}, {"", "", "op=middle"}}},
         {"CREATE INDEX iN ON places(NAME)", "CREATE INDEX iC ON places(CODE)"}},
    };
    // Keyed by the select's text and its values; the first set, which has no indexes, fills it.
    std::map<std::string, std::vector<uint32_t>> withoutIndexes;
    for (const indexSet& set : sets) {
        for (const auto& [name, attrs, params] : set.ours)
            rel->createIndex(name, attrs, params);
        for (const char* sql : set.sqlite)
            sqlite3_exec(lite, sql, nullptr, nullptr, nullptr);
        for (const selectCase& c : cases) {
            for (auto [p, q] : numbers) {
                // The first value is _uint only for the two-parameter select that starts with ID,
                // _longlong for L and _int otherwise; the second is _short when S is compared.
                std::vector<atom> values = {atom(p, c.names.size() == 2 && std::string(c.sql).rfind("ID", 0) == 0 ? _uint : _int)};
                if (std::string(c.sql).find("L = ") != std::string::npos)
                    values[0] = atom(p, _longlong);
                if (c.names.size() == 2)
                    values.push_back(atom(q, std::string(c.sql).find("S = ") != std::string::npos ? _short : _int));
                std::vector<uint32_t> ours = select(c.tree(), c.names, values);
                ASSERT_TRUE(std::is_sorted(ours.begin(), ours.end())) << c.sql;
                std::vector<uint32_t> theirs = sqliteIds(c.sql, [&](sqlite3_stmt* st) {
                    sqlite3_bind_int64(st, 1, p);
                    sqlite3_bind_int64(st, 2, q);
                });
                // For example "K = ?1" with p = -10 and q = 0 gives "K = ?1-10/0".
                const std::string key = std::string(c.sql) + std::to_string(p) + "/" + std::to_string(q);
                if (!withoutIndexes.count(key))
                    withoutIndexes[key] = ours;
                EXPECT_EQ(ours, withoutIndexes[key]) << set.label << ": " << key;
                EXPECT_EQ(ours, theirs) << set.label << ": " << key;
            }
        }
        for (const selectCase& c : textCases) {
            for (const std::u16string& t : texts) {
                const bool narrow = std::string(c.sql).find("CODE") != std::string::npos;
                // CODE takes narrow values: an empty text becomes "C1", a text starting with "A"
                // becomes "C12", and other texts are narrowed as they are, so most match no code.
                std::vector<atom> values = {narrow ? atom(zarn::toNarrow(t.empty() ? u"C1" : t.substr(0, 1) == u"A" ? u"C12" : t)) : atom(t)};
                if (c.names.size() == 2)
                    values.push_back(atom(rows[5].k, _int));
                std::vector<uint32_t> ours = select(c.tree(), c.names, values);
                std::vector<uint32_t> theirs = sqliteIds(c.sql, [&](sqlite3_stmt* st) {
                    if (narrow)
                        sqlite3_bind_text(st, 1, values[0].text.data(), int(values[0].text.size()), SQLITE_TRANSIENT);
                    else
                        sqlite3_bind_text16(st, 1, t.data(), int(2 * t.size()), SQLITE_TRANSIENT);
                    // Also bound when the select has no ?2; SQLite then returns SQLITE_RANGE,
                    // which is ignored here.
                    sqlite3_bind_int64(st, 2, rows[5].k);
                });
                const std::string key = std::string(c.sql) + zarn::toNarrow(t);
                if (!withoutIndexes.count(key))
                    withoutIndexes[key] = ours;
                EXPECT_EQ(ours, withoutIndexes[key]) << set.label << ": " << key;
                EXPECT_EQ(ours, theirs) << set.label << ": " << key;
            }
        }
        // Collated selects have no SQLite form, so they are compared only with the results of the
        // first set.
        for (const collatedCase& c : collatedCases) {
            for (const std::u16string& t : patterns) {
                std::vector<uint32_t> ours = select(c.tree(t), {}, {});
                const std::string key = std::string(c.label) + zarn::toNarrow(t);
                if (!withoutIndexes.count(key))
                    withoutIndexes[key] = ours;
                EXPECT_EQ(ours, withoutIndexes[key]) << set.label << ": " << key;
            }
        }
        // Both sides drop their indexes by the same names, so the next set starts without any.
        for (const auto& [name, attrs, params] : set.ours)
            rel->dropIndex(name);
        for (const auto& [name, attrs, params] : set.ours) {
            (void)attrs, (void)params;
            sqlite3_exec(lite, ("DROP INDEX " + name).c_str(), nullptr, nullptr, nullptr);
        }
    }
    // These answers must be non-empty, so that the comparisons above were not only between empty
    // results.
    EXPECT_FALSE(withoutIndexes["wordzoo"].empty());
    EXPECT_FALSE(withoutIndexes["collated likebae"].empty());
    EXPECT_FALSE(withoutIndexes["collated middle likeelm d"].empty());
    EXPECT_FALSE(withoutIndexes["instr(NAME, ?1) > 0lp"].empty());
    // A null parameter matches nothing, with or without an index.
    rel->createIndex("iK", {"K"}, {});
    // An atom with a type but no value set.
    atom none;
    none.setType(_int);
    // Null matches nothing even when the select can use the K index.
    EXPECT_TRUE(select(eq(_int, "K", "p"), {"p"}, {none}).empty());
    sqlite3_close(lite);
}
