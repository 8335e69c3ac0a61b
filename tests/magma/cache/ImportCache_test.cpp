// The import cache over its working files: adding, splitting into plots,
// cutting, ordering and numbering, reading back and renumbering.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/posix/OsFiles.h"
#include "import/ProgressCallback.h"
#include "magma/cache/ImportCache.h"
#include "magma/model/MpvText.h"
#include "support/TestFiles.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/text.h"

using namespace magma;
using Object = MpvObject<int32_t>;
using Point = TmPoint<int32_t>;

namespace {

class RecordingProgress : public import::ProgressCallback {
public:
    bool refresh() override { return true; }
    void resetSteps() override {}
    void messageV(import::MessageKind kind, bool, const char* format, va_list args) override
    {
        if (kind == import::MessageKind::Step)
            steps.push_back(zarn::formatV(format, args));
    }
    std::vector<std::string> steps;
};

std::u16string number(int i)
{
    return zarn::toWide(std::to_string(i));
}

struct Record {
    Object object;
    std::vector<std::u16string> values;
};

// Every record in cache order.
std::vector<Record> readAll(ImportCache& cache)
{
    std::vector<Record> all;
    while (cache.next()) {
        Record r;
        EXPECT_TRUE(cache.current(r.object));
        EXPECT_TRUE(cache.attributes(r.values));
        all.push_back(std::move(r));
    }
    return all;
}

// Records come grouped by ascending plot, each plot numbered 0, 1, 2, ...
// and lying inside its plot's box; the plot table agrees.
void expectOrderedAndNumbered(ImportCache& cache, const std::vector<Record>& all)
{
    ASSERT_EQ(int32_t(all.size()), cache.recordCount());
    for (size_t i = 0; i < all.size(); ++i) {
        const MpvBase<int32_t>& b = all[i].object.base;
        EXPECT_EQ(b.sheet, 3);
        EXPECT_EQ(b.category, 255);
        EXPECT_EQ(b.flags, 0x08);
        EXPECT_GE(b.plot, cache.firstLeaf());
        if (i == 0 || all[i - 1].object.base.plot != b.plot) {
            EXPECT_EQ(b.meat, 0) << "record " << i;
            if (i > 0) {
                EXPECT_LT(all[i - 1].object.base.plot, b.plot);
            }
            ASSERT_EQ(cache.plotTable().count(b.plot), 1u);
            EXPECT_EQ(cache.plotTable().at(b.plot), int32_t(i));
        } else {
            EXPECT_EQ(b.meat, all[i - 1].object.base.meat + 1) << "record " << i;
        }
        EXPECT_TRUE(cache.nodeBox(b.plot).contains(bounds(all[i].object.view())))
            << "record " << i << " outside plot " << b.plot;
    }
}

}  // namespace

TEST(ImportCache, FiveHundredIconsMakeOnePlotInInputOrder)
{
    RecordingProgress progress;
    ImportCache cache(&progress);
    ASSERT_TRUE(cache.hasIndex());
    for (int i = 0; i < 500; ++i) {
        Object icon = Object::icon({i * 1000, -i * 7}, number(i));
        icon.base.style = uint8_t(i % 5);
        ASSERT_TRUE(cache.add(icon, {number(i), u"x"}));
    }
    cache.split();
    EXPECT_EQ(cache.plotTreeSize(), 1);
    EXPECT_EQ(cache.firstLeaf(), 0);
    auto all = readAll(cache);
    ASSERT_EQ(all.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(all[i].object.base.plot, 0);
        EXPECT_EQ(all[i].object.base.meat, i);
        EXPECT_EQ(all[i].object.base.style, i % 5);
        EXPECT_EQ(all[i].object.text, number(i));
        EXPECT_EQ(all[i].object.base.point(), (Point{i * 1000, -i * 7}));
        EXPECT_EQ(all[i].values, (std::vector<std::u16string>{number(i), u"x"}));
    }
    // The single plot's box is the total box on the grid.
    EXPECT_EQ(cache.plotBox(0), (TmRect<int32_t>{0, -20000, 500000, 0}));
    // No split steps for a single plot: only the sort.
    EXPECT_EQ(progress.steps, (std::vector<std::string>{"sort plot indices... "}));
}

