#pragma once
// Timing helpers shared by the relation store's benchmarks: the wall time of
// one call, and the median with the lowest and highest of several runs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench_tie {

inline double seconds(const std::function<void()>& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct spread {
    double median, low, high;
};

inline spread of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace bench_tie
