// SPDX-License-Identifier: Apache-2.0
#include "bench/libtiff_baseline.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/tiff_packbits.h"

namespace qzbench {
namespace {

// libtiff's PackBits encoder over the page's planes; manual time: the
// strip writes alone.
void BenchTiffPage(benchmark::State &state, const RasterPage &page) {
    TiffPackBits encoder(page);
    std::uint64_t codeBytes = 0;
    std::string error;
    for (auto _ : state) {
        double seconds = 0;
        if (!encoder.EncodePage(seconds, codeBytes, error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave the loop by itself, so the break has to.
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.bytes.size()));
    state.counters["code_bytes"] = benchmark::Counter(static_cast<double>(codeBytes));
    // Below 1 the code is smaller than the raster: 25 bytes from 100 give 0.25.
    state.counters["code_ratio"] =
        benchmark::Counter(static_cast<double>(codeBytes) / static_cast<double>(page.bytes.size()));
}

}  // namespace

void RegisterLibtiffBenchmark(const std::string &pageName, const RasterPage &page) {
    benchmark::RegisterBenchmark(("Libtiff/" + pageName).c_str(),
                                 [&page](benchmark::State &state) { BenchTiffPage(state, page); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace qzbench
