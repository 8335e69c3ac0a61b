// Points per second of TMercator and GaussKrueger, forward and backward,
// through the converter's numeric path (map unit in, rounded source numbers
// out, and back), next to PROJ's proj_trans on the same million points.
//
//   bench_convertor_throughput [points]
#include <proj.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "convertor/PlanarProjector.h"

namespace {

constexpr double msecToRadians = 4.84813681109536e-9;
// The machine may be shared: the two sides run in alternating rounds, each
// is timed in processor time of this thread, and the best round counts.
constexpr int rounds = 9;

struct Projection {
    const char* title;
    const char* recipe;
    const char* proj;
    double lon0, lon1, lat0, lat1;   // degrees
};

const Projection projections[] = {
    {"TMercator (British National Grid)",
     "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]",
     "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 "
     "+a=6377563.396 +b=6356256.909",
     -6.5, 1.8, 49.9, 60.9},
    {"GaussKrueger (UTM zone 32)", "[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]",
     "+proj=utm +zone=32 +a=6378137 +b=6356752.314", 6, 12, 0, 84},
};

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Processor time of this thread, so that other processes on the machine
// take nothing from the figures.
template <class F>
double seconds(F&& run)
{
    const double start = threadSeconds();
    run();
    return threadSeconds() - start;
}

// Best times of two runs measured in alternation.
template <class A, class B>
std::pair<double, double> bestOfBoth(A&& a, B&& b)
{
    double bestA = 1e30, bestB = 1e30;
    for (int r = 0; r < rounds; ++r) {
        bestA = std::min(bestA, seconds(a));
        bestB = std::min(bestB, seconds(b));
    }
    return {bestA, bestB};
}

void row(const char* direction, size_t n, double ours, double proj)
{
    std::printf("  %-9s  ours %7.2f M points/s   PROJ proj_trans %7.2f M points/s   ratio %5.2f\n",
                direction, n / ours / 1e6, n / proj / 1e6, proj / ours);
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    PJ_CONTEXT* ctx = proj_context_create();
    std::printf("%zu points, best of %d rounds (thread processor time); PROJ %s\n", n, rounds,
                proj_info().release);
    double sink = 0;

    for (const Projection& p : projections) {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> lon(p.lon0, p.lon1), lat(p.lat0, p.lat1);
        std::vector<convertor::Point> map(n);
        for (auto& point : map) {
            point.x = static_cast<int32_t>(std::floor(lon(random) * 3600000 + 0.5));
            point.y = static_cast<int32_t>(std::floor(lat(random) * 3600000 + 0.5));
        }

        convertor::PlanarProjector projector;
        projector.setRecipe(p.recipe);
        if (projector.status() != 3) {
            std::fprintf(stderr, "recipe not numeric: %s\n", p.recipe);
            return 1;
        }
        PJ* pj = proj_create(ctx, p.proj);
        if (!pj) {
            std::fprintf(stderr, "PROJ cannot build %s\n", p.proj);
            return 1;
        }

        // Forward: map unit -> source metres.
        std::vector<convertor::Point> work(n);
        std::vector<PJ_COORD> coords(n);
        const auto [oursForward, projForward] = bestOfBoth(
            [&] {
                std::copy(map.begin(), map.end(), work.begin());
                projector.toSourcePoints(work);
            },
            [&] {
                for (size_t i = 0; i < n; ++i) {
                    PJ_COORD c =
                        proj_coord(map[i].x * msecToRadians, map[i].y * msecToRadians, 0, 0);
                    coords[i] = proj_trans(pj, PJ_FWD, c);
                }
            });
        std::vector<convertor::Point> source = work;

        // Backward: source metres -> map unit.
        const auto [oursBackward, projBackward] = bestOfBoth(
            [&] {
                std::copy(source.begin(), source.end(), work.begin());
                projector.fromSourcePoints(work);
            },
            [&] {
                for (size_t i = 0; i < n; ++i) {
                    PJ_COORD c = proj_coord(source[i].x, source[i].y, 0, 0);
                    coords[i] = proj_trans(pj, PJ_INV, c);
                }
            });

        // Both sides must have computed the same thing: compare a sample.
        double worst = 0;
        for (size_t i = 0; i < n; i += 997) {
            PJ_COORD c = proj_trans(pj, PJ_FWD,
                                    proj_coord(map[i].x * msecToRadians, map[i].y * msecToRadians, 0, 0));
            worst = std::max(worst, std::hypot(c.xy.x - source[i].x, c.xy.y - source[i].y));
            sink += coords[i].lp.lam;
        }
        std::printf("%s  (largest forward difference in the sample %.3f m, rounding included)\n",
                    p.title, worst);
        row("forward", n, oursForward, projForward);
        row("backward", n, oursBackward, projBackward);
        proj_destroy(pj);
    }
    proj_context_destroy(ctx);
    return sink == 12345.678 ? 1 : 0;
}
