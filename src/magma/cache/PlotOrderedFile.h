#pragma once
// A file of the import cache written in plot order while the records are
// visited in another order: the finished file holds the items of plot after
// plot, each plot's in the order they were put. Items are text lines (each
// followed by a line feed) or records of one fixed size. The sizes of all
// plots' items are known in advance, so every item's offset is known when it
// is put.
//
// With few plots every plot gathers its items in a buffer of its own and
// writes it where the plot's items go. With many plots such buffers would be
// small and the writes many and short (their number growing with the square
// of the records): then the items go through a staging file in two passes.
// The plots are taken in groups of consecutive plots; while items are put,
// each group gathers them in a buffer of its own (every item behind its plot
// number, and a line behind its length as well) and writes them to the
// group's part of the staging file; finish() then reads every group's part
// front to back and puts its items in their plots' places through a buffer
// per plot of the group. Both passes write blocks of about budget / (square
// root of the plots).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filedriver/FileDriver.h"

namespace magma {

class PlotOrderedFile {
public:
    struct PlotSize {
        uint16_t plot = 0;
        uint64_t bytes = 0;  // the bytes its items take (line feeds included)
        uint64_t items = 0;  // at most this many items
    };

    // Lines, into a file created at `path`. `sizes`: every plot, in ascending
    // plot order; `budget`: the memory the buffers may take together;
    // `stagingPath`: where the staging file goes when it is needed (empty:
    // never). Throws zarn::exception when a file cannot be created or would
    // exceed 2 GiB.
    PlotOrderedFile(const std::u16string& path, const std::vector<PlotSize>& sizes, size_t budget,
                    const std::u16string& stagingPath = {});
    // Items of `itemSize` bytes, into `file` (open for writing and kept open;
    // `name` names it in messages).
    PlotOrderedFile(filedriver::FileDriver& file, const std::u16string& name, size_t itemSize,
                    const std::vector<PlotSize>& sizes, size_t budget, const std::u16string& stagingPath = {});
    ~PlotOrderedFile();
    PlotOrderedFile(const PlotOrderedFile&) = delete;
    PlotOrderedFile& operator=(const PlotOrderedFile&) = delete;

    // Puts the line and a line feed after the plot's earlier items; returns
    // the line's offset in the file. Throws zarn::exception when the plot's
    // items would exceed their size or a write fails.
    uint32_t put(uint16_t plot, std::string_view line);
    // The place of the plot's next item (itemSize bytes, filled by the caller
    // before the next call).
    uint8_t* add(uint16_t plot);

    // Writes what the buffers hold (after staging: the second pass), closes
    // a file made from a path and removes the staging file. Throws
    // zarn::exception when a write fails or a plot received other than its
    // size.
    void finish();

    uint32_t size() const { return total; }
    bool isStaged() const { return staging.isOpen(); }

private:
    struct Plot {
        uint32_t start = 0;  // offset of the plot's items
        uint32_t end = 0;    // offset after them
        uint32_t next = 0;   // offset of the plot's next item
        size_t held = 0;     // bytes in its buffer, ending at next
    };
    struct Group {
        size_t first = 0;      // its first plot (index in plots)
        size_t last = 0;       // after its last plot
        uint32_t start = 0;    // staging offset of its part
        uint32_t next = 0;     // staging offset of its next item
        uint32_t end = 0;      // staging offset after its part
        size_t held = 0;       // bytes in its buffer, ending at next
    };

    void setUp(const std::vector<PlotSize>& sizes, size_t budget, const std::u16string& stagingPath);
    size_t plotOf(uint16_t plotNumber) const;
    char* place(uint16_t plotNumber, size_t bytes, uint32_t& offset);
    void writeOut(filedriver::FileDriver& to, const std::u16string& toName, uint32_t at, const char* bytes,
                  size_t count);
    void flushPlot(Plot& plot, const char* bytes);
    void flushGroup(Group& group, const char* bytes);
    void unstage(const Group& group);
    void closeStaging();

    std::u16string name;
    filedriver::FileDriver ownFile;
    filedriver::FileDriver* file = nullptr;
    size_t itemSize = 0;  // 0: lines
    size_t tagSize = 0;   // bytes before every staged item
    std::vector<int32_t> plotIndex;  // by plot number up to the last: index in plots, or -1
    std::vector<Plot> plots;
    std::vector<Group> groups;
    size_t plotsPerGroup = 0;
    size_t capacity = 0;        // bytes per buffer while putting
    size_t finishCapacity = 0;  // bytes per buffer in the second pass
    std::vector<char> buffers;  // all buffers in one block
    std::u16string stagingPath;
    filedriver::FileDriver staging;
    uint32_t total = 0;
};

}  // namespace magma
