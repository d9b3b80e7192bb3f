// SPDX-License-Identifier: Apache-2.0
#include "bench/ratio_table.h"

#include <cstdio>

namespace qzbench {
namespace {

constexpr double kMilliseconds = 1e3;

// "12.3" or "-" for a time that was not measured.
std::string Milliseconds(double seconds) {
    if (seconds < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds * kMilliseconds);
    return text;
}

// How many times faster `seconds` is than `baseline`, or "-".
std::string Ratio(double baseline, double seconds, const char *suffix) {
    // Zero is refused along with the negative marker because it is the divisor. A baseline of
    // 0.030 s against 0.012 s gives 2.50, so above 1 means faster than the baseline.
    if (baseline < 0 || seconds <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%s", baseline / seconds, suffix);
    return text;
}

}  // namespace

void BestTimeReporter::ReportRuns(const std::vector<Run> &runs) {
    for (const Run &run : runs) {
        // Aggregates such as mean and standard deviation arrive as runs too and would spoil the
        // minimum.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
        // The adjusted time is per iteration in the run's own unit; dividing by the unit's
        // multiplier gives seconds, so 12.5 ms becomes 0.0125.
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The bare function name leaves out suffixes such as the repetition count, so all
        // repetitions share one entry.
        const std::string &name = run.run_name.function_name;
        const auto found = best_.find(name);
        if (found == best_.end() || seconds < found->second) best_[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
}

double BestTimeReporter::BestSeconds(const std::string &name) const {
    const auto found = best_.find(name);
    return found == best_.end() ? -1.0 : found->second;
}

void PrintRatioTable(const BestTimeReporter &times, const std::vector<PageRow> &pages,
                     const std::vector<std::string> &bodies) {
    std::printf(
        "\nBest times of this run (ms); x libtiff: libtiff's time / the library's; "
        "of memcpy: memcpy's time / the library's\n");
    std::printf("%-20s %8s %9s %9s", "page", "MB", "memcpy", "libtiff");
    for (const std::string &body : bodies) {
        std::printf(" | %9s %9s %9s", body.c_str(), "x libtiff", "of memcpy");
    }
    std::printf("\n");
    for (const PageRow &page : pages) {
        const double memcpySeconds = times.BestSeconds("Memcpy/" + page.name);
        const double tiffSeconds = times.BestSeconds("Libtiff/" + page.name);
        // A page with no time at all, for example one filtered out, gets no row; a single measured
        // column is enough to keep it.
        bool any = memcpySeconds >= 0 || tiffSeconds >= 0;
        for (const std::string &body : bodies)
            any = any || times.BestSeconds("Page/" + page.name + "/" + body) >= 0;
        if (!any) continue;
        std::printf("%-20s %8.1f %9s %9s", page.name.c_str(), page.megabytes,
                    Milliseconds(memcpySeconds).c_str(), Milliseconds(tiffSeconds).c_str());
        for (const std::string &body : bodies) {
            const double seconds = times.BestSeconds("Page/" + page.name + "/" + body);
            std::printf(" | %9s %9s %9s", Milliseconds(seconds).c_str(),
                        Ratio(tiffSeconds, seconds, "x").c_str(), Ratio(memcpySeconds, seconds, "").c_str());
        }
        std::printf("\n");
    }
}

}  // namespace qzbench
