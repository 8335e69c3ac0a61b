// Link tables: writing in two passes, layout details, lookups, limits and
// call-order errors, and a randomised round trip with many keys per slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "filedriver/TempFolder.h"
#include "tie_driver/TthFile.h"
#include "tie_driver/TthFileCreate.h"
#include "zarn/text.h"
#include "support/TestBytes.h"

using namespace tie_engine;
using testing::HasSubstr;

using testing_support::errorOf;
using testing_support::fileBytes;

namespace {

// Widens the narrow name with zarn::toWide and appends it to the temp folder, so tests that reuse
// a name in a loop (limit2.tth, runs.tth, random.tth) write to the same path each round.
std::u16string tempPath(const std::string& name) { return filedriver::tempFolder() + zarn::toWide(name); }

// Reads the whole file and loads the header from its first bytes. The size and load checks are
// EXPECTs, so a failure is recorded and the header is still returned for the caller's field
// comparisons.
TthHeader headerOf(const std::u16string& path) {
    std::vector<uint8_t> bytes = fileBytes(path);
    TthHeader h;
    EXPECT_GE(bytes.size(), tthHeaderSize);
    EXPECT_TRUE(h.load(bytes.data()));
    return h;
}

// The signature modulus and worst-case count for distinct keys, by brute
// force over the collision lists (the keys of one slot in the order first seen).
std::pair<int, size_t> expectedModulus(const std::vector<uint64_t>& keys, uint32_t slotCount) {
    // Keyed by slot k % slotCount. Each list keeps its keys in the order they were seen.
    std::map<uint64_t, std::vector<uint64_t>> lists;
    for (uint64_t k : keys)
        lists[k % slotCount].push_back(k);
    // Signatures matter only where a slot holds two or more keys.
    bool collisions = false;
    for (const auto& [slot, list] : lists)
        collisions = collisions || list.size() > 1;
    // With no shared slot the writer is expected to use modulus 1 and no worst cases, as the
    // one-row test also shows.
    if (!collisions)
        return {1, 0};
    int bestM = 0;
    // SIZE_MAX lets the first modulus tried win, and the strict comparison below keeps the
    // smallest modulus among equally good ones. In the two-key test the list {2, 0} has no clash
    // at m = 3, so 3 is chosen at once.
    size_t bestClashes = SIZE_MAX;
    for (int m = 3; m <= 126; ++m) {
        size_t clashes = 0;
        for (const auto& [slot, list] : lists) {
            // Cleared for each slot: a clash is two keys of one collision list with the same k %
            // m, and keys in different slots never clash. The 128 flags cover every remainder up
            // to 125. For the list {0, 3, 6} and m = 3 all remainders are 0, which gives 2
            // clashes.
            std::array<bool, 128> seen{};
            for (uint64_t k : list) {
                clashes += seen[k % m] ? 1 : 0;
                seen[k % m] = true;
            }
        }
        if (clashes < bestClashes) {
            bestClashes = clashes;
            bestM = m;
        }
    }
    return {bestM, bestClashes};
}

// One uint key column and one uint data column.
std::vector<TthColumn> keyValueColumns() { return {{"K", tth_uint, true}, {"V", tth_uint, false}}; }

}  // namespace

TEST(TthFileCreate, SlotCountIsTheSmallestPrimeNotBelowTheRowCount) {
    // Zero and one go up to 2, the smallest prime. Primes map to themselves, up to 4294967291, the
    // largest prime below 2^32. Other counts go up to the next prime, as 8 goes to 11 and 100 to
    // 101.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {8, 11}, {100, 101},
                                                   {1000000, 1000003}, {4294967291u, 4294967291u}};
    for (auto [n, p] : cases)
        EXPECT_EQ(TthFileCreate::closestGreatherPrime(n), p) << n;
    // Past 4294967291 no prime fits in uint32_t, so the call throws. errorOf returns the thrown
    // text, which is checked here by substring.
    EXPECT_THAT(errorOf([] { TthFileCreate::closestGreatherPrime(4294967292u); }),
                HasSubstr("TthFileCreate::closestGreatherPrime too big file!"));
}

