// SPDX-License-Identifier: Apache-2.0
// Writes the worst small raster (worst_raster.h) to standard output, for
// measuring the filter's time on it:
//   write_worst_raster > worst.ras; time rastertoqz 1 u t 1 "" worst.ras > /dev/null
#include <unistd.h>

#include "tests/tools/apps/rastertoqz/worst_raster.h"

int main() {
    const std::vector<std::uint8_t> raster = qzout::testing::WorstSmallRaster();
    return ::write(STDOUT_FILENO, raster.data(), raster.size()) == static_cast<ssize_t>(raster.size()) ? 0
                                                                                                       : 1;
}
