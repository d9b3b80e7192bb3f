// SPDX-License-Identifier: Apache-2.0
// The smallest raster that asks the most of the filter: one page of one
// pixel (16-bit black, compressed) on a paper of 8000 x 1048575 points at
// 72 dpi, whose printable area is 7982 x 1048557 pixels. 1,804 bytes as
// libcups writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/tools/cups_raster/raster_stream.h"

namespace qzout::testing {

inline constexpr unsigned kWorstPaperWidth = 8000;
inline constexpr unsigned kWorstPaperLength = 1048575;
inline constexpr unsigned kWorstDpi = 72;

inline std::vector<std::uint8_t> WorstSmallRaster() {
    RasterPageSpec page{MakeRasterHeader(1, 1, CUPS_CSPACE_K, 1, 16, CUPS_ORDER_CHUNKED), {}};
    page.header.HWResolution[0] = page.header.HWResolution[1] = kWorstDpi;
    page.header.PageSize[0] = kWorstPaperWidth;
    page.header.PageSize[1] = kWorstPaperLength;
    page.header.cupsPageSize[0] = static_cast<float>(kWorstPaperWidth);
    page.header.cupsPageSize[1] = static_cast<float>(kWorstPaperLength);
    page.byte = [](int, std::size_t) -> std::uint8_t { return 0xFF; };
    return WriteRasterStream({page}, true);
}

}  // namespace qzout::testing