TEST(TthFileCreate, FileWithoutRowsHoldsHeadersOnlyAndAnswersNothing) {
    std::u16string path = tempPath("empty.tth");
    // A row count of 0 still gives slotCount 2, from closestGreatherPrime(0).
    TthFileCreate writer(path, linkM2dColumns(), 0);
    writer.complete();
    // 48 header bytes plus a 65 × 4 = 260-byte block make 308 bytes. The one-row test puts
    // slotOffset at this same 308, so a file without rows stops before any slot bytes.
    EXPECT_EQ(fileBytes(path).size(), 48u + 65u * 4u);
    TthHeader h = headerOf(path);
    EXPECT_EQ(h.slotCount, 2u);
    // A zero modulus and zero chain and worst offsets stand for areas the file does not hold.
    EXPECT_EQ(h.modulus, 0);
    EXPECT_EQ(h.chainOffset, 0u);
    EXPECT_EQ(h.worstOffset, 0u);
    // linkM2dColumns gives three key columns and one tth_3uchar data column. Slot and chain item
    // are each 4 bytes: one leading byte plus 3 data bytes.
    EXPECT_EQ(h.keyCount, 3);
    EXPECT_EQ(h.dataCount, 1);
    EXPECT_EQ(h.slotSize, 4u);
    EXPECT_EQ(h.chainItemSize, 4u);
    TthFile reader(path);
    // A lookup in a file without slots returns no rows rather than failing.
    EXPECT_TRUE(reader.find({1, 2, 3}).empty());
    ASSERT_EQ(reader.parser().keyColumns().size(), 3u);
    EXPECT_EQ(reader.parser().keyColumns()[1].name, "PLOT");
    EXPECT_EQ(reader.parser().dataColumns()[0].type, tth_3uchar);
}

TEST(TthFileCreate, OneRowIsASingleRowSlot) {
    std::u16string path = tempPath("one.tth");
    // One row gives closestGreatherPrime(1) = 2 slots.
    TthFileCreate writer(path, linkD2mColumns(), 1);
    writer.key({7, 2}, {300, 65535});
    writer.write({7, 2}, {300, 65535});
    writer.complete();
    TthHeader h = headerOf(path);
    EXPECT_EQ(h.modulus, 1);
    EXPECT_EQ(h.worstCount, 0u);
    EXPECT_EQ(h.longestChain, 0u);
    // Slots begin right after the 308 bytes of header and column blocks.
    EXPECT_EQ(h.slotOffset, 48u + 65u * 4u);
    EXPECT_EQ(h.slotSize, 5u);  // D = 4
    // Two slots of 5 bytes, so the chain area starts 10 bytes further on.
    EXPECT_EQ(h.chainOffset, h.slotOffset + 5u * 2u);
    EXPECT_EQ(h.worstOffset, h.chainOffset + 5u);  // one reserved item
    std::vector<uint8_t> bytes = fileBytes(path);
    // With no worst cases the file ends exactly at worstOffset.
    ASSERT_EQ(bytes.size(), h.worstOffset);
    // K = 7 | 2 << 24, slot K mod 2 = 1, signature K mod 1 = 0.
    const uint8_t* empty = &bytes[h.slotOffset];
    const uint8_t* single = &bytes[h.slotOffset + 5];
    // An empty slot is four 0xFF bytes and a zero. The row's slot starts with its signature 0,
    // then 300 as 0x2C 0x01 and 65535 as 0xFF 0xFF, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(empty, empty + 5), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(std::vector<uint8_t>(single, single + 5), (std::vector<uint8_t>{0, 0x2C, 0x01, 0xFF, 0xFF}));
    // The reserved item carries 0x80, the same byte the two-key test finds on the first item of a
    // chain.
    EXPECT_EQ(bytes[h.chainOffset], 0x80);
    TthFile reader(path);
    EXPECT_EQ(reader.find({7, 2}), (std::vector<TthRow>{{300, 65535}}));
}