TEST(ImportCache, SixHundredIconsMakeTwoPlotsNumberedInInputOrder)
{
    RecordingProgress progress;
    ImportCache cache(&progress);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> d(-5000000, 5000000);
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(cache.add(Object::icon({d(rng), d(rng) / 2}, number(i)), {}));
    cache.split();
    EXPECT_EQ(cache.plotTreeSize(), 3);
    EXPECT_EQ(cache.firstLeaf(), 1);
    auto all = readAll(cache);
    expectOrderedAndNumbered(cache, all);
    ASSERT_EQ(cache.plotTable().size(), 2u);
    EXPECT_EQ(cache.plotRecordCount(1), 300);  // a median split of 600 points
    EXPECT_EQ(cache.plotRecordCount(2), 300);
    // Within each plot the input order is kept.
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i].object.base.plot == all[i - 1].object.base.plot) {
            EXPECT_LT(std::stoi(zarn::toNarrow(all[i - 1].object.text)),
                      std::stoi(zarn::toNarrow(all[i].object.text)));
        }
        EXPECT_TRUE(all[i].values.empty());
    }
    EXPECT_EQ(progress.steps,
              (std::vector<std::string>{"put map objects to splitter... ", "split map objects to plots... ",
                                        "fill plot indices... ", "sort plot indices... "}));
}

TEST(ImportCache, LineAcrossTheSplitBecomesOneRecordPerLeaf)
{
    ImportCache cache(nullptr);
    // 1100 short upright lines (2200 vertices: two plots), half far left,
    // half far right. A long line comes first and reaches from the left
    // border to the right cluster: the median split falls in the left
    // cluster, and the long line crosses it.
    int added = 0;
    auto addLine = [&](std::vector<Point> v, std::u16string name) {
        Object line = Object::shape(KindLine, std::move(v));
        line.base.style = 7;
        ASSERT_TRUE(cache.add(line, {name}));
        ++added;
    };
    addLine({{-100000, 50}, {90000, 250}}, u"long");
    for (int i = 0; i < 550; ++i)
        addLine({{-100000 + i, i}, {-100000 + i, i + 10}}, u"left");
    for (int i = 0; i < 549; ++i)
        addLine({{100000 + i, i}, {100000 + i, i + 10}}, u"right");
    cache.split();
    ASSERT_EQ(cache.plotTreeSize(), 3);
    EXPECT_EQ(cache.recordCount(), added + 1);
    auto all = readAll(cache);
    expectOrderedAndNumbered(cache, all);
    std::vector<const Record*> pieces;
    for (const Record& r : all)
        if (r.values == std::vector<std::u16string>{u"long"})
            pieces.push_back(&r);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->object.base.plot, 1);
    EXPECT_EQ(pieces[1]->object.base.plot, 2);
    EXPECT_EQ(pieces[0]->object.base.style, 7);
    EXPECT_EQ(pieces[0]->object.points.front(), (Point{-100000, 50}));
    EXPECT_EQ(pieces[1]->object.points.back(), (Point{90000, 250}));
    EXPECT_EQ(pieces[0]->object.points.back(), pieces[1]->object.points.front());
    // The first piece keeps the record's place (first), the second comes
    // last in its plot.
    EXPECT_EQ(pieces[0]->object.base.meat, 0);
    EXPECT_EQ(pieces[1]->object.base.meat, cache.plotRecordCount(2) - 1);
    EXPECT_GT(cache.plotRecordCount(1), 1);
    EXPECT_GT(cache.plotRecordCount(2), 549);
}

