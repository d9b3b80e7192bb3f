// SPDX-License-Identifier: Apache-2.0
// The page benchmark's closing table: for each page, the library's time
// beside libtiff's PackBits encoder and memcpy over the same raster bytes,
// as ratios. Every figure is the best (lowest) time of its benchmark over
// the repetitions of this one run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qzbench {

// The console output as usual, and the best time of every benchmark by
// its name.
class BestTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    // Seconds per iteration, or a negative value when the benchmark did not
    // run (filtered out, or it failed).
    double BestSeconds(const std::string &name) const;

private:
    std::map<std::string, double> best_;
};

struct PageRow {
    std::string name;  // the page's part of the benchmark names
    double megabytes;  // raster bytes of the page, in millions
};

// Prints the table of `pages` for the library bodies `bodies` (names as in
// the benchmarks: Page/<page>/<body>, Libtiff/<page>, Memcpy/<page>).
void PrintRatioTable(const BestTimeReporter &times, const std::vector<PageRow> &pages,
                     const std::vector<std::string> &bodies);

}  // namespace qzbench