TEST(TthFileCreate, TwoKeysOfOneSlotFormASortedChainUnderModulusThree) {
    std::u16string path = tempPath("two.tth");
    TthFileCreate writer(path, keyValueColumns(), 1);  // 2 slots
    // Keys 2 and 0 share slot 0; signatures mod 3 are 2 and 0.
    writer.key({2}, {20});
    writer.key({0}, {10});
    // The chain below comes out sorted by signature, 0 before 2, although key 2 was given first.
    writer.write({2}, {20});
    writer.write({0}, {10});
    writer.complete();
    TthHeader h = headerOf(path);
    EXPECT_EQ(h.modulus, 3);
    EXPECT_EQ(h.worstCount, 0u);
    EXPECT_EQ(h.longestChain, 2u);
    std::vector<uint8_t> bytes = fileBytes(path);
    const uint8_t* slot0 = &bytes[h.slotOffset];
    // A slot holding a chain starts with 0x80 followed by zero bytes, where a single-row slot
    // starts with its signature.
    EXPECT_EQ(std::vector<uint8_t>(slot0, slot0 + 4), (std::vector<uint8_t>{0x80, 0, 0, 0}));
    // Chain items are 5 bytes here, one signature byte and the 4-byte uint value, so the items
    // start at 0, 5 and 10.
    const uint8_t* chain = &bytes[h.chainOffset];
    EXPECT_EQ(chain[0], 0x80);  // first item: signature 0, bit 7
    EXPECT_EQ(chain[1], 10);
    EXPECT_EQ(chain[5], 2);  // second item: signature 2
    EXPECT_EQ(chain[6], 20);
    EXPECT_EQ(chain[10], 0x80);  // the closing reserved item
    TthFile reader(path);
    EXPECT_EQ(reader.find({0}), (std::vector<TthRow>{{10}}));
    EXPECT_EQ(reader.find({2}), (std::vector<TthRow>{{20}}));
}

TEST(TthFileCreate, DuplicateKeysAreAllStoredInOneChain) {
    std::u16string path = tempPath("dup.tth");
    // Three rows give 3 slots, and the three equal keys land in one of them.
    TthFileCreate writer(path, linkM2dColumns(), 3);
    for (uint32_t u : {5u, 6u, 7u})
        writer.key({1, 2, 3}, {u});
    for (uint32_t u : {5u, 6u, 7u})
        writer.write({1, 2, 3}, {u});
    writer.complete();
    TthHeader h = headerOf(path);
    // Equal keys have equal signatures under any modulus, yet the writer keeps modulus 1 and sends
    // none of them to the worst cases; all three stay in one chain.
    EXPECT_EQ(h.modulus, 1);
    EXPECT_EQ(h.longestChain, 3u);
    EXPECT_EQ(h.worstCount, 0u);
    TthFile reader(path);
    // Equal signatures keep the reverse of their writing order.
    EXPECT_EQ(reader.find({1, 2, 3}), (std::vector<TthRow>{{7}, {6}, {5}}));
}