TEST(ImportCache, TextsAndValuesSurviveQuotesCommasAndLineBreaks)
{
    ImportCache cache(nullptr);
    const std::vector<std::u16string> values{u"a,b", u"say \"hi\"", u"two\nlines", u"", u"\u00e9\u4e2d"};
    ASSERT_TRUE(cache.add(Object::icon({1, 2}, u"label \"q\"\nsecond line"), values));
    ASSERT_TRUE(cache.add(Object::icon({3, 4}, u""), {}));
    ASSERT_TRUE(cache.add(Object::textObject({5, 6}, u"\"quoted\""), {u"\"quoted\""}));
    Object link = Object::linkObject({{0, 0}, {10, 10}}, u"Main \"St\"", u"line\nbreak");
    HousePointBase house;
    house.points.push_back(HousePoint{{5, 5}, {u"12\"a", u"x;y:z\n"}});
    link.setHouse(house);
    ASSERT_TRUE(cache.add(link, {u"l"}));
    EXPECT_FALSE(cache.add(Object(), {u"none"}));  // kind "none" is not stored
    cache.split();
    auto all = readAll(cache);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].object.text, u"Main \"St\"");
    EXPECT_EQ(all[3].object.second, u"line\nbreak");
    EXPECT_EQ(all[3].object.house, link.house);
    EXPECT_EQ(all[3].values, (std::vector<std::u16string>{u"l"}));
    EXPECT_EQ(all[0].object.text, u"label \"q\"\nsecond line");
    EXPECT_EQ(all[0].values, values);
    EXPECT_TRUE(all[1].values.empty());  // not the next object's values
    EXPECT_EQ(all[2].object.base.kind, KindText);
    EXPECT_EQ(all[2].object.text, u"\"quoted\"");
    EXPECT_EQ(all[2].values, (std::vector<std::u16string>{u"\"quoted\""}));
    EXPECT_FALSE(cache.add(Object::icon({0, 0}), {}));  // no adding after the split
}

// Lines longer than one 256-byte read, with quoted line breaks on and near
// the read boundaries, come back whole.
TEST(ImportCache, LinesLongerThanOneReadComeBackWhole)
{
    ImportCache cache(nullptr);
    std::vector<std::vector<std::u16string>> rows;
    for (size_t length : {250u, 255u, 256u, 257u, 511u, 700u, 3000u}) {
        std::u16string value(length, u'x');
        for (size_t at = 7; at < length; at += 61)
            value[at] = (at / 61) % 2 ? u'\n' : u'"';
        rows.push_back({value, u"tail"});
        ASSERT_TRUE(cache.add(Object::icon({int32_t(length), 1}, value), rows.back()));
    }
    cache.split();
    auto all = readAll(cache);
    ASSERT_EQ(all.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(all[i].object.text, rows[i][0]) << i;
        EXPECT_EQ(all[i].values, rows[i]) << i;
    }
}

TEST(ImportCache, RenumberPlotRewritesNumbersAndKeepsTheReadPosition)
{
    ImportCache cache(nullptr);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> d(0, 1000000);
    for (int i = 0; i < 2000; ++i)
        cache.add(Object::icon({d(rng), d(rng)}), {});
    cache.split();
    ASSERT_EQ(cache.plotTreeSize(), 7);
    // Walk as the entity writer does: renumber a plot when the next begins.
    std::vector<uint16_t> plotsSeen;
    uint16_t previous = 0xFFFF;
    int32_t read = 0;
    while (cache.next()) {
        uint16_t plot = cache.currentIdentity().plot;
        if (plot != previous && previous != 0xFFFF) {
            int32_t n = cache.plotRecordCount(previous);
            std::vector<uint16_t> meats;
            for (int32_t k = 0; k < n; ++k)
                meats.push_back(k == 1 ? 0xFFFF : uint16_t(n - 1 - k));
            cache.renumberPlot(previous, meats);
        }
        if (plot != previous)
            plotsSeen.push_back(plot);
        previous = plot;
        ++read;
    }
    EXPECT_EQ(read, 2000);
    EXPECT_EQ(plotsSeen, (std::vector<uint16_t>{3, 4, 5, 6}));
    // The last plot keeps its numbers; the others are reversed, with 0xFFFF
    // for their second record.
    std::map<uint16_t, int32_t> position;
    while (cache.next()) {
        uint16_t plot = cache.currentIdentity().plot;
        int32_t k = position[plot]++;
        int32_t n = cache.plotRecordCount(plot);
        uint16_t expected = plot == 6 ? uint16_t(k) : (k == 1 ? 0xFFFF : uint16_t(n - 1 - k));
        ASSERT_EQ(cache.currentIdentity().meat, expected) << plot << " " << k;
    }
}

