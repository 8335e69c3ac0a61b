// Reading a generated 1,000,000-row UTF-8 CSV (about 80 MB: non-ASCII names,
// quoted fields with commas and doubled quotes) with CsvParser (open, which
// counts, then every record), side by side with Python's csv module reading
// the same file in the same run. The machine is shared: the figures are
// processor time of the reading process (wall time is printed as well).
//
//   bench_csv_read [rows] [runs] [--ours-only]   (--ours-only: for profiling)
//   BENCH_VERBOSE=1 prints every run's processor times (the machine's noise).
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "meatparser/CsvParser.h"
#include "zarn/text.h"

namespace {

// The names mix scripts so that fields carry multibyte UTF-8.
const char* const givenNames[] = {"Jürgen", "Åsa", "Zoë", "François", "Søren", "Łukasz", "José",
                                  "Ελένη", "Дмитрий", "Anna", "Peter", "Ines", "Björk", "Çağla"};
const char* const familyNames[] = {"Müller", "Öztürk", "Nørgaard", "Dvořák", "García", "Schröder",
                                   "Παπαδόπουλος", "Иванов", "Smith", "Lefèvre", "Kovács", "Åberg"};
const char* const cities[] = {"Zürich", "München", "Kraków", "Malmö", "Göteborg", "Besançon",
                              "Αθήνα", "Москва", "Reykjavík", "Córdoba", "Plzeň", "Łódź"};

std::string generate(const std::string& path, int rows)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror("create");
        std::exit(1);
    }
    std::string line;
    std::fputs("\xEF\xBB\xBFid,name,city,lat,lon,note\r\n", f);
    uint32_t seed = 12345;
    // Linear congruential step; the comma expression stores the new seed and then yields bits 8 to
    // 23 of it, a value from 0 to 65535.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int i = 0; i < rows; ++i) {
        const char* given = givenNames[next() % std::size(givenNames)];
        const char* family = familyNames[next() % std::size(familyNames)];
        const char* city = cities[next() % std::size(cities)];
        char buf[512];
        // Each row has six fields to match the header: a quoted name holding a comma, and a quoted
        // note with doubled quotes. The integer parts of the two number fields are 40..54 and
        // -5..24, and each fraction is printed as six digits.
        int n = std::snprintf(buf, sizeof buf,
                              "%d,\"%s, %s\",%s,%d.%06u,%d.%06u,\"Café \"\"Zum Löwen\"\", Straße %u\"\r\n",
                              i + 1, family, given, city, 40 + int(next() % 15), next() * 15u % 1000000u,
                              int(next() % 30) - 5, next() * 7u % 1000000u, next() % 200 + 1);
        std::fwrite(buf, 1, size_t(n), f);
    }
    std::fclose(f);
    return path;
}

// A value of -1 marks a figure that was not measured; pythonRead returns it on any failure.
struct Timing {
    double cpu = -1;
    double wall = -1;
    double openCpu = -1;  // of which open (the counting pass)
};

Timing ourRead(const std::u16string& path, int expectedRows, long long& valuesSeen)
{
    auto start = std::chrono::steady_clock::now();
    // std::clock counts this process's processor time; starting it before the parser is built puts
    // open and its counting pass inside cpu as well as inside openCpu.
    std::clock_t cpuStart = std::clock();
    meatparser_private::CsvParser parser(u',', true);
    if (!parser.open(path)) {
        std::fprintf(stderr, "open failed: %s\n", parser.lastError().c_str());
        std::exit(1);
    }
    double openCpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    int rows = 0;
    valuesSeen = 0;
    // A row is counted only when it yielded values; the loop stops when next reports no more rows,
    // after counting that last row.
    for (;;) {
        bool more = parser.next();
        if (parser.values().empty())
            break;
        ++rows;
        valuesSeen += static_cast<long long>(parser.values().size());
        if (!more)
            break;
    }
    Timing t;
    t.cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.openCpu = openCpu;
    // Both the rows read and the parser's own count must equal the expected number, otherwise the
    // program exits, so a wrong parse never shows up as a speed.
    if (rows != expectedRows || parser.count() != expectedRows) {
        std::fprintf(stderr, "read %d rows, counted %d, expected %d\n", rows, parser.count(), expectedRows);
        std::exit(1);
    }
    return t;
}

