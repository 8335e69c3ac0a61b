#pragma once
// A text file of the import cache written in plot order while the records
// are visited in another order: every plot's lines are gathered in a buffer
// of their own and written where that plot's lines begin (the sizes of all
// plots' lines are known in advance), so that the finished file holds the
// lines of plot after plot, each plot's in the order they were put.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filedriver/FileDriver.h"

namespace magma {

class PlotOrderedFile {
public:
    // Creates the file. `bytesOfPlot`: in ascending plot order, every plot
    // with the bytes its lines take (line feeds included); `budget`: the
    // memory the buffers of all plots may take together. Throws
    // zarn::exception when the file cannot be created or would exceed 2 GiB.
    PlotOrderedFile(const std::u16string& path, const std::vector<std::pair<uint16_t, uint64_t>>& bytesOfPlot,
                    size_t budget);

    // Puts the line and a line feed after the plot's earlier lines; returns
    // the line's offset in the file. Throws zarn::exception when the plot's
    // lines would exceed their size or a write fails.
    uint32_t put(uint16_t plot, std::string_view line);

    // Writes what the buffers hold and closes the file. Throws
    // zarn::exception when a write fails or a plot received other than its
    // size.
    void finish();

    uint32_t size() const { return total; }

private:
    struct Plot {
        uint32_t end = 0;   // offset after the plot's lines
        uint32_t next = 0;  // offset of the plot's next line
        size_t held = 0;    // bytes put but not yet written, ending at next
    };

    void write(Plot& plot, const char* bytes);
    char* bufferOf(size_t k) { return buffers.data() + k * capacity; }

    std::u16string path;
    filedriver::FileDriver file;
    std::vector<int32_t> plotIndex;  // by plot number up to the last: index in plots, or -1
    std::vector<Plot> plots;
    size_t capacity = 0;  // buffer bytes per plot
    std::vector<char> buffers;  // one buffer per plot, in one block
    uint32_t total = 0;
};

}  // namespace magma
