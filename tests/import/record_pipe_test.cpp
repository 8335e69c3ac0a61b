// The pipe between a connection and the import cache: every object stored
// once, in order, with its record's values, on one thread or two; a failure
// of the store reaches the caller; memory stays within its batches; the
// second thread takes no interrupt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "import/RecordPipe.h"
#include "support/ThreadSignals.h"
#include "zarn/exception.h"

namespace {

using import::RecordPipe;
using magma::MpvObject;
using magma::MpvView;
using magma::TmPoint;
using testing_support::interruptsHeld;

// What a store saw of one object, with every part of it compared by value
// (pool positions are the pipe's own business).
struct Stored {
    // Kind, style, sheet and category of the object's base, copied out so the comparison after
    // finish() no longer needs the view the store was given.
    uint16_t kind = 0, style = 0, sheet = 0, category = 0;
    TmPoint<int32_t> point;
    int32_t vertices = 0;
    std::vector<TmPoint<int32_t>> points;
    std::u16string text, second;
    // These are empty both when the view's pointer is null and when its size is zero, so those two
    // cases compare equal.
    std::vector<uint8_t> house, picture;
    std::vector<std::u16string> values;

    // Copies one view and the values passed with it. Each pointer-and-count array is copied only
    // when its pointer is non-null.
    static Stored of(const MpvView<int32_t>& o, const std::vector<std::u16string>& values)
    {
        Stored s;
        s.kind = o.base.kind;
        s.style = o.base.style;
        s.sheet = o.base.sheet;
        s.category = o.base.category;
        s.point = o.base.point();
        s.vertices = o.base.vertexCount();
        if (o.points)
            s.points.assign(o.points, o.points + o.pointCount);
        s.text = o.text;
        s.second = o.second;
        if (o.house)
            s.house.assign(o.house, o.house + o.houseSize);
        if (o.picture)
            s.picture.assign(o.picture, o.picture + o.pictureSize);
        s.values = values;
        return s;
    }
    // The sizes of points are compared before std::equal, because its three-iterator form reads as
    // many elements from o.points as this one has.
    bool operator==(const Stored& o) const
    {
        return kind == o.kind && style == o.style && sheet == o.sheet && category == o.category &&
               point.x == o.point.x && point.y == o.point.y && vertices == o.vertices &&
               points.size() == o.points.size() &&
               std::equal(points.begin(), points.end(), o.points.begin(),
                          [](auto a, auto b) { return a.x == b.x && a.y == b.y; }) &&
               text == o.text && second == o.second && house == o.house && picture == o.picture &&
               values == o.values;
    }
};

// Source record n: 0 to 3 objects of several kinds, values of varying
// length (every 700th record carries a value of 600,000 characters, so
// batches also fill up by size).
struct Source {
    RecordPipe::Record record;
    std::vector<std::u16string> values;

    // Builds record n deterministically, so expected() and putAll() produce identical data from
    // separate Sources. For n = 6 it gives a link object (k = 0, (6+0)%4 = 2), a mark with six
    // bytes of 6 (k = 1), and one value "AA" of length 42%40 = 2.
    void make(int n)
    {
        record.clear();
        int32_t x = n * 10, y = -n;
        // There are n % 4 objects, so every record whose n is divisible by 4 is empty, and the
        // pipe also sees records with nothing to store.
        for (int k = 0; k < n % 4; ++k) {
            MpvObject<int32_t> o;
            switch ((n + k) % 4) {
            case 0:
                // The label carries n % 9 copies of a non-ASCII character, so texts vary in length
                // and leave the ASCII range.
                o = MpvObject<int32_t>::icon({x, y}, u"label " + std::u16string(size_t(n % 9), u'\u00E9'));
                break;
            case 1:
                o = MpvObject<int32_t>::shape(magma::KindLine, {{x, y}, {x + 1, y + k}, {x + 2, y}});
                break;
            case 2:
                o = MpvObject<int32_t>::linkObject({{x, y}, {x, y + 5}}, u"first", u"second " + std::u16string(1, char16_t(u'a' + k)));
                break;
            default:
                o = MpvObject<int32_t>::markObject({x, y}, 2, std::vector<uint8_t>(size_t(n % 50), uint8_t(n)));
                break;
            }
            // Set after the switch, because assigning the factory's result replaces the whole
            // object.
            o.base.style = uint8_t(n % 7);
            o.base.sheet = 3;
            o.base.category = 255;
            record.add(o.view());
        }
        // There are n % 5 values; value i is (7n + i) % 40 copies of the letter 'A' + i, which can
        // be an empty string.
        values.assign(size_t(n % 5), u"");
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = std::u16string(size_t((n * 7 + int(i)) % 40), char16_t(u'A' + i));
        // Records 699, 1399 and so on get the extra long value, so 5000 records hold seven of
        // them.
        if (n % 700 == 699)
            values.push_back(std::u16string(600000, u'z'));
    }
};

// Lists the objects a correct pipe must hand to its store: every object of records 0 to records -
// 1, in order, each paired with all values of its own record.
std::vector<Stored> expected(int records)
{
    std::vector<Stored> all;
    Source source;
    for (int n = 0; n < records; ++n) {
        source.make(n);
        for (int32_t i = 0; i < source.record.count(); ++i)
            all.push_back(Stored::of(source.record.view(i), source.values));
    }
    return all;
}

// Values go in through nextValues() before put(), the order in which they travel with that put's
// record. The Source is reused across records.
void putAll(RecordPipe& pipe, int records)
{
    Source source;
    for (int n = 0; n < records; ++n) {
        source.make(n);
        pipe.nextValues() = source.values;
        pipe.put(source.record);
    }
}

}  // namespace

