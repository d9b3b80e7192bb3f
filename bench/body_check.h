// SPDX-License-Identifier: Apache-2.0
// What makes a benchmark run a correctness run as well (the only use of a
// run under an emulator, whose times say nothing about speed): every
// encoder body of this build prints each page into the same command
// stream, byte for byte, as the scalar body.
#pragma once

#include <string>
#include <vector>

#include "bench/raster_file.h"

namespace qzbench {

// Prints `page` on the scalar body, then on each other body of this build
// and processor (the dispatch capped to each level, as the benchmarks cap
// it), and compares every stream with the scalar one. Returns "" when all
// are equal, else what differs: the body, the first differing byte and the
// lengths. `bodies` receives the names of the bodies compared. Leaves the
// dispatch capped to the processor's best body, as it is uncapped.
std::string CompareBodiesWithScalar(const RasterPage &page, std::vector<std::string> &bodies);

}  // namespace qzbench
