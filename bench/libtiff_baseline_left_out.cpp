// SPDX-License-Identifier: Apache-2.0
// The build without libtiff: its page benchmarks have no libtiff baseline,
// and the closing table shows "-" in its column.
#include "bench/libtiff_baseline.h"

namespace qzbench {

void RegisterLibtiffBenchmark(const std::string &, const RasterPage &) {}

}  // namespace qzbench