// The counts cover no records, one, a few, exactly one batch, four batches and three more, and
// enough records for the size-filling long values to appear.
TEST(RecordPipe, EveryObjectIsStoredOnceInOrderWithItsValuesWhateverTheThreads)
{
    for (unsigned threads : {1u, 2u}) {
        for (int records : {0, 1, 5, int(RecordPipe::batchRows), 4 * int(RecordPipe::batchRows) + 3, 5000}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << records << " records");
            std::vector<Stored> stored;
            std::vector<std::thread::id> storers;
            // The store records each object and the thread it ran on; both vectors are read only
            // after finish() returns.
            RecordPipe pipe(
                [&](const MpvView<int32_t>& o, const std::vector<std::u16string>& values) {
                    stored.push_back(Stored::of(o, values));
                    storers.push_back(std::this_thread::get_id());
                },
                threads);
            // threaded() must report a second thread exactly when more than one thread was asked
            // for.
            EXPECT_EQ(pipe.threaded(), threads > 1);
            putAll(pipe, records);
            pipe.finish();
            std::vector<Stored> wanted = expected(records);
            ASSERT_EQ(stored.size(), wanted.size());
            for (size_t i = 0; i < wanted.size(); ++i)
                ASSERT_TRUE(stored[i] == wanted[i]) << "object " << i;
            // With one thread every store runs on the caller's thread; with two, none does.
            for (std::thread::id id : storers)
                ASSERT_EQ(id == std::this_thread::get_id(), threads == 1);
        }
    }
}

// Here the pipe takes rows, and a maker callback turns each row into its record. The maker
// rebuilds the record from row.number alone, so the stored values can only come from row.values.
TEST(RecordPipe, RowsAreMadeIntoRecordsWhereTheyAreStoredInTheOrderPut)
{
    for (unsigned threads : {1u, 2u}) {
        for (int records : {0, 1, int(RecordPipe::batchRows) + 1, 5000}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << records << " records");
            std::vector<Stored> stored;
            std::vector<std::thread::id> makers;
            std::vector<int64_t> made;
            Source source;
            RecordPipe pipe(
                [&](const MpvView<int32_t>& o, const std::vector<std::u16string>& values) {
                    stored.push_back(Stored::of(o, values));
                },
                [&](const RecordPipe::Row& row, RecordPipe::Record& record) {
                    made.push_back(row.number);
                    makers.push_back(std::this_thread::get_id());
                    // source is touched only by the maker, which may run on the pipe's thread; the
                    // caller's loop uses its own Source named reading.
                    source.make(int(row.number));
                    record.clear();
                    for (int32_t i = 0; i < source.record.count(); ++i)
                        record.add(source.record.view(i));
                },
                threads);
            Source reading;
            for (int n = 0; n < records; ++n) {
                reading.make(n);
                // nextRow() hands out a row to fill in place, and putRow() then passes it on.
                RecordPipe::Row& row = pipe.nextRow();
                row.values = reading.values;
                row.number = n;
                pipe.putRow();
            }
            pipe.finish();
            std::vector<Stored> wanted = expected(records);
            ASSERT_EQ(stored.size(), wanted.size());
            for (size_t i = 0; i < wanted.size(); ++i)
                ASSERT_TRUE(stored[i] == wanted[i]) << "object " << i;
            ASSERT_EQ(made.size(), size_t(records));
            for (int n = 0; n < records; ++n)
                ASSERT_EQ(made[size_t(n)], n);
            for (std::thread::id id : makers)
                ASSERT_EQ(id == std::this_thread::get_id(), threads == 1);
        }
    }
}

