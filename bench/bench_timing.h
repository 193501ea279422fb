// Timing shared by the benchmarks: the median of several runs of a piece of
// work, in milliseconds; a run that fails ends the benchmark. And the one
// way each states a figure against its aim.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench_timing {

inline double MedianMs(int runs, const std::function<bool()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "a benchmark run failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The same with a preparation before each run that is not timed.
inline double MedianMs(int runs, const std::function<void()> &prepare,
                       const std::function<bool()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        ms.push_back(MedianMs(1, work));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// A figure beside its baseline: a line for the reader with the aim and
// whether it is met, and a tab-separated line "result NAME BASELINE RATIO AIM
// MS BASELINE_MS" that bench/run.sh gathers into its table. An aim of 0 is
// none: the ratio is only shown.
inline void Report(const char *name, const char *baseline, double ms, double baselineMs,
                   double aim)
{
    const double ratio = ms / baselineMs;
    if (aim > 0)
        std::printf("%s: %.1f ms beside %.1f ms, ratio %.2f to %s (aim: within %.2f: %s)\n", name,
                    ms, baselineMs, ratio, baseline, aim, ratio <= aim ? "met" : "not met");
    else
        std::printf("%s: %.1f ms beside %.1f ms, ratio %.2f to %s (no aim)\n", name, ms,
                    baselineMs, ratio, baseline);
    std::printf("result\t%s\t%s\t%.3f\t%g\t%.3f\t%.3f\n", name, baseline, ratio, aim, ms,
                baselineMs);
    std::fflush(stdout);
}

} // namespace bench_timing
