// The postcode lookups alone, outside an import: for an IDC of installed
// sheets and a CSV of addresses (column 2 the postcode, as
// make_postcodes.py writes it), the time of the packed lookup's NAME lookups
// prepared and answering the first N postcodes (wall and processor time) of the file, N from the
// list, by each way of looking names up: one select per postcode through the
// NAME index ("select"), the relation read once ("table"), and the choice
// between them by the counts ("choosing", what an import uses). With
// "--area SHEET" the area lookup of that sheet is timed instead (the
// postcode's area, its link rows and the mean of the linked objects).
//
//   bench_postcode_lookup IDC ADDRESSES.csv [--area SHEET] [N ...]
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tie/BenchTiming.h"
#include "import/AtlasComposer.h"
#include "magma/search/Mpv2LatLon.h"
#include "tie_deps/NameLookup.h"
#include "tie_deps/Pcd2LatLon.h"
#include "tie_deps/Pcd2Mpv.h"
#include "tobrin/TobrinCore.h"
#include "zarn/text.h"

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::vector<std::string> postcodes(const char* path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        size_t a = line.find(',');
        size_t b = a == std::string::npos ? a : line.find(',', a + 1);
        if (b != std::string::npos)
            out.push_back(line.substr(a + 1, b - a - 1));
    }
    return out;
}

std::unique_ptr<tie_deps::NameLookup> lookupOf(const std::string& kind, tie::base& db)
{
    if (kind == "select")
        return std::make_unique<tie_deps::QueryNameLookup>(db);
    if (kind == "table")
        return std::make_unique<tie_deps::TableNameLookup>(db);
    return std::make_unique<tie_deps::ChoosingNameLookup>(db);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IDC ADDRESSES.csv [--area SHEET] [N ...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> codes = postcodes(argv[2]);
    std::string area;
    std::vector<size_t> counts;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--area" && i + 1 < argc)
            area = argv[++i];
        else
            counts.push_back(std::stoul(argv[i]));
    }
    if (counts.empty())
        counts = {10, 100, 1000, 10000, codes.size()};
    std::printf("%8s  %-8s %9s %9s %9s %9s\n", "names", "lookup", "wall s", "cpu s", "cpu us/nm", "found");
    for (size_t count : counts) {
        count = std::min(count, codes.size());
        for (const char* kind : {"select", "table", "choosing"}) {
            // Selects are timed on at most 10000 postcodes.
            if (std::string(kind) == "select" && count > 10000)
                continue;
            tobrin::TobrinCore core(zarn::toWide(argv[1]));
            size_t found = 0;
            const double cpu0 = cpuSeconds();
            double t = bench_tie::seconds([&] {
                if (area.empty()) {
                    tie_deps::Pcd2LatLon lookup(lookupOf(kind, core.database()), "britain_ta_pcd");
                    for (size_t i = 0; i < count; ++i)
                        found += !lookup.position(codes[i]).isNone();
                } else {
                    tie::base& db = core.database();
                    tie_deps::Pcd2Mpv lookup(core.composer(), [&db, kind] { return lookupOf(kind, db); });
                    magma::Mpv2LatLon position(core.composer());
                    for (size_t i = 0; i < count; ++i) {
                        std::u16string code;
                        for (char c : codes[i])
                            if (c != ' ')
                                code += char16_t(c);
                        found += !position.position(lookup.objects(code, {area})).isNone();
                    }
                }
            });
            const double cpu = cpuSeconds() - cpu0;
            std::printf("%8zu  %-8s %9.3f %9.3f %9.1f %9zu\n", count, kind, t, cpu, 1e6 * cpu / double(count ? count : 1),
                        found);
            std::fflush(stdout);
        }
    }
    return 0;
}
