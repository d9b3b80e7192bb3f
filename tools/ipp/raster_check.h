// SPDX-License-Identifier: Apache-2.0
// The check of a raster page header against what the printer advertised,
// made before anything is allocated for the page. PAPPL passes some
// headers through unchecked (an unadvertised colour space or resolution in
// PWG raster reaches the driver as it is), so the driver checks each page
// itself: the colour space and bits (sgray_8 or srgb_8), a square resolution the driver offers, a paper size
// it offers, a raster no wider or longer than that paper at that resolution, and line bytes that match the
// width.
#pragma once

#include <cups/raster.h>

#include <string>

#include "tools/ipp/driver_offer.h"
#include "tools/ipp/media_sizes.h"
#include "tools/sources/page_source.h"

namespace qzout {

// What an accepted header says, for the page's rendering.
struct CheckedRaster {
    const MediaSize *size = nullptr;  // the header's paper
    int dpi = 0;
    int width = 0;   // pixels of each line
    int height = 0;  // lines
    ColourSpace space = ColourSpace::kGrey;
    int bitsPerPixel = 8;  // 8 (sgray_8) or 24 (srgb_8)
    int bytesPerLine = 0;
};

// True with `checked` filled when `header` is one `offer` advertises;
// otherwise false with a message that says which field is wrong and what
// the printer takes. `fallbackSize` is the job's paper, used when the
// header states no paper size.
bool CheckRasterHeader(const cups_page_header2_t &header, const DriverOffer &offer,
                       const MediaSize &fallbackSize, CheckedRaster &checked, std::string &error);

}  // namespace qzout
