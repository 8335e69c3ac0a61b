// The import cache under load: add then split of 1M and 4M icons and of 200k
// lines of 20 vertices, then one reading pass; 1M icons added in the order
// of x show the reading pass over data that arrives sorted by place. Each case runs in a child
// process of its own so that its peak resident memory is its own.
//
//   bench_magma_cache                 all cases, with the targets beside them
//   bench_magma_cache icons <count>   one case (prints one result line);
//   bench_magma_cache sorted <count>  icons added in the order of x
//   bench_magma_cache lines <count> <vertices>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filedriver/TempFolder.h"
#include "magma/cache/ImportCache.h"

using namespace magma;
using Clock = std::chrono::steady_clock;

namespace {

struct Result {
    long records = 0;     // objects added
    long stored = 0;      // records after the split (pieces included)
    double addSeconds = 0;    // wall clock
    double splitSeconds = 0;
    double readSeconds = 0;
    double addCpu = 0;        // processor time (user + system): steadier
    double splitCpu = 0;      // than the wall clock on a busy machine
    double readCpu = 0;       // one pass of next, current and attributes
    long peakKiB = 0;
};

double since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

Result runCase(const std::string& kind, long count, int vertices)
{
    Result r;
    r.records = count;
    {
        ImportCache cache(nullptr);
        std::mt19937 rng(42);
        // Points spread over Europe, denser in a few towns.
        std::uniform_int_distribution<int32_t> x(-36000000, 108000000), y(126000000, 252000000);
        std::normal_distribution<double> town(0.0, 200000.0);
        std::uniform_int_distribution<int32_t> step(-20000, 20000);
        std::vector<std::u16string> values{u"name", u"12", u"street 1"};
        auto t = Clock::now();
        double cpu = cpuNow();
        for (long i = 0; i < count; ++i) {
            int32_t px = x(rng), py = y(rng);
            if (i % 4 == 0) {
                px = 2000000 + int32_t(town(rng));
                py = 180000000 + int32_t(town(rng));
            }
            if (kind == "sorted") {
                // Added in the order of x, as from a source sorted by place.
                px = int32_t(-36000000 + (144000000.0 * double(i)) / double(count));
                cache.add(MpvObject<int32_t>::icon({px, py}, u"poi"), values);
            } else if (kind == "icons") {
                cache.add(MpvObject<int32_t>::icon({px, py}, u"poi"), values);
            } else {
                std::vector<TmPoint<int32_t>> v{{px, py}};
                for (int k = 1; k < vertices; ++k)
                    v.push_back({v.back().x + step(rng), v.back().y + step(rng)});
                cache.add(MpvObject<int32_t>::shape(KindLine, std::move(v)), values);
            }
        }
        r.addSeconds = since(t);
        r.addCpu = cpuNow() - cpu;
        t = Clock::now();
        cpu = cpuNow();
        cache.split();
        r.splitSeconds = since(t);
        r.splitCpu = cpuNow() - cpu;
        r.stored = cache.recordCount();
        t = Clock::now();
        cpu = cpuNow();
        MpvObject<int32_t> object;
        std::vector<std::u16string> row;
        long read = 0;
        while (cache.next()) {
            cache.current(object);
            cache.attributes(row);
            ++read;
        }
        r.readSeconds = since(t);
        r.readCpu = cpuNow() - cpu;
        if (read != r.stored)
            std::fprintf(stderr, "read %ld of %ld records\n", read, r.stored);
    }
    filedriver::removeTempFolder();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    r.peakKiB = usage.ru_maxrss;
    return r;
}

void printResult(const Result& r)
{
    std::printf("%ld %ld %.3f %.3f %.3f %.3f %.3f %.3f %ld\n", r.records, r.stored, r.addSeconds,
                r.splitSeconds, r.readSeconds, r.addCpu, r.splitCpu, r.readCpu, r.peakKiB);
}

bool runChild(const char* self, std::vector<std::string> args, Result& r)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[256] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(buf, "%ld %ld %lf %lf %lf %lf %lf %lf %ld", &r.records, &r.stored,
                       &r.addSeconds, &r.splitSeconds, &r.readSeconds, &r.addCpu, &r.splitCpu,
                       &r.readCpu, &r.peakKiB) == 9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3) {
        std::string kind = argv[1];
        long count = std::atol(argv[2]);
        int vertices = argc >= 4 ? std::atoi(argv[3]) : 20;
        printResult(runCase(kind, count, vertices));
        return 0;
    }
    struct Case { const char* name; std::vector<std::string> args; };
    const Case cases[] = {{"1M icons", {"icons", "1000000"}},
                          {"4M icons", {"icons", "4000000"}},
                          {"1M icons, in x", {"sorted", "1000000"}},
                          {"200k lines x 20", {"lines", "200000", "20"}}};
    std::printf("%-16s %8s %8s %7s %7s %7s %8s %8s %8s %11s %9s %10s\n", "case", "objects",
                "records", "add s", "split s", "read s", "add cpu", "spl cpu", "read cpu",
                "records/s*", "peak MiB", "target MiB");
    double icons1M = 0, icons4M = 0, wall1M = 0, wall4M = 0;
    for (const Case& c : cases) {
        Result r;
        if (!runChild("/proc/self/exe", c.args, r)) {
            std::printf("%-16s failed\n", c.name);
            continue;
        }
        double addSplit = r.addCpu + r.splitCpu;
        double wall = r.addSeconds + r.splitSeconds;
        std::printf("%-16s %8ld %8ld %7.2f %7.2f %7.2f %8.2f %8.2f %8.2f %11.0f %9.1f %10s\n",
                    c.name, r.records, r.stored, r.addSeconds, r.splitSeconds, r.readSeconds,
                    r.addCpu, r.splitCpu, r.readCpu, r.records / addSplit, r.peakKiB / 1024.0,
                    std::strcmp(c.name, "4M icons") == 0 ? "< 64" : "-");
        if (std::strcmp(c.name, "1M icons") == 0) {
            icons1M = addSplit;
            wall1M = wall;
        }
        if (std::strcmp(c.name, "4M icons") == 0) {
            icons4M = addSplit;
            wall4M = wall;
        }
    }
    std::printf("* objects added per second of processor time for add + split\n");
    if (icons1M > 0 && icons4M > 0)
        std::printf("4M / 1M icons, add + split: %.2f times (processor), %.2f times (wall)"
                    "   target: below 4.60 times\n",
                    icons4M / icons1M, wall4M / wall1M);
    return 0;
}
