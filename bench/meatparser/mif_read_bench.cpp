// Reading generated MIF/MID pairs with the MIF and MID readers (open, which
// counts every object, then every record: values decoded, vertices
// converted), side by side in the same run with `ogr2ogr -f CSV /vsistdout/`
// of the same files (its output thrown away). Two data sets:
//   points   200,000 points with six attributes (Windows-1252 text)
//   regions  20,000 regions of 100 vertices
// both in the British national grid (a datum shift and a transverse Mercator
// per vertex for us; ogr2ogr does not reproject). Wall times, several runs:
// the machine is shared, so the spread is printed.
//
//   bench_mif_read [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "meatparser/MidParser.h"
#include "meatparser/MifParser.h"
#include "zarn/text.h"

namespace {

const char* const header =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
    "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, -100000\n";

// Writes the bytes unchanged in binary mode, so the Windows-1252 city names keep their single-byte
// codes; a file that cannot be created ends the program.
void write(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror("create");
        std::exit(1);
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// One fixed seed is shared by both generators, so every run writes the same files and the regions
// depend on the points being made first. nextRandom steps a linear congruential generator and
// keeps state bits 8 to 31, a value from 0 to 16777215.
uint32_t seed = 12345;
uint32_t nextRandom()
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
}

void makePoints(const std::string& base, int n)
{
    std::string mif = header;
    mif += "Columns 6\n  id Integer\n  name Char(40)\n  city Char(30)\n  value Float\n  code Char(10)\n"
           "  note Char(60)\nData\n\n";
    std::string mid;
    const char* cities[] = {"Caf\xE9 Town", "Ch\xE2teau", "Riverside", "Market Square"};
    char buf[256];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "Point %.6f %.6f\n    Symbol (35,0,12)\n", 100000 + nextRandom() % 500000 + 0.25,
                      100000 + nextRandom() % 800000 + 0.5);
        mif += buf;
        // The name holds a comma and doubled quotes inside its quotes, so every row exercises the
        // MID reader's quoting; for a random 42 it reads "Place 42, near ""the hill""". The value
        // is 0 to 99999 divided by 7, printed with three decimals.
        std::snprintf(buf, sizeof buf, "%d,\"Place %u, near \"\"the hill\"\"\",\"%s\",%.3f,\"C%05u\",\"note %u\"\n", i + 1,
                      nextRandom(), cities[i % 4], (nextRandom() % 100000) / 7.0, nextRandom() % 100000, nextRandom());
        mid += buf;
    }
    write(base + ".mif", mif);
    write(base + ".mid", mid);
}

void makeRegions(const std::string& base, int n, int vertices)
{
    std::string mif = header;
    mif += "Columns 2\n  id Integer\n  name Char(20)\nData\n\n";
    std::string mid;
    char buf[256];
    for (int i = 0; i < n; ++i) {
        double cx = 100000 + nextRandom() % 500000, cy = 100000 + nextRandom() % 800000;
        mif += "Region 1\n  " + std::to_string(vertices) + "\n";
        for (int v = 0; v < vertices; ++v) {
            // The angle steps by 2π/(vertices-1), so with 100 vertices v=0 and v=99 both land at
            // angle 0 and the last vertex repeats the first, closing the ring of radius 500;
            // vertices must be at least 2.
            double a = 2 * 3.141592653589793 * v / (vertices - 1);
            std::snprintf(buf, sizeof buf, "%.6f %.6f\n", cx + 500 * std::cos(a), cy + 500 * std::sin(a));
            mif += buf;
        }
        mif += "    Pen (1,2,0)\n    Brush (2,16777215,0)\n";
        std::snprintf(buf, sizeof buf, "%d,\"Area %d\"\n", i + 1, i);
        mid += buf;
    }
    write(base + ".mif", mif);
    write(base + ".mid", mid);
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Our reading; returns the wall time, and the numbers read as a check.
double ours(const std::string& base, long long& vertices, long long& values)
{
    // The time includes opening both files. The MID reader takes delimiter, charset and column
    // count from the MIF header, so these properties are set before mid.open; at() throws if the
    // header lacks either key.
    double start = now();
    meatparser_private::MifParser mif;
    meatparser_private::MidParser mid;
    if (!mif.open(zarn::toWide(base + ".mif"))) {
        std::fprintf(stderr, "open: %s\n", mif.lastError().c_str());
        std::exit(1);
    }
    mid.setProperty(meatparser::PropertyDelimiter, zarn::toNarrow(mif.properties().at(u"DELIMITER")));
    mid.setProperty(meatparser::PropertyCharset, zarn::toNarrow(mif.properties().at(u"CHARSET")));
    mid.setProperty(meatparser::PropertyColumnCount, std::to_string(mif.columns().size()));
    if (!mid.open(zarn::toWide(base + ".mid"))) {
        std::fprintf(stderr, "open: %s\n", mid.lastError().c_str());
        std::exit(1);
    }
    vertices = values = 0;
    // The loop takes next's result as whether another record follows, so the record just loaded is
    // still counted on the turn that returns false, and count() keeps an empty file out. The MID
    // reader is stepped once per MIF object.
    bool more = mif.count() > 0;
    while (more) {
        more = mif.next();
        mid.next();
        for (const auto& part : mif.parts())
            vertices += static_cast<long long>(part.size());
        values += static_cast<long long>(mid.values().size());
    }
    return now() - start;
}

double ogr(const std::string& base)
{
    // Run through the shell, so the time includes starting ogr2ogr; a non-zero exit prints a hint
    // and gives -1 instead of a time.
    std::string command = "ogr2ogr -f CSV /vsistdout/ '" + base + ".mif' > /dev/null";
    double start = now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ogr2ogr failed (is gdal-bin installed?)\n");
        return -1;
    }
    return now() - start;
}

struct Spread {
    std::vector<double> t;
    // Takes element size/2 of a sorted copy, the upper middle for an even count, e.g. 3 from {1,
    // 2, 3, 4}; t must not be empty.
    double median() const
    {
        std::vector<double> s = t;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double min() const { return *std::min_element(t.begin(), t.end()); }
    double max() const { return *std::max_element(t.begin(), t.end()); }
};

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    // mkdtemp replaces the XXXXXX in place, so folder then names the created directory, which is
    // removed at the end.
    std::string folder = (std::filesystem::temp_directory_path() / "mifbench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    const std::string points = folder + "/points", regions = folder + "/regions";
    makePoints(points, 200000);
    makeRegions(regions, 20000, 100);
    std::printf("%-10s %8s %28s %28s %7s\n", "data", "runs", "ours s (median min-max)",
                "ogr2ogr s (median min-max)", "ratio");
    for (const std::string& base : {points, regions}) {
        Spread a, b;
        long long vertices = 0, values = 0;
        // Ours and ogr2ogr alternate within each run so that a busy spell of the shared machine
        // hits both. The counts printed come from the last run of ours, and a ratio below 1 means
        // ours is faster.
        for (int r = 0; r < runs; ++r) {
            a.t.push_back(ours(base, vertices, values));
            b.t.push_back(ogr(base));
        }
        std::printf("%-10s %8d %10.3f (%.3f-%.3f) %13.3f (%.3f-%.3f) %7.2f   [%lld vertices, %lld values]\n",
                    std::filesystem::path(base).filename().c_str(), runs, a.median(), a.min(), a.max(),
                    b.median(), b.min(), b.max(), a.median() / b.median(), vertices, values);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
