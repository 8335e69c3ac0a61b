// Lines put for plots in any order end up in the file plot after plot, each
// plot's in the order they were put, at the offsets put returned; lines
// longer than a plot's buffer too; a plot that gets more or fewer bytes than
// its size is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "magma/cache/PlotOrderedFile.h"
#include "support/TestFiles.h"
#include "zarn/exception.h"

using magma::PlotOrderedFile;

namespace {

TEST(PlotOrderedFile, LinesOfEveryPlotFollowEachOtherInPlotOrder)
{
    // plot, line; put in this order.
    std::vector<std::pair<uint16_t, std::string>> puts;
    for (int i = 0; i < 300; ++i) {
        uint16_t plot = uint16_t(i % 7 == 0 ? 9 : i % 3 == 0 ? 2 : 40000);
        std::string line = "line " + std::to_string(i);
        if (i % 50 == 7)
            line += std::string(700, 'x');  // longer than a plot's buffer
        if (i % 11 == 0)
            line.clear();
        puts.push_back({plot, line});
    }
    std::map<uint16_t, std::string> byPlot;
    for (const auto& [plot, line] : puts)
        byPlot[plot] += line + "\n";
    std::vector<std::pair<uint16_t, uint64_t>> sizes;
    std::string expected;
    for (const auto& [plot, lines] : byPlot) {
        sizes.emplace_back(plot, lines.size());
        expected += lines;
    }
    std::u16string path = filedriver::tempFolder() + u"plot_ordered.txt";
    {
        PlotOrderedFile file(path, sizes, 0);  // the smallest buffers
        std::vector<uint32_t> offsets;
        for (const auto& [plot, line] : puts)
            offsets.push_back(file.put(plot, line));
        file.finish();
        EXPECT_EQ(file.size(), expected.size());
        std::string bytes = testing_support::wholeFile(path);
        ASSERT_EQ(bytes, expected);
        for (size_t i = 0; i < puts.size(); ++i)
            EXPECT_EQ(bytes.substr(offsets[i], puts[i].second.size() + 1), puts[i].second + "\n") << i;
    }

    // More than a plot's size, a plot without a place, less than a size.
    PlotOrderedFile tooMuch(path, {{1, 4}}, 0);
    tooMuch.put(1, "abc");
    EXPECT_THROW(tooMuch.put(1, ""), zarn::exception);
    EXPECT_THROW(tooMuch.put(2, "a"), zarn::exception);
    PlotOrderedFile tooLittle(path, {{1, 4}, {3, 2}}, 0);
    tooLittle.put(3, "a");
    EXPECT_THROW(tooLittle.finish(), zarn::exception);
    filedriver::removePath(path);
}

}  // namespace