TEST(ImportCache, WorkingFilesAreRemovedWithTheCache)
{
    std::u16string folder;
    {
        ImportCache cache(nullptr);
        folder = cache.folder();
        cache.add(Object::icon({1, 1}), {u"v"});
        EXPECT_TRUE(filedriver::exists(folder + u"index.num", false));
        // Destroyed while adding, as when an import fails half-way.
    }
    EXPECT_FALSE(filedriver::exists(folder + u"index.num", false));
    EXPECT_FALSE(filedriver::exists(folder + u"shape.txt", false));
    EXPECT_FALSE(filedriver::exists(folder + u"texts.txt", false));
    EXPECT_FALSE(filedriver::exists(folder, true));
}

TEST(ImportCache, RandomLinesAreasAndLinksLieInTheirPlotsAfterTheSplit)
{
    ImportCache cache(nullptr);
    std::mt19937 rng(21);
    std::uniform_int_distribution<int32_t> d(-3000000, 3000000), step(-60000, 60000);
    double areaIn = 0;
    int objects = 0;
    auto ringArea = [](const std::vector<Point>& r) {
        long double s = 0;
        for (size_t i = 1; i < r.size(); ++i)
            s += (long double)r[i - 1].x * r[i].y - (long double)r[i].x * r[i - 1].y;
        return double(s / 2);
    };
    for (int i = 0; i < 1500; ++i, ++objects) {
        Point start{d(rng), d(rng)};
        std::vector<Point> v{start};
        for (int k = 0; k < 6; ++k)
            v.push_back({v.back().x + step(rng), v.back().y + step(rng)});
        if (i % 3 == 0) {
            // A rectangle.
            Point a = v[0], b = v[1];
            std::vector<Point> ring{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
            areaIn += std::abs(ringArea(ring));
            cache.add(Object::shape(KindArea, ring), {u"area", number(i)});
        } else if (i % 3 == 1) {
            cache.add(Object::shape(KindLine, v), {u"line", number(i)});
        } else {
            cache.add(Object::linkObject(v, u"first", u"second"), {u"link", number(i)});
        }
    }
    cache.split();
    EXPECT_GT(cache.plotTreeSize(), 3);
    EXPECT_GT(cache.recordCount(), objects);
    auto all = readAll(cache);
    expectOrderedAndNumbered(cache, all);
    double areaOut = 0;
    std::map<std::u16string, int> piecesOf;
    for (const Record& r : all) {
        ASSERT_EQ(r.values.size(), 2u);
        ++piecesOf[r.values[1]];
        if (r.object.base.kind == KindArea) {
            EXPECT_EQ(r.object.points.front(), r.object.points.back());
            areaOut += std::abs(ringArea(r.object.points));
        }
        if (r.object.base.kind == KindLink) {
            EXPECT_EQ(r.object.second, u"second");
        }
    }
    EXPECT_EQ(int(piecesOf.size()), objects);  // no object lost
    // Rectangles are cut along axis-parallel lines: no rounding at all.
    EXPECT_DOUBLE_EQ(areaOut, areaIn);
}

TEST(ImportCache, EmptyCacheSplitsIntoNothing)
{
    ImportCache cache(nullptr);
    cache.split();
    EXPECT_EQ(cache.recordCount(), 0);
    EXPECT_EQ(cache.plotTreeSize(), 1);
    EXPECT_TRUE(cache.plotTable().empty());
    EXPECT_FALSE(cache.next());
    Object object;
    EXPECT_FALSE(cache.current(object));
}

TEST(ImportCache, MarksWeighThirtyTwoPerPlot)
{
    // 64 marks: f(64 / 32) + 1 = 2 levels.
    ImportCache cache(nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(cache.add(Object::markObject({i * 100, 0}, 2, {uint8_t(i), 0xFF}), {number(i)}));
    cache.split();
    EXPECT_EQ(cache.plotTreeSize(), 3);
    auto all = readAll(cache);
    expectOrderedAndNumbered(cache, all);
    EXPECT_EQ(cache.plotRecordCount(1), 32);
    for (const Record& r : all) {
        ASSERT_EQ(r.object.picture.size(), 2u);
        EXPECT_EQ(number(r.object.picture[0]), r.values.at(0));
    }
}

// A plot numbers at most 65535 objects (0 to 65534). A stack of 70,000
// icons at one position (which no cut separates), with others around and
// among it in the input: the others keep their numbers, the stack's first
// objects take the rest, and the stack's excess is marked as not written
// (0xFFFF) instead of getting numbers that repeat.
TEST(ImportCache, NumbersOfAPlotStopBeforeTheNotWrittenMark)
{
    RecordingProgress progress;
    ImportCache cache(&progress);
    const Point stack{5000, 6000};
    int others = 0;
    for (int i = 0; i < 70000; ++i) {
        ASSERT_TRUE(cache.add(Object::icon(stack), {}));
        if (i % 1000 == 999) {
            ASSERT_TRUE(cache.add(Object::icon({5000 + (i / 1000) * 10, 6000 - (i / 1000) * 10}), {}));
            ++others;
        }
    }
    cache.split();
    std::map<int, std::vector<std::pair<Point, uint16_t>>> plots;
    Object object;
    while (cache.next()) {
        ASSERT_TRUE(cache.current(object));
        plots[object.base.plot].push_back({object.base.point(), object.base.meat});
    }
    size_t overfull = 0;
    for (const auto& [plot, list] : plots) {
        if (list.size() <= 0xFFFF) {
            for (size_t i = 0; i < list.size(); ++i)
                ASSERT_EQ(list[i].second, uint16_t(i));
            continue;
        }
        ++overfull;
        size_t stacked = 0, numberedStack = 0;
        uint16_t next = 0;
        bool stackEnded = false;
        for (const auto& [at, meat] : list) {
            bool inStack = at == stack;
            stacked += inStack ? 1 : 0;
            if (!inStack || !stackEnded) {
                if (inStack && meat == 0xFFFF) {
                    stackEnded = true;
                    continue;
                }
                ASSERT_EQ(meat, next++);  // numbered in order, others always
                numberedStack += inStack ? 1 : 0;
            } else {
                ASSERT_EQ(meat, 0xFFFF);  // once the stack's numbers end
            }
        }
        EXPECT_EQ(next, 0xFFFF);  // every number used
        EXPECT_EQ(numberedStack, 0xFFFF - (list.size() - stacked));
    }
    EXPECT_EQ(overfull, 1u);
}

namespace {

// An attribute line as the cache writes it.
std::string attributeLine(const std::vector<std::u16string>& values)
{
    std::string line;
    for (const std::u16string& value : values) {
        line += line.empty() ? "\"" : ",\"";
        std::u16string doubled;
        for (char16_t c : value) {
            doubled.push_back(c);
            if (c == u'"')
                doubled.push_back(c);
        }
        line += zarn::toNarrow(doubled) + "\"";
    }
    return line + "\n";
}

// The end of the names of the files whose writes fail.
std::string failingFiles;

bool namedFilesFail(const std::string& nativePath)
{
    return nativePath.size() >= failingFiles.size()
        && nativePath.compare(nativePath.size() - failingFiles.size(), failingFiles.size(), failingFiles) == 0;
}

// Icons in many plots, some with a stack, every third without values, and
// lines that the splits cut, with quoted texts in their values.
void fillMixed(ImportCache& cache, int count)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> d(-1000000, 1000000);
    for (int i = 0; i < count; ++i) {
        std::vector<std::u16string> values;
        if (i % 3)
            values = {u"say \"" + number(i) + u"\", then\nmore", number(i * 7)};
        if (i % 10 == 0) {
            int32_t x = d(rng), y = d(rng);
            ASSERT_TRUE(cache.add(Object::shape(KindLine, {{x, y}, {-x, -y}, {x / 2, -y}}), values));
        } else if (i % 10 == 1) {
            ASSERT_TRUE(cache.add(Object::icon({500, 500}, number(i)), values));
        } else {
            ASSERT_TRUE(cache.add(Object::icon({d(rng), d(rng)}, number(i)), values));
        }
    }
}

}  // namespace

// After the split both text files hold the records' lines in record order:
// "shape.txt" one line per record, "texts.txt" one line per record with
// attribute values, every piece of a cut object with its own copy of the
// object's line.
TEST(ImportCache, TextFilesHoldTheLinesInRecordOrderAfterTheSplit)
{
    ImportCache cache(nullptr);
    // As in the cut test above: two plots, a long line crossing the split.
    cache.add(Object::shape(KindLine, {{-100000, 50}, {90000, 250}}), {u"long \"one\"", u"x"});
    for (int i = 0; i < 550; ++i)
        cache.add(Object::shape(KindLine, {{-100000 + i, i}, {-100000 + i, i + 10}}),
                  i % 3 ? std::vector<std::u16string>{u"left", number(i)} : std::vector<std::u16string>{});
    for (int i = 0; i < 549; ++i)
        cache.add(Object::shape(KindLine, {{100000 + i, i}, {100000 + i, i + 10}}),
                  i % 4 ? std::vector<std::u16string>{u"right", number(i)} : std::vector<std::u16string>{});
    cache.split();
    auto all = readAll(cache);
    ASSERT_EQ(all.size(), 1101u);
    std::string shapes, texts;
    int longPieces = 0;
    for (const Record& r : all) {
        shapes += zarn::toNarrow(toText(r.object.view(), 0)) + "\n";
        if (!r.values.empty())
            texts += attributeLine(r.values);
        longPieces += !r.values.empty() && r.values[0] == u"long \"one\"";
    }
    EXPECT_EQ(longPieces, 2);
    EXPECT_EQ(testing_support::wholeFile(cache.folder() + u"shape.txt"), shapes);
    EXPECT_EQ(testing_support::wholeFile(cache.folder() + u"texts.txt"), texts);
    EXPECT_FALSE(filedriver::exists(cache.folder() + u"shape.sorted", false));
    EXPECT_FALSE(filedriver::exists(cache.folder() + u"texts.sorted", false));
}

// Walks that ask for some records' objects or values only, for one record
// twice, each starting again after the last record of the one before, read
// what a full walk reads.
TEST(ImportCache, SeveralWalksReadTheSameRecords)
{
    ImportCache cache(nullptr);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> d(-2000000, 2000000);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::u16string> values;
        if (i % 2)
            values = {number(i), std::u16string(size_t(i % 700), u'v'), u"\u00e9,\"\n"};
        ASSERT_TRUE(cache.add(Object::icon({d(rng), d(rng)}, number(i)), values));
    }
    cache.split();
    ASSERT_GT(cache.plotTreeSize(), 3);
    const auto all = readAll(cache);
    ASSERT_EQ(all.size(), 3000u);
    for (int walk = 0; walk < 3; ++walk) {
        size_t i = 0;
        Object object;
        std::vector<std::u16string> values;
        while (cache.next()) {
            ASSERT_LT(i, all.size());
            if ((i + walk) % 3 == 0) {
                ASSERT_TRUE(cache.attributes(values));
                EXPECT_EQ(values, all[i].values) << i;
            }
            if ((i + walk) % 5 == 0) {
                ASSERT_TRUE(cache.current(object));
                EXPECT_EQ(object.text, all[i].object.text) << i;
                ASSERT_TRUE(cache.current(object));
                EXPECT_EQ(object.base.point(), all[i].object.base.point()) << i;
                EXPECT_EQ(object.base.meat, all[i].object.base.meat) << i;
            }
            ++i;
        }
        EXPECT_EQ(i, all.size());
    }
}

