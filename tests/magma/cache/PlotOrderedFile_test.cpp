// Items put for plots in any order end up in the file plot after plot, each
// plot's in the order they were put, at the offsets put returned: lines and
// fixed-size records, written through a buffer per plot or staged through
// groups of plots, lines longer than every buffer too; a plot that gets more
// or fewer bytes than its size is refused, and the staging file goes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "magma/cache/PlotOrderedFile.h"
#include "support/TestFiles.h"
#include "zarn/exception.h"

using magma::PlotOrderedFile;

namespace {

// Lines for `plotCount` plots (numbers spread over 0..65535), some empty,
// some longer than any buffer below, some holding line feeds.
std::vector<std::pair<uint16_t, std::string>> someLines(int plotCount, int count)
{
    std::mt19937 rng{uint32_t(plotCount)};
    std::uniform_int_distribution<int> plotOf(0, plotCount - 1);
    std::vector<std::pair<uint16_t, std::string>> puts;
    for (int i = 0; i < count; ++i) {
        uint16_t plot = uint16_t(plotOf(rng) * (65535 / plotCount));
        std::string line = "line " + std::to_string(i);
        if (i % 50 == 7)
            line += std::string(size_t(700 + i), 'x');
        if (i % 23 == 5)
            line += "\"a\nb\"";
        if (i % 11 == 0)
            line.clear();
        puts.push_back({plot, line});
    }
    return puts;
}

struct Case {
    const char* what;
    int plots;
    size_t budget;
    bool staging;  // a staging path is given
    bool staged;   // it is used
};

TEST(PlotOrderedFile, LinesOfEveryPlotFollowEachOtherInPlotOrder)
{
    const std::u16string path = filedriver::tempFolder() + u"plot_ordered.txt";
    const std::u16string stagingPath = filedriver::tempFolder() + u"plot_ordered.staged";
    for (const Case& c : {Case{"few plots, large buffers", 3, 1 << 20, true, false},
                          Case{"many plots, no staging path", 300, 0, false, false},
                          Case{"many plots, smallest buffers", 300, 0, true, true},
                          Case{"many plots, one buffer per group", 1000, 64 << 10, true, true},
                          Case{"two plots", 2, 0, true, true}}) {
        SCOPED_TRACE(c.what);
        const auto puts = someLines(c.plots, 3000);
        std::map<uint16_t, std::pair<std::string, uint64_t>> byPlot;
        for (const auto& [plot, line] : puts) {
            byPlot[plot].first += line + "\n";
            ++byPlot[plot].second;
        }
        std::vector<PlotOrderedFile::PlotSize> sizes;
        std::string expected;
        for (const auto& [plot, lines] : byPlot) {
            sizes.push_back({plot, lines.first.size(), lines.second + plot % 3});  // items: at most
            expected += lines.first;
        }
        {
            PlotOrderedFile file(path, sizes, c.budget, c.staging ? stagingPath : std::u16string());
            EXPECT_EQ(file.isStaged(), c.staged);
            EXPECT_EQ(filedriver::exists(stagingPath, false), c.staged);
            std::vector<uint32_t> offsets;
            for (const auto& [plot, line] : puts)
                offsets.push_back(file.put(plot, line));
            file.finish();
            EXPECT_FALSE(filedriver::exists(stagingPath, false));
            EXPECT_EQ(file.size(), expected.size());
            std::string bytes = testing_support::wholeFile(path);
            ASSERT_EQ(bytes, expected);
            for (size_t i = 0; i < puts.size(); ++i)
                ASSERT_EQ(bytes.substr(offsets[i], puts[i].second.size() + 1), puts[i].second + "\n") << i;
        }
    }

    // More than a plot's size, a plot without a place, less than a size; the
    // staging file goes with a file that fails.
    for (bool staging : {false, true}) {
        SCOPED_TRACE(staging);
        const std::u16string staged = staging ? stagingPath : std::u16string();
        {
            PlotOrderedFile tooMuch(path, {{1, 4, 2}, {2, 1, 1}}, 0, staged);
            tooMuch.put(1, "abc");
            EXPECT_THROW(tooMuch.put(1, ""), zarn::exception);
            EXPECT_THROW(tooMuch.put(3, "a"), zarn::exception);
            PlotOrderedFile tooLittle(path, {{1, 4, 1}, {3, 2, 1}}, 0, staged);
            tooLittle.put(3, "a");
            EXPECT_THROW(tooLittle.finish(), zarn::exception);
        }
        EXPECT_FALSE(filedriver::exists(stagingPath, false));
    }
    filedriver::removePath(path);
}

// Records of one size (the cache's index) land at their plots' slots in the
// order they were added, through buffers per plot and through staging.
TEST(PlotOrderedFile, RecordsGoToTheNextSlotOfTheirPlot)
{
    const std::u16string path = filedriver::tempFolder() + u"plot_ordered.num";
    const std::u16string stagingPath = filedriver::tempFolder() + u"plot_ordered.staged";
    constexpr size_t itemSize = 13;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> plotOf(0, 499);
    std::vector<uint16_t> puts;
    std::map<uint16_t, std::vector<uint32_t>> byPlot;
    for (uint32_t i = 0; i < 20000; ++i) {
        puts.push_back(uint16_t(2 * plotOf(rng) + 7));
        byPlot[puts.back()].push_back(i);
    }
    std::vector<PlotOrderedFile::PlotSize> sizes;
    std::string expected;
    for (const auto& [plot, items] : byPlot) {
        sizes.push_back({plot, items.size() * itemSize, items.size()});
        for (uint32_t i : items) {
            std::string item(itemSize, char(plot));
            std::memcpy(item.data(), &i, 4);
            expected += item;
        }
    }
    for (size_t budget : {size_t(1) << 26, size_t(0), size_t(100) << 10}) {
        SCOPED_TRACE(budget);
        {
            filedriver::FileDriver file(path, filedriver::OpenReadWriteCreate);
            PlotOrderedFile out(file, u"plot_ordered.num", itemSize, sizes, budget, stagingPath);
            EXPECT_EQ(out.isStaged(), budget != (size_t(1) << 26));
            for (uint32_t i = 0; i < puts.size(); ++i) {
                uint8_t* at = out.add(puts[i]);
                std::memset(at, char(puts[i]), itemSize);
                std::memcpy(at, &i, 4);
            }
            out.finish();
            EXPECT_TRUE(file.isOpen());
        }
        EXPECT_FALSE(filedriver::exists(stagingPath, false));
        ASSERT_EQ(testing_support::wholeFile(path), expected);
    }
    filedriver::removePath(path);
}

}  // namespace