TEST(RecordPipe, AFailedStoreReachesTheCallerAndWhatWasStoredIsAPrefix)
{
    // Computed once; each case must have stored exactly the first failAt of these objects.
    const std::vector<Stored> wanted = expected(6000);
    for (unsigned threads : {1u, 2u}) {
        for (size_t failAt : {size_t(0), size_t(700), wanted.size() - 1}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, failing at " << failAt);
            std::vector<Stored> stored;
            std::string caught;
            {
                // The pipe is destroyed at the end of this block, before the checks, so the checks
                // also hold for whatever its destructor does after a failed store.
                RecordPipe pipe(
                    [&](const MpvView<int32_t>& o, const std::vector<std::u16string>& values) {
                        // Throws before the push, and keeps throwing on any later call because the
                        // size stays at failAt, so stored can never grow past failAt.
                        if (stored.size() == failAt)
                            throw zarn::exception("can't write to the import cache files in 'x'");
                        stored.push_back(Stored::of(o, values));
                    },
                    threads);
                // The failure may surface in a later put() or only in finish(); either way it is
                // caught here.
                try {
                    putAll(pipe, 6000);
                    pipe.finish();
                } catch (const zarn::exception& ex) {
                    caught = ex.what();
                }
            }
            EXPECT_NE(caught.find("can't write to the import cache files in 'x'"), std::string::npos);
            ASSERT_EQ(stored.size(), failAt);
            for (size_t i = 0; i < stored.size(); ++i)
                ASSERT_TRUE(stored[i] == wanted[i]) << "object " << i;
        }
    }
}

TEST(RecordPipe, TheCallerWaitsWhileEveryBatchIsFullAndCanGiveUpAnyTime)
{
    // A store that waits until released: the caller may run ahead by the
    // batches the pipe has, no more. Released, the pipe stores everything
    // when the caller finishes; when the caller gave up with full batches
    // waiting, the destructor drops them and joins, storing no more than
    // was put.
    struct Case {
        const char* what;
        size_t records;
        bool finished;
    };
    // The second case stops after two batches and five records, and its thread ends without
    // finish(), so the pipe's destructor meets the waiting batches.
    const Case cases[] = {
        {"finished", 100000, true},
        {"given up", 2 * RecordPipe::batchRows + 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Atomics, because the store's thread, the caller's thread and this one all touch these
        // counters.
        std::atomic<bool> released{false};
        std::atomic<size_t> storedCount{0};
        std::atomic<size_t> putCount{0};
        {
            RecordPipe pipe(
                [&](const MpvView<int32_t>&, const std::vector<std::u16string>&) {
                    // Polls every millisecond, so the pipe's thread stays on its first object and
                    // no batch is emptied until released.
                    while (!released)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++storedCount;
                },
                2);
            // The caller runs on its own thread because put() is expected to block once every
            // batch is full, while this thread watches putCount.
            std::thread caller([&] {
                RecordPipe::Record record;
                record.add(MpvObject<int32_t>::icon({1, 2}, u"x").view());
                for (size_t n = 0; n < c.records; ++n) {
                    pipe.nextValues() = {u"a", u"b"};
                    pipe.put(record);
                    ++putCount;
                }
                if (c.finished)
                    pipe.finish();
            });
            // Until the caller has filled more than one batch, then a while more.
            for (int wait = 0; wait < 10000 && putCount < 2 * RecordPipe::batchRows; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A further 100 ms gives a caller that is not held back time to run past the bound
            // checked next.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_GE(putCount, 2 * RecordPipe::batchRows);
            EXPECT_LE(putCount, RecordPipe::batchCount * RecordPipe::batchRows);
            released = true;
            caller.join();
            EXPECT_EQ(putCount, c.records);
            if (c.finished) {
                EXPECT_EQ(storedCount, c.records);
            }
        }
        // Checked after the destructor has run; only an upper bound holds, since in the given-up
        // case not every put record is stored.
        EXPECT_LE(storedCount, c.records);
    }
}

// interruptsHeld() is asked on the caller's thread before and after the pipe's work, and inside
// every store call.
TEST(RecordPipe, InterruptsStayWithTheCallersThread)
{
    ASSERT_FALSE(interruptsHeld());
    std::atomic<int> held{0}, stores{0};
    RecordPipe pipe(
        [&](const MpvView<int32_t>&, const std::vector<std::u16string>&) {
            ++stores;
            held += interruptsHeld() ? 1 : 0;
        },
        2);
    EXPECT_FALSE(interruptsHeld());
    putAll(pipe, 3000);
    pipe.finish();
    EXPECT_GT(stores, 0);
    // Every store call must see interruptsHeld() true, while the caller's thread sees false before
    // and after.
    EXPECT_EQ(held, stores);
    EXPECT_FALSE(interruptsHeld());
}
