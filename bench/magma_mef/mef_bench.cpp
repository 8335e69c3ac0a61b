// Throughput of the graphic entity file writer and reader, run by hand:
//   bench_magma_mef [icons] [lines]
// Writes 1M labelled icons (plots of 512, as the import cache makes them) and
// 100k lines of 50 vertices (plots of about 2048 vertices) into
// "import.mef" files in the run's temporary folder, then reads every plot
// back into a collection. Prints objects and vertices per second next to
// the targets (lines: 5M vertices per second written, reading at least as
// fast as writing).
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "magma/mef/MefConfig6.h"
#include "magma/mef/MefWriter6.h"
#include "magma/reader/MefReader6.h"

using namespace magma;
using Obj = MpvObject<int32_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int firstPlot = 4095;  // first leaf of a 13-level tree

// One leaf plot: its number, its snapped bounding box and the objects handed to the writer in
// order.
struct Plot {
    int number;
    PlotRect box;
    std::vector<Obj> objects;
};

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time of the process: the rates below are taken from it, so that
// a loaded machine does not understate them (wall time is printed too).
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Starts a new plot every perPlot icons, numbered upward from firstPlot; plot n gets a 20000-wide
// cell at column n % 64 and row n / 64. For example, n = 70 puts x in 14120000..14139999 and y in
// 50020000..50039999.
std::vector<Plot> makeIcons(int count, int perPlot) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int32_t> pos(0, 19999);
    std::vector<Plot> plots;
    for (int i = 0; i < count; ++i) {
        if (i % perPlot == 0) {
            int n = int(plots.size());
            plots.push_back({firstPlot + n, PlotRect::empty(), {}});
            plots.back().objects.reserve(size_t(perPlot));
        }
        Plot& p = plots.back();
        int n = p.number - firstPlot;
        int32_t x = 14000000 + (n % 64) * 20000 + pos(rng), y = 50000000 + (n / 64) * 20000 + pos(rng);
        std::string label = "POI " + std::to_string(i);
        // Each char is widened one by one, which gives the right UTF-16 text because the label is
        // ASCII only.
        Obj o = Obj::icon({x, y}, std::u16string(label.begin(), label.end()));
        o.base.flags = FlagLinked;
        o.base.category = 255;
        p.box.join(TmPoint<int32_t>{x, y});
        p.objects.push_back(std::move(o));
    }
    // Snapping is done once per plot, after every point has been joined into the box.
    for (Plot& p : plots) p.box = snappedBox(p.box);
    return plots;
}

// Each line starts within the first 10000 of its cell and walks in steps of up to ±200; with 50
// vertices, a line can move up to 9800 each way and leave its cell. The box is joined at every
// vertex so it still covers the whole line.
std::vector<Plot> makeLines(int count, int vertices, int perPlot) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int32_t> pos(0, 9999), step(-200, 200);
    std::vector<Plot> plots;
    for (int i = 0; i < count; ++i) {
        if (i % perPlot == 0) {
            int n = int(plots.size());
            plots.push_back({firstPlot + n, PlotRect::empty(), {}});
        }
        Plot& p = plots.back();
        int n = p.number - firstPlot;
        int32_t x = 14000000 + (n % 64) * 20000 + pos(rng), y = 50000000 + (n / 64) * 20000 + pos(rng);
        std::vector<TmPoint<int32_t>> v;
        v.reserve(size_t(vertices));
        for (int k = 0; k < vertices; ++k) {
            v.push_back({x, y});
            p.box.join(TmPoint<int32_t>{x, y});
            x += step(rng);
            y += step(rng);
        }
        Obj o = Obj::shape(KindLine, std::move(v));
        o.base.flags = FlagLinked;
        p.objects.push_back(std::move(o));
    }
    for (Plot& p : plots) p.box = snappedBox(p.box);
    return plots;
}

struct Figures {
    double seconds = 0;
    double cpu = 0;
    long objects = 0;
    long vertices = 0;
};