TEST(TthFileCreate, ClashingSignaturesGoToTheWorstCasesUnderTheLeastClashingModulus) {
    std::u16string path = tempPath("worst.tth");
    // 2 slots; 200 even keys all land in slot 0, so every modulus clashes.
    std::vector<uint64_t> keys;
    for (uint32_t i = 0; i < 200; ++i)
        keys.push_back(2 * i * 7919 % 100000 * 2);
    // One row gives 2 slots, and every key is even, so all 200 keys share slot 0.
    TthFileCreate writer(path, keyValueColumns(), 1);
    for (uint64_t k : keys)
        writer.key({uint32_t(k)}, {uint32_t(k + 1)});
    for (uint64_t k : keys)
        writer.write({uint32_t(k)}, {uint32_t(k + 1)});
    writer.complete();

    // The expected modulus and worst-case count, by brute force.
    int bestM = 0;
    size_t bestClashes = SIZE_MAX;
    for (int m = 3; m <= 126; ++m) {
        // With every key in one slot, a single set over all keys counts the same clashes that
        // expectedModulus counts per slot.
        std::set<uint64_t> seen;
        size_t clashes = 0;
        for (uint64_t k : keys)
            clashes += seen.insert(k % m).second ? 0 : 1;
        if (clashes < bestClashes) {
            bestClashes = clashes;
            bestM = m;
        }
    }
    TthHeader h = headerOf(path);
    EXPECT_EQ(h.modulus, bestM);
    EXPECT_EQ(h.worstCount, bestClashes);
    // Each clashing key leaves the chain for the worst cases, so the chain keeps one key per
    // distinct signature: 200 minus the clashes.
    EXPECT_EQ(h.longestChain, keys.size() - bestClashes);
    // The worst cases follow worstOffset at 8 bytes each and end the file.
    EXPECT_EQ(fileBytes(path).size(), h.worstOffset + bestClashes * 8);
    TthFile reader(path);
    // Keys sent to the worst cases must still be found, each with its one row.
    for (uint64_t k : keys)
        EXPECT_EQ(reader.find({uint32_t(k)}), (std::vector<TthRow>{{uint32_t(k + 1)}})) << k;
}

TEST(TthFileCreate, ValuesOverTheirLimitsAreRefused) {
    {
        TthFileCreate writer(tempPath("limit1.tth"), linkM2dColumns(), 1);
        // The third m2d key column refuses 65536 already in key(), while 65535 passes.
        EXPECT_THAT(errorOf([&] { writer.key({1, 2, 65536}, {0}); }),
                    HasSubstr("TthFileCreate::key has value limit exceeded"));
        // key() accepts a data value of 16777216; the data limit is only checked when write()
        // stores the payload.
        writer.key({1, 2, 65535}, {16777216});
        EXPECT_THAT(errorOf([&] { writer.write({1, 2, 65535}, {16777216}); }),
                    HasSubstr("TthFile::payloadWrite tth_3uchar exceeds"));
    }
    // Each type is paired with its first value out of range; one less must be written without
    // error.
    const std::tuple<int32_t, uint32_t, const char*> data[] = {
        {tth_char, 0x80, "tth_char"},     {tth_uchar, 0x100, "tth_uchar"},
        {tth_short, 0x8000, "tth_short"}, {tth_ushort, 0x10000, "tth_ushort"},
        {tth_3uchar, 0x1000000, "tth_3uchar"}};
    for (auto [type, limit, name] : data) {
        TthFileCreate writer(tempPath("limit2.tth"), {{"K", tth_uint, true}, {"V", type, false}}, 1);
        writer.key({1}, {limit});
        writer.key({2}, {limit - 1});
        // The refused write is of the first row keyed, and the next row is still accepted after
        // it.
        EXPECT_THAT(errorOf([&] { writer.write({1}, {limit}); }),
                    HasSubstr(std::string("TthFile::payloadWrite ") + name + " exceeds"));
        // errorOf returns an empty text when nothing is thrown.
        EXPECT_EQ(errorOf([&] { writer.write({2}, {limit - 1}); }), "");
    }
    // Column type 5 is refused already by the constructor.
    EXPECT_THAT(errorOf([] { TthFileCreate(tempPath("t5.tth"), {{"K", 5, true}}, 1); }),
                HasSubstr("TthFileCreate::completeFileHdr type not supported"));
}

