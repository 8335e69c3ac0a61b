// The growth policy of ItemSet: whole 4 KiB pages, doubling until the step
// reaches 32 KiB, then 32 KiB at a time.
#include <gtest/gtest.h>

#include <vector>

#include "magma/model/ItemSet.h"
#include "magma/model/MpvBase.h"
#include "magma/model/TmPoint.h"

using magma::ItemSet;

namespace {

// The capacities met while adding `total` items one by one.
template <typename Set>
std::vector<int32_t> capacitiesWhileAdding(Set& set, int32_t total)
{
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < total; ++i) {
        set.add(typename Set::value_type{});
        if (seen.empty() || seen.back() != set.capacity())
            seen.push_back(set.capacity());
    }
    return seen;
}

struct Wide12 {
    int32_t a, b, c;
};

}  // namespace

TEST(ItemSet, GrowsInPagesByDoublingThenBy32KiB)
{
    ItemSet<int32_t, 0x400> ints;  // 4-byte items, N = 1024
    EXPECT_EQ(capacitiesWhileAdding(ints, 40000),
              (std::vector<int32_t>{1024, 2048, 4096, 8192, 16384, 24576, 32768, 40960}));
    EXPECT_EQ(ints.step(), 8192);

    ItemSet<uint8_t, 0x1000> bytes;  // N = 4096
    EXPECT_EQ(capacitiesWhileAdding(bytes, 70000),
              (std::vector<int32_t>{4096, 8192, 16384, 32768, 65536, 98304}));

    ItemSet<Wide12, 0x8000> wide;  // 12-byte items: 393216 bytes = 96 pages
    wide.add(Wide12{});
    EXPECT_EQ(wide.capacity(), 32768);
    EXPECT_EQ(wide.step(), 32768 / 12);

    // An item size that does not divide a page: the block is rounded up to
    // whole pages and divided back into items.
    ItemSet<magma::MpvBase<int32_t>, 0x80> records;
    records.add(magma::MpvBase<int32_t>{});
    int32_t size = static_cast<int32_t>(sizeof(magma::MpvBase<int32_t>));
    int32_t pages = (128 * size + 4095) / 4096;
    EXPECT_EQ(records.capacity(), pages * 4096 / size);
}

TEST(ItemSet, AppendReservesOnceForManyItems)
{
    ItemSet<int32_t, 0x400> ints;
    std::vector<int32_t> source(5000, 7);
    EXPECT_EQ(ints.append(source.data(), 5000), 0);
    EXPECT_EQ(ints.count(), 5000);
    EXPECT_EQ(ints.capacity(), 8192);  // 1024 -> 2048 -> 4096 -> 8192
    EXPECT_EQ(ints.append(source.data(), 3), 5000);
    EXPECT_EQ(ints[5002], 7);
}

TEST(ItemSet, ByteSizeShrinkAndClear)
{
    ItemSet<int32_t, 0x400> ints;
    const int32_t fixed = static_cast<int32_t>(sizeof(ints));
    EXPECT_EQ(ints.byteSize(), fixed);
    for (int32_t i = 0; i < 3000; ++i)
        ints.add(i);
    EXPECT_EQ(ints.capacity(), 4096);
    EXPECT_EQ(ints.byteSize(), 4096 * 4 + fixed);

    ints.truncate(1500);
    ints.shrink();
    EXPECT_EQ(ints.capacity(), 2048);  // 1500 items in whole pages
    EXPECT_EQ(ints[1499], 1499);

    ints.clear(false);
    EXPECT_EQ(ints.count(), 0);
    EXPECT_EQ(ints.capacity(), 2048);  // kept
    ints.clear(true);
    EXPECT_EQ(ints.capacity(), 0);
    EXPECT_EQ(ints.step(), 0x400);
    EXPECT_EQ(ints.byteSize(), fixed);

    for (int32_t i = 0; i < 10; ++i)
        ints.add(i);
    ints.clear(false);
    ints.shrink();  // count 0: the block goes, the step is reset
    EXPECT_EQ(ints.capacity(), 0);
    EXPECT_EQ(ints.step(), 0x400);
}

TEST(ItemSet, CopiesAreIndependent)
{
    magma::PointArray<int32_t> a;
    a.add(1, 2);
    a.add(3, 4);
    magma::PointArray<int32_t> b = a;
    b[0].x = 99;
    EXPECT_EQ(a[0].x, 1);
    EXPECT_EQ(b.count(), 2);
    EXPECT_EQ(b.capacity(), a.capacity());
    a = b;
    EXPECT_EQ(a[0].x, 99);
}
