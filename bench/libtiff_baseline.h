// SPDX-License-Identifier: Apache-2.0
// The page benchmark's libtiff baseline: libtiff's PackBits encoder over a
// page's raster bytes (see tiff_packbits.h), registered beside the
// library's benchmarks of the page. A build without libtiff
// (QZ_BENCH_LIBTIFF OFF: a cross build run under an emulator) has none.
#pragma once

#include <string>

#include "bench/raster_file.h"

namespace qzbench {

// Registers Libtiff/<pageName> over `page`, which must outlive the run;
// does nothing in a build without libtiff.
void RegisterLibtiffBenchmark(const std::string &pageName, const RasterPage &page);

}  // namespace qzbench