TEST(TthFileCreate, CallsOutOfOrderAreRefused) {
    // Three rows give 3 slots, so keys 1 and 4 share slot 1.
    TthFileCreate writer(tempPath("order.tth"), keyValueColumns(), 3);
    // A key needs one value per key column, and keyValueColumns has one.
    EXPECT_THAT(errorOf([&] { writer.key({1, 2}, {0}); }),
                HasSubstr("TthFileCreate::key size of _keyNfo is not same as size of key"));
    writer.key({1}, {10});
    writer.key({4}, {40});  // same slot as 1 (mod 3)
    writer.key({4}, {41});
    // Key 2 was never given to key(), so write() refuses it.
    EXPECT_THAT(errorOf([&] { writer.write({2}, {0}); }),
                HasSubstr("TthFileCreate::write invalid hashing ... unseen key() in write() call"));
    writer.write({1}, {10});
    // Once write() has begun, key() is refused.
    EXPECT_THAT(errorOf([&] { writer.key({5}, {0}); }), HasSubstr("TthFileCreate::key cannot call key() now"));
    writer.write({4}, {40});
    writer.write({4}, {41});
    // key() gave key 4 twice, so a third write for it is refused.
    EXPECT_THAT(errorOf([&] { writer.write({4}, {42}); }),
                HasSubstr("TthFileCreate::write invalid hashing ... write() called more times than key()?"));
    writer.complete();
    // After complete() no further write() is accepted.
    EXPECT_THAT(errorOf([&] { writer.write({1}, {10}); }), HasSubstr("TthFileCreate::write cannot call write() now"));
    // The write pass repeats the key pass in its order, every row of it.
    TthFileCreate other(tempPath("order2.tth"), keyValueColumns(), 3);
    other.key({1}, {10});
    other.key({4}, {40});
    // Key 4 was given, but the key pass had 1 first, so writing 4 first is refused as unseen.
    EXPECT_THAT(errorOf([&] { other.write({4}, {40}); }),
                HasSubstr("TthFileCreate::write invalid hashing ... unseen key() in write() call"));
    other.write({1}, {10});
    // Only one of the two keyed rows was written, so complete() refuses.
    EXPECT_THAT(errorOf([&] { other.complete(); }), HasSubstr("fewer rows written than keys given"));
    // writer has already completed once, so a second complete() is refused.
    EXPECT_THAT(errorOf([&] { writer.complete(); }), HasSubstr("TthFileCreate::complete cannot call complete() now"));
}

