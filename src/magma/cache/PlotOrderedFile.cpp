#include "magma/cache/PlotOrderedFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace magma {

PlotOrderedFile::PlotOrderedFile(const std::u16string& path,
                                 const std::vector<std::pair<uint16_t, uint64_t>>& bytesOfPlot, size_t budget)
    : path(path), plotIndex(bytesOfPlot.empty() ? 0 : size_t(bytesOfPlot.back().first) + 1, -1)
{
    uint64_t offset = 0;
    plots.reserve(bytesOfPlot.size());
    for (const auto& [plot, bytes] : bytesOfPlot) {
        offset += bytes;
        if (offset > uint64_t(std::numeric_limits<int32_t>::max()))
            ZARN_THROW("the import cache file '%ls' would exceed 2 GiB", path.c_str());
        Plot p;
        p.next = uint32_t(offset - bytes);
        p.end = uint32_t(offset);
        plotIndex[plot] = int32_t(plots.size());
        plots.push_back(std::move(p));
    }
    total = uint32_t(offset);
    capacity = std::max<size_t>(256, budget / std::max<size_t>(1, plots.size()));
    buffers.resize(capacity * plots.size());
    file.open(path, filedriver::OpenWriteCreate);
}

void PlotOrderedFile::write(Plot& plot, const char* bytes)
{
    if (plot.held == 0)
        return;
    int32_t at = int32_t(plot.next - plot.held);
    if (file.seek(at, filedriver::FromBegin) != at || file.write(bytes, uint32_t(plot.held)) != plot.held)
        ZARN_THROW("can't write to the import cache file '%ls'", path.c_str());
    plot.held = 0;
}

uint32_t PlotOrderedFile::put(uint16_t plotNumber, std::string_view line)
{
    int32_t k = plotNumber < plotIndex.size() ? plotIndex[plotNumber] : -1;
    if (k < 0)
        ZARN_THROW("the import cache file '%ls' has no place for plot %u", path.c_str(), unsigned(plotNumber));
    Plot& plot = plots[size_t(k)];
    uint32_t offset = plot.next;
    if (uint64_t(offset) + line.size() + 1 > plot.end)
        ZARN_THROW("the lines of plot %u do not fit their place in the import cache file '%ls'",
                   unsigned(plotNumber), path.c_str());
    char* buffer = bufferOf(size_t(k));
    if (plot.held + line.size() + 1 > capacity)
        write(plot, buffer);
    if (line.size() + 1 > capacity) {
        // Longer than the buffer: written at once.
        std::string whole(line);
        whole.push_back('\n');
        plot.held = whole.size();
        plot.next += uint32_t(whole.size());
        write(plot, whole.data());
        return offset;
    }
    std::memcpy(buffer + plot.held, line.data(), line.size());
    buffer[plot.held + line.size()] = '\n';
    plot.held += line.size() + 1;
    plot.next += uint32_t(line.size() + 1);
    if (plot.held == capacity)
        write(plot, buffer);
    return offset;
}

void PlotOrderedFile::finish()
{
    for (size_t k = 0; k < plots.size(); ++k) {
        Plot& plot = plots[k];
        write(plot, bufferOf(k));
        if (plot.next != plot.end)
            ZARN_THROW("the lines of a plot do not fill their place in the import cache file '%ls'",
                       path.c_str());
    }
    std::vector<char>().swap(buffers);
    if (!file.close())
        ZARN_THROW("can't write to the import cache file '%ls'", path.c_str());
}

}  // namespace magma