Timing pythonRead(const std::string& path, int expectedRows)
{
    // The script times itself with process_time and perf_counter and prints processor time, wall
    // time and the row count less one for the header line.
    std::string command =
        "python3 -c \"import csv,sys,time\n"
        "t=time.perf_counter()\n"
        "c=time.process_time()\n"
        "n=0\n"
        "with open(sys.argv[1],encoding='utf-8-sig',newline='') as f:\n"
        "  for row in csv.reader(f): n+=1\n"
        "print(time.process_time()-c, time.perf_counter()-t, n-1)\" '" +
        path + "'";
    Timing t;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p)
        return t;
    int rows = -1;
    // A missing or malformed result resets t to -1 values, which main skips.
    if (std::fscanf(p, "%lf %lf %d", &t.cpu, &t.wall, &rows) != 3)
        t = Timing{};
    pclose(p);
    if (rows != expectedRows)
        std::fprintf(stderr, "python read %d rows\n", rows);
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // The flag is only recognised as the third argument, so rows and runs must be given before it.
    bool oursOnly = argc > 3 && std::string(argv[3]) == "--ours-only";
    std::string folder = (std::filesystem::temp_directory_path() / "csvbench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of folder's own buffer, which then holds the created folder's
    // name.
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string path = generate(folder + "/people.csv", rows);
    double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::printf("file: %d rows, %.1f MB (UTF-8, quoted fields)\n", rows, mb);
    std::printf("%-34s %9s %9s %9s %9s\n", "reader", "cpu s", "MB/s", "wall s", "MB/s");

    // The 1e9 starting values are replaced by the first run; python keeps them if every Python run
    // failed, which triggers the message below.
    Timing ours{1e9, 1e9, 1e9};
    Timing python{1e9, 1e9};
    long long values = 0;
    for (int r = 0; r < runs; ++r) {
        Timing o = ourRead(zarn::toWide(path), rows, values);
        ours.cpu = std::min(ours.cpu, o.cpu);
        ours.wall = std::min(ours.wall, o.wall);
        ours.openCpu = std::min(ours.openCpu, o.openCpu);
        Timing p = oursOnly ? Timing{} : pythonRead(path, rows);
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "run %d: ours %.3f s, python %.3f s\n", r + 1, o.cpu, p.cpu);
        // Skips failed Python runs (-1) and the ours-only runs.
        if (p.cpu > 0) {
            python.cpu = std::min(python.cpu, p.cpu);
            python.wall = std::min(python.wall, p.wall);
        }
    }
    auto row = [mb](const char* name, const Timing& t) {
        std::printf("%-34s %9.3f %9.1f %9.3f %9.1f\n", name, t.cpu, mb / t.cpu, t.wall, mb / t.wall);
    };
    row("CsvParser (open+count, all next)", ours);
    // openCpu is its own best of all runs, so it can come from a different run than ours.cpu.
    std::printf("  of which open (counting pass)    %9.3f %9.1f\n", ours.openCpu, mb / ours.openCpu);
    if (oursOnly) {
        std::printf("(best of %d runs; %lld values read)\n", runs, values);
    } else if (python.cpu >= 1e9) {
        std::printf("Python csv.reader: no result (is python3 installed?)\n");
    } else {
        row("Python csv.reader (all rows)", python);
        // A ratio above 1 means CsvParser used less time than Python.
        std::printf("speed ratio (cpu): %.2fx, (wall): %.2fx (best of %d runs each; %lld values read)\n",
                    python.cpu / ours.cpu, python.wall / ours.wall, runs, values);
    }
    // Removes the generated CSV along with its folder.
    std::filesystem::remove_all(folder);
    return 0;
}
