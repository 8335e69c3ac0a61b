// Reading a folder of 20,000 generated geotagged JPEG files (EXIF block with
// camera, GPS and Exif directories, tables and a little image data; both byte
// orders) with ExifParser (open, which lists and sorts, then every record),
// side by side in the same run with
//   exiftool -n -csv -fast2 -GPSLatitude -GPSLongitude -GPSLatitudeRef
//            -GPSLongitudeRef -Make -Model DIR
// on the same folder. The first exiftool run's output is compared with our
// positions and cameras, photograph by photograph. The machine is shared:
// wall and processor time (ours: this process; exiftool: its process) are
// printed for every run, with the best and the spread.
//
//   bench_exif_read [photos] [runs] [folder]
// The folder (default: a new one under $TMPDIR) is filled once and reused
// when it already holds the photographs; it is never part of the sources.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "meatparser/ExifParser.h"
#include "support/ExifFiles.h"
#include "zarn/text.h"

namespace fs = std::filesystem;

namespace {

struct Expected {
    int32_t x, y;
    std::string camera;
};

uint32_t seed = 2024;
uint32_t random(uint32_t below)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
}

// One photograph; its expected reading.
Expected writePhoto(const fs::path& file, int i)
{
    using namespace exif_files;
    ExifBlock b(i % 2 == 1);
    uint32_t latD = random(90), latM = random(60), latS = random(60000);
    uint32_t lonD = random(180), lonM = random(60), lonS = random(60000);
    bool south = random(2), west = random(2);
    static const char* makes[] = {"Fictive Optics", "Invented Lenses", "Sample Works"};
    std::string make = makes[i % 3], model = "Model " + std::to_string(i % 17);
    b.ifd0 = {b.ascii(0x010F, make), b.ascii(0x0110, model), {0x0112, Short, 1, b.u16(1)},
              b.rationals(0x011A, {{72, 1}}), b.rationals(0x011B, {{72, 1}}), {0x0128, Short, 1, b.u16(2)},
              b.ascii(0x0131, "Firmware 1.0"), b.ascii(0x0132, "2024:05:01 12:00:00")};
    b.gps = {{0x0000, Byte, 4, std::string("\2\3\0\0", 4)}};
    for (auto& t : b.coordinate(true, south ? "S" : "N", latD, latM, {latS, 1000}))
        b.gps.push_back(t);
    for (auto& t : b.coordinate(false, west ? "W" : "E", lonD, lonM, {lonS, 1000}))
        b.gps.push_back(t);
    b.gps.push_back(b.rationals(0x0006, {{random(4000), 10}}));
    b.interop = {b.ascii(0x0001, "R98")};
    std::string tables = segment(0xDB, std::string(65, '\x10')) +
                         segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9)) +
                         segment(0xC4, std::string(30, '\x01'));
    std::string data(2048, '\0');
    for (char& c : data)
        c = char(random(255));  // never FF: no marker inside the scan
    std::string bytes = std::string("\xFF\xD8", 2) + segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) +
                        exifSegment(b) + tables + segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
                        data + "\xFF\xD9";
    std::ofstream(file, std::ios::binary) << bytes;
    int32_t y = int32_t(latD * 3600000 + latM * 60000 + latS), x = int32_t(lonD * 3600000 + lonM * 60000 + lonS);
    return {west ? -x : x, south ? -y : y, make + " - " + model};
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double childCpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
    double wall, cpu;
};

struct Reading {
    std::string camera;
    int32_t x, y;
};

Timing ours(const fs::path& folder, std::map<std::string, Reading>* out)
{
    double w = now(), c = cpuSeconds();
    meatparser_private::ExifParser parser;
    if (!parser.open(zarn::toWide(folder.string()))) {
        std::fprintf(stderr, "open failed: %s\n", parser.lastError().c_str());
        std::exit(1);
    }
    bool more = parser.count() > 0;
    while (more) {
        more = parser.next();
        if (out) {
            const auto& v = parser.values();
            auto at = parser.parts()[0][0];
            (*out)[fs::path(zarn::toNarrow(v[0])).filename().string()] = {zarn::toNarrow(v[1]), at.x, at.y};
        }
    }
    return {now() - w, cpuSeconds() - c};
}

Timing exiftool(const fs::path& folder, const fs::path& output)
{
    std::string command = "exiftool -n -csv -fast2 -GPSLatitude -GPSLongitude -GPSLatitudeRef "
                          "-GPSLongitudeRef -Make -Model '" + folder.string() + "' > '" + output.string() +
                          "' 2>/dev/null";
    double w = now(), c = childCpuSeconds();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "exiftool failed (is it installed? apt-get install libimage-exiftool-perl)\n");
        std::exit(1);
    }
    return {now() - w, childCpuSeconds() - c};
}