// A write that fails while the text files are put in plot order, and a text
// file that is cut short afterwards, end in an exception that names the
// cache's file; the working files still go with the cache.
TEST(ImportCache, FileErrorsOfTheTextFilesThrow)
{
    auto fill = [](ImportCache& cache) {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int32_t> d(0, 1000000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(cache.add(Object::icon({d(rng), d(rng)}, number(i)), {number(i)}));
    };
    // Files written by either worker of the sort, on one worker and on two,
    // with buffers per plot and through the staging files (little memory).
    for (const char* failing : {".sorted", "shape.sorted", "texts.sorted", "texts.offsets", "index.num",
                                ".staged", "shape.staged", "texts.staged", "index.staged", "offsets.staged"}) {
        for (unsigned run = 0; run < 4; ++run) {
            const unsigned workers = 1 + run % 2;
            const bool staged = run >= 2;
            if (!staged && std::string(failing).find("staged") != std::string::npos)
                continue;
            SCOPED_TRACE(std::string(failing) + " on " + std::to_string(workers) + " workers"
                         + (staged ? ", staged" : ""));
            std::u16string folder;
            {
                ImportCache cache(nullptr);
                cache.setWorkers(workers);
                if (staged)
                    cache.setSortMemory(16 << 10);
                folder = cache.folder();
                fill(cache);
                failingFiles = failing;
                filedriver::os::setWriteFaultHook(namedFilesFail);
                try {
                    cache.split();
                    ADD_FAILURE() << "no exception";
                } catch (const zarn::exception& ex) {
                    EXPECT_NE(std::string(ex.what()).find("can't write to the import cache file"), std::string::npos)
                        << ex.what();
                }
                filedriver::os::setWriteFaultHook(nullptr);
            }
            EXPECT_FALSE(filedriver::exists(folder, true));
        }
    }

    // The notes of the objects' points, written while adding and at the
    // split.
    {
        std::u16string folder;
        {
            ImportCache cache(nullptr);
            folder = cache.folder();
            failingFiles = "shape.points";
            filedriver::os::setWriteFaultHook(namedFilesFail);
            try {
                fill(cache);
                cache.split();
                ADD_FAILURE() << "no exception";
            } catch (const zarn::exception& ex) {
                EXPECT_NE(std::string(ex.what()).find("can't write to the import cache file 'shape.points'"),
                          std::string::npos)
                    << ex.what();
            }
            filedriver::os::setWriteFaultHook(nullptr);
        }
        EXPECT_FALSE(filedriver::exists(folder, true));
    }

    ImportCache cache(nullptr);
    fill(cache);
    cache.split();
    ASSERT_TRUE(cache.next());
    {
        filedriver::FileDriver cut(cache.folder() + u"shape.txt", filedriver::OpenWriteCreate);
    }
    Object object;
    try {
        cache.current(object);
        ADD_FAILURE() << "no exception";
    } catch (const zarn::exception& ex) {
        EXPECT_NE(std::string(ex.what()).find("can't read object 0 of the import cache file 'shape.txt'"),
                  std::string::npos)
            << ex.what();
    }
}

// What the splitter and the fill pass read of the objects added goes on in
// further files when its file is full: the split is the same, and none of
// these files is left once it has run.
TEST(ImportCache, TheSplitIsTheSameWhenThePointNotesTakeSeveralFiles)
{
    std::vector<std::string> reference;
    for (uint64_t limit : {uint64_t(0), uint64_t(4096)}) {
        SCOPED_TRACE(limit);
        ImportCache cache(nullptr);
        if (limit > 0)
            cache.setPointFileBytes(limit);
        fillMixed(cache, 30000);
        if (limit == 4096)
            EXPECT_TRUE(filedriver::exists(cache.folder() + u"shape.points3", false));
        cache.split();
        ASSERT_GT(cache.plotTable().size(), 8u);
        for (const char16_t* name : {u"shape.points", u"shape.points2", u"shape.points3"})
            EXPECT_FALSE(filedriver::exists(cache.folder() + name, false));
        std::vector<std::string> files;
        for (const char16_t* name : {u"index.num", u"shape.txt", u"texts.txt"})
            files.push_back(testing_support::wholeFile(cache.folder() + name));
        if (reference.empty())
            reference = files;
        else
            EXPECT_TRUE(files == reference);
    }
}

// The sort writes the same working files, and the walks read the same
// records, whatever the number of its workers; it leaves only the cache's
// three files behind.
TEST(ImportCache, TheSortWritesTheSameFilesWhateverTheWorkers)
{
    std::vector<std::string> reference;
    std::vector<Record> referenceRecords;
    // Workers, and the memory of the sort: 0 for 8 MiB (a buffer per plot),
    // less to go through the staging files.
    const std::vector<std::pair<unsigned, size_t>> runs = {{1, 0}, {2, 0}, {0, 0}, {1, 64 << 10}, {2, 4 << 10}};
    for (auto [workers, memory] : runs) {
        SCOPED_TRACE(std::to_string(workers) + " workers, memory " + std::to_string(memory));
        ImportCache cache(nullptr);
        cache.setWorkers(workers);
        if (memory > 0)
            cache.setSortMemory(memory);
        fillMixed(cache, 30000);
        cache.split();
        ASSERT_GT(cache.plotTable().size(), 8u);
        std::vector<std::string> files;
        for (const char16_t* name : {u"index.num", u"shape.txt", u"texts.txt"})
            files.push_back(testing_support::wholeFile(cache.folder() + name));
        for (const char16_t* name : {u"index.unsorted", u"texts.offsets", u"shape.sorted", u"texts.sorted",
                                     u"index.staged", u"offsets.staged", u"shape.staged", u"texts.staged"})
            EXPECT_FALSE(filedriver::exists(cache.folder() + name, false));
        auto all = readAll(cache);
        if (reference.empty()) {
            reference = files;
            referenceRecords = std::move(all);
            ASSERT_GT(referenceRecords.size(), 30000u);
            continue;
        }
        EXPECT_TRUE(files == reference);
        ASSERT_EQ(all.size(), referenceRecords.size());
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(toText(all[i].object.view(), 0), toText(referenceRecords[i].object.view(), 0)) << i;
            ASSERT_EQ(all[i].values, referenceRecords[i].values) << i;
        }
    }
}

// The attribute values of records already passed, read back by their marks
// after the walk went on and after it ended, equal what attributes() read.
TEST(ImportCache, AttributesOfPassedRecordsComeBackByTheirMarks)
{
    ImportCache cache(nullptr);
    fillMixed(cache, 3000);
    cache.split();
    std::vector<std::pair<uint32_t, std::vector<std::u16string>>> seen;
    std::vector<std::u16string> values;
    while (cache.next()) {
        ASSERT_TRUE(cache.attributes(values));
        seen.emplace_back(cache.currentAttributesMark(), values);
    }
    ASSERT_GT(seen.size(), 3000u);
    for (size_t i = seen.size(); i-- > 0;) {
        ASSERT_TRUE(cache.attributesAt(seen[i].first, values));
        ASSERT_EQ(values, seen[i].second) << i;
    }
}