TEST(TthFile, DamagedFilesAreRefusedWithTheirPath) {
    std::u16string good = tempPath("good.tth");
    {
        // Four rows give 5 slots, and keys 1, 5 and 9 fall in slots 1, 0 and 4.
        TthFileCreate writer(good, keyValueColumns(), 4);
        for (uint32_t k : {1u, 5u, 9u})
            writer.key({k}, {k});
        for (uint32_t k : {1u, 5u, 9u})
            writer.write({k}, {k});
        writer.complete();
    }
    std::vector<uint8_t> bytes = fileBytes(good);
    // Writes the given bytes to a new file in the temp folder and returns its path.
    auto variant = [](const std::string& name, std::vector<uint8_t> content) {
        std::u16string path = tempPath(name);
        std::ofstream(zarn::toNarrow(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return path;
    };
    std::vector<uint8_t> notTth = bytes;
    // Changing the first byte breaks the format mark, and the message names the file.
    notTth[0] = 'X';
    std::u16string p1 = variant("bad1.tth", notTth);
    EXPECT_THAT(errorOf([&] { TthFile r(p1); }),
                HasSubstr("TthFile::TthFile file '" + zarn::toNarrow(p1) + "' is not in TTH format"));
    // 20 bytes cannot hold the 48-byte header.
    std::u16string p2 = variant("bad2.tth", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    EXPECT_THAT(errorOf([&] { TthFile r(p2); }), HasSubstr("TthFile::TthFile cannot read header block from file"));
    // 150 bytes hold the header but cut off the column block that starts at byte 48.
    std::u16string p3 = variant("bad3.tth", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 150));
    EXPECT_THAT(errorOf([&] { TthFile r(p3); }), HasSubstr("cannot read data columns header block"));
    std::vector<uint8_t> badType = bytes;
    // Byte 48 opens the column block; 5 is the type the limits test also finds unsupported.
    badType[48] = 5;
    std::u16string p4 = variant("bad4.tth", badType);
    EXPECT_THAT(errorOf([&] { TthFile r(p4); }), HasSubstr("TthFile::TthFile type not supported"));
    // Three bytes short of the size the header gives.
    std::u16string p5 = variant("bad5.tth", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    EXPECT_THAT(errorOf([&] { TthFile r(p5); }), HasSubstr("is damaged"));
    // Worst cases announced without a chain area, in a number no file holds.
    std::vector<uint8_t> worst = bytes;
    std::memset(&worst[40], 0, 4);
    worst[35] = 0xBA;
    std::u16string p6 = variant("bad6.tth", worst);
    EXPECT_THAT(errorOf([&] { TthFile r(p6); }), HasSubstr("is damaged"));
}

// The write pass is sorted in runs of a fixed size and merged: the file must
// not depend on how many runs there were.
TEST(TthFileCreate, SameBytesWhateverTheNumberOfRuns) {
    // The fixed seed gives every budget the same 20000 rows.
    std::mt19937 random(77);
    std::vector<std::array<uint32_t, 4>> rows;
    // Keys may repeat, and the row count passed below is a third of the rows, so slots are crowded
    // and worst cases appear, as checked after each round.
    for (uint32_t u = 0; u < 20000; ++u)
        rows.push_back({uint32_t(random() % 7), uint32_t(random() % 300), uint32_t(random() % 600), u});
    // runBudget is a shared static, so its standard value is kept here and put back after the loop
    // for later tests.
    const uint64_t standard = TthFileCreate::runBudget;
    std::vector<uint8_t> first;
    // The first round uses the standard budget and sets the reference bytes; the smaller budgets
    // make more runs and must give an identical file.
    for (uint64_t budget : {standard, uint64_t(30000), uint64_t(1000)}) {
        TthFileCreate::runBudget = budget;
        std::u16string path = tempPath("runs.tth");
        {
            TthFileCreate m2d(path, linkM2dColumns(), uint32_t(rows.size() / 3));
            for (const auto& r : rows)
                m2d.key({r[0], r[1], r[2]}, {r[3]});
            for (const auto& r : rows)
                m2d.write({r[0], r[1], r[2]}, {r[3]});
            m2d.complete();
        }
        std::vector<uint8_t> bytes = fileBytes(path);
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first) << "run budget " << budget;
        TthFile reader(path);
        EXPECT_GT(reader.header().worstCount, 0u);
        // Every 97th row is looked up. A repeated key can return several rows, so only membership
        // is checked.
        for (size_t i = 0; i < rows.size(); i += 97) {
            std::vector<TthRow> found = reader.find({rows[i][0], rows[i][1], rows[i][2]});
            EXPECT_TRUE(std::find(found.begin(), found.end(), TthRow{rows[i][3]}) != found.end()) << i;
        }
    }
    TthFileCreate::runBudget = standard;
}

TEST(TthFile, EveryKeyIsFoundWithAllItsRowsWhenManyKeysShareFewSlots) {
    std::mt19937 random(12345);
    // closestGreatherPrime turns these into 2, 3 and 53 slots, so thousands of keys share few
    // slots.
    for (uint32_t expected : {2u, 3u, 50u}) {
        std::u16string path = tempPath("random.tth");
        std::vector<TthColumn> cols = {{"A", tth_ushort, true}, {"B", tth_uint, true},
                                       {"X", tth_3uchar, false}, {"Y", tth_char, false}};
        std::vector<std::array<uint32_t, 4>> rows;
        std::map<std::pair<uint32_t, uint32_t>, std::multiset<std::pair<uint32_t, uint32_t>>> expectedRows;
        for (int i = 0; i < 3000; ++i) {
            // Up to 40 × 100 distinct keys, each with 1 to 3 rows.
            uint32_t a = random() % 40, b = random() % 100;
            int copies = 1 + int(random() % 3);
            for (int c = 0; c < copies; ++c) {
                // X stays below 2^24 and Y below 0x80, so they fit tth_3uchar and tth_char.
                std::array<uint32_t, 4> row = {a, b, uint32_t(random() % 0x1000000), uint32_t(random() % 0x80)};
                rows.push_back(row);
                expectedRows[{a, b}].insert({row[2], row[3]});
            }
        }
        // Shuffled so the rows of one key are not next to each other in either pass.
        std::shuffle(rows.begin(), rows.end(), random);
        TthFileCreate writer(path, cols, expected);
        for (const auto& r : rows)
            writer.key({r[0], r[1]}, {r[2], r[3]});
        for (const auto& r : rows)
            writer.write({r[0], r[1]}, {r[2], r[3]});
        writer.complete();
        TthFile reader(path);
        // Compared as multisets, so the order in which find() returns rows does not matter; ASSERT
        // stops at the first key that differs.
        for (const auto& [key, want] : expectedRows) {
            std::multiset<std::pair<uint32_t, uint32_t>> got;
            for (const TthRow& row : reader.find({key.first, key.second}))
                got.insert({row[0], row[1]});
            ASSERT_EQ(got, want) << key.first << "," << key.second << " slots " << expected;
        }
    }
}

TEST(TthFile, ImportLinkTablesFindEveryObjectBothWays) {
    std::mt19937 random(7);
    struct object { uint32_t category, plot, meat; };
    std::vector<object> objects;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> used;
    // Triples are drawn until 20000 distinct ones exist, so every m2d key has exactly one row.
    while (objects.size() < 20000) {
        object o{1 + uint32_t(random() % 3), uint32_t(random() % 500), uint32_t(random() % 300)};
        if (used.insert({o.category, o.plot, o.meat}).second)
            objects.push_back(o);
    }
    std::u16string m2dPath = tempPath("tie_2_m2d.tth"), d2mPath = tempPath("tie_2_d2m.tth");
    {
        TthFileIntCreate m2d(m2dPath, linkM2dColumns(), uint32_t(objects.size()));
        TthFileIntCreate d2m(d2mPath, linkD2mColumns(), uint32_t(objects.size()));
        for (uint32_t u = 0; u < objects.size(); ++u) {
            m2d.key({objects[u].category, objects[u].plot, objects[u].meat}, {u});
            d2m.key({u, objects[u].category}, {objects[u].plot, objects[u].meat});
        }
        for (uint32_t u = 0; u < objects.size(); ++u) {
            m2d.write({objects[u].category, objects[u].plot, objects[u].meat}, {u});
            d2m.write({u, objects[u].category}, {objects[u].plot, objects[u].meat});
        }
        m2d.complete();
        d2m.complete();
    }
    TthFileInt m2d(m2dPath), d2m(d2mPath);
    std::vector<uint64_t> m2dKeys, d2mKeys;
    for (uint32_t u = 0; u < objects.size(); ++u) {
        const object& o = objects[u];
        // Packed keys for the expected modulus: m2d puts category at bit 0, plot at bit 8 and meat
        // at bit 24; d2m puts the object number at bit 0 and category at bit 24, matching the
        // one-row test's K = 7 | 2 << 24.
        m2dKeys.push_back(uint64_t(o.category) | uint64_t(o.plot) << 8 | uint64_t(o.meat) << 24);
        d2mKeys.push_back(uint64_t(u) | uint64_t(o.category) << 24);
    }
    // The slot count follows from the row count, as in the writers.
    const uint32_t slotCount = TthFileCreate::closestGreatherPrime(uint32_t(objects.size()));
    auto [m2dModulus, m2dWorst] = expectedModulus(m2dKeys, slotCount);
    auto [d2mModulus, d2mWorst] = expectedModulus(d2mKeys, slotCount);
    EXPECT_EQ(m2d.header().modulus, m2dModulus);
    EXPECT_EQ(m2d.header().worstCount, m2dWorst);
    EXPECT_EQ(d2m.header().modulus, d2mModulus);
    EXPECT_EQ(d2m.header().worstCount, d2mWorst);
    for (uint32_t u = 0; u < objects.size(); ++u) {
        const object& o = objects[u];
        // Each lookup must return exactly one row, in both directions.
        ASSERT_EQ(m2d.find({o.category, o.plot, o.meat}), (std::vector<TthRow>{{u}})) << u;
        ASSERT_EQ(d2m.find({u, o.category}), (std::vector<TthRow>{{o.plot, o.meat}})) << u;
    }
}