// exiftool's CSV: SourceFile,GPSLatitude,GPSLongitude,GPSLatitudeRef,GPSLongitudeRef,Make,Model
// (plain values here: no commas or quotes in the generated texts).
int compare(const fs::path& csv, const std::map<std::string, Reading>& read)
{
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    int rows = 0, differ = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, ',');)
            f.push_back(field);
        f.resize(7);
        ++rows;
        auto it = read.find(fs::path(f[0]).filename().string());
        // With -n the coordinates come signed already; the reference
        // letters decide the sign either way.
        int32_t y = int32_t(std::llround(std::fabs(std::strtod(f[1].c_str(), nullptr)) * 3600000.0));
        int32_t x = int32_t(std::llround(std::fabs(std::strtod(f[2].c_str(), nullptr)) * 3600000.0));
        if (f[3] == "S")
            y = -y;
        if (f[4] == "W")
            x = -x;
        if (it == read.end() || it->second.x != x || it->second.y != y || it->second.camera != f[5] + " - " + f[6]) {
            if (differ++ < 5)
                std::fprintf(stderr, "differs: %s\n", line.c_str());
        }
    }
    if (rows != int(read.size()))
        std::fprintf(stderr, "exiftool listed %d photographs, we read %zu\n", rows, read.size());
    return rows != int(read.size()) ? -1 : differ;
}

void summary(const char* who, const std::vector<Timing>& runs, int photos)
{
    auto walls = runs, cpus = runs;
    std::sort(walls.begin(), walls.end(), [](auto& a, auto& b) { return a.wall < b.wall; });
    std::sort(cpus.begin(), cpus.end(), [](auto& a, auto& b) { return a.cpu < b.cpu; });
    std::printf("%-9s wall best %7.3f s (%8.0f photos/s), worst %7.3f s | cpu best %7.3f s (%8.0f photos/s), worst %7.3f s\n",
                who, walls.front().wall, photos / walls.front().wall, walls.back().wall, cpus.front().cpu,
                photos / cpus.front().cpu, cpus.back().cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    int photos = argc > 1 ? std::atoi(argv[1]) : 20000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "tobrin-bench-photos";
    fs::create_directories(folder);
    size_t present = 0;
    for (const auto& e : fs::directory_iterator(folder))
        present += e.path().extension() == ".jpg";
    std::map<std::string, Expected> expected;
    if (present != size_t(photos)) {
        std::fprintf(stderr, "writing %d photographs into %s\n", photos, folder.c_str());
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove(e.path());
        for (int i = 0; i < photos; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
            expected[name] = writePhoto(folder / name, i);
        }
    }
    fs::path csv = folder.parent_path() / (folder.filename().string() + ".exiftool.csv");

    // Warm the page cache for both, then alternate.
    std::map<std::string, Reading> read;
    ours(folder, &read);
    for (const auto& [name, want] : expected) {
        const Reading& got = read[name];
        if (got.x != want.x || got.y != want.y || got.camera != want.camera) {
            std::fprintf(stderr, "%s: read %d %d '%s', written %d %d '%s'\n", name.c_str(), got.x, got.y,
                         got.camera.c_str(), want.x, want.y, want.camera.c_str());
            return 1;
        }
    }
    exiftool(folder, csv);
    int differ = compare(csv, read);
    std::printf("%d photographs; exiftool and ExifParser differ on %d\n", photos, differ);

    std::vector<Timing> mine, theirs;
    for (int r = 0; r < runs; ++r) {
        mine.push_back(ours(folder, nullptr));
        theirs.push_back(exiftool(folder, csv));
        std::printf("run %d: ours wall %.3f s cpu %.3f s | exiftool wall %.3f s cpu %.3f s\n", r + 1,
                    mine.back().wall, mine.back().cpu, theirs.back().wall, theirs.back().cpu);
        std::fflush(stdout);
    }
    summary("ours", mine, photos);
    summary("exiftool", theirs, photos);
    auto best = [](const std::vector<Timing>& v, bool wall) {
        double b = 1e18;
        for (const Timing& t : v)
            b = std::min(b, wall ? t.wall : t.cpu);
        return b;
    };
    std::printf("files per second, ours / exiftool: wall %.1fx, cpu %.1fx (best runs)\n",
                best(theirs, true) / best(mine, true), best(theirs, false) / best(mine, false));
    return differ == 0 ? 0 : 1;
}