// The configuration comes from a single style of the given kind, with upper limits 1 to 5 set to
// 58000; it is built before the clocks start, so only writing is timed.
Figures writeFile(int kind, const std::vector<Plot>& plots, const std::u16string& path) {
    StyleLimits6 style;
    style.kind = kind;
    for (int k = 1; k <= 5; ++k) style.upper[k] = 58000;
    MefConfig6 config = buildMefConfig(std::vector<StyleLimits6>{style}, firstPlot);
    Figures f;
    auto start = Clock::now();
    double cpuStart = cpuSeconds();
    MefWriter6 writer(kind, config.floor, config.model);
    for (const Plot& p : plots) {
        writer.beginPlot(p.number, p.box);
        // A per-plot sequence number; with 512 or 41 objects per plot, it stays far below the
        // uint16_t limit.
        uint16_t meat = 0;
        for (const Obj& o : p.objects) {
            writer.addObject(o.view(), meat++);
            // Vertices are counted from the input objects, with one for an icon's point.
            f.vertices += o.base.hasPoint() ? 1 : o.base.line.count;
        }
        // Objects are counted from what endPlot returns, not from the input list.
        f.objects += long(writer.endPlot().size());
    }
    writer.finish(path);
    f.seconds = seconds(start);
    f.cpu = cpuSeconds() - cpuStart;
    return f;
}

Figures readFile(const std::u16string& path) {
    Figures f;
    auto start = Clock::now();
    double cpuStart = cpuSeconds();
    MefReader6 reader;
    // A file that fails to open ends the whole program with the reader's error message.
    if (!reader.open(path)) {
        std::fprintf(stderr, "%s\n", reader.lastError().c_str());
        std::exit(1);
    }
    MpvElements<int32_t> set;
    for (int plot : reader.plots()) {
        // Cleared for each plot, so count() gives that plot's objects alone.
        set.clear();
        reader.loadPlot(plot, set, 3);
        f.objects += set.count();
        for (int32_t i = 0; i < set.count(); ++i) f.vertices += set[i].hasPoint() ? 1 : set[i].line.count;
    }
    f.seconds = seconds(start);
    f.cpu = cpuSeconds() - cpuStart;
    return f;
}

void print(const char* what, const Figures& f, const char* target) {
    std::printf("%-28s %9ld %10ld %7.3f %7.3f %12.0f %12.0f %12.0f   %s\n", what, f.objects, f.vertices,
                f.seconds, f.cpu, f.objects / f.cpu, f.vertices / f.cpu, f.vertices / f.seconds, target);
}

}  // namespace

int main(int argc, char** argv) {
    int icons = argc > 1 ? std::atoi(argv[1]) : 1000000;
    int lines = argc > 2 ? std::atoi(argv[2]) : 100000;
    std::u16string iconPath = filedriver::tempFolder() + u"bench_icons.mef";
    std::u16string linePath = filedriver::tempFolder() + u"bench_lines.mef";

    std::vector<Plot> iconPlots = makeIcons(icons, 512);
    // 41 lines of 50 vertices per plot gives 2050 vertices per plot.
    std::vector<Plot> linePlots = makeLines(lines, 50, 41);

    std::printf("%-28s %9s %10s %7s %7s %12s %12s %12s   %s\n", "case", "objects", "vertices", "wall s",
                "cpu s", "objects/s", "vertices/s", "vert/s wall", "target (cpu rates)");
    Figures wi = writeFile(KindIcon, iconPlots, iconPath);
    print("write labelled icons", wi, "-");
    Figures wl = writeFile(KindLine, linePlots, linePath);
    print("write lines of 50 vertices", wl, ">= 5000000 vertices/s");
    Figures ri = readFile(iconPath);
    char target[64];
    // The read targets are this run's own write rates, so reading is judged against writing on the
    // same machine and load.
    std::snprintf(target, sizeof target, ">= %.0f objects/s (write)", wi.objects / wi.cpu);
    print("read labelled icons", ri, target);
    Figures rl = readFile(linePath);
    std::snprintf(target, sizeof target, ">= %.0f vertices/s (write)", wl.vertices / wl.cpu);
    print("read lines of 50 vertices", rl, target);
    std::printf("file sizes: icons %u bytes, lines %u bytes\n", filedriver::fileSize(iconPath),
                filedriver::fileSize(linePath));
    filedriver::removePath(iconPath);
    filedriver::removePath(linePath);
    return 0;
}
