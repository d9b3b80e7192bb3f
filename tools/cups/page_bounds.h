// SPDX-License-Identifier: Apache-2.0
// What a page of the raster may ask of the printer, checked before anything
// is made for it: its paper no larger than the largest the printer takes,
// its resolution one the printer prints and the same on every page of the
// job, and its copies no more than CUPS lets a job ask for. The largest
// paper is the paper table's (tools/sources/paper.h), whose sizes are the
// PPD's: a page fits when its paper and its raster are each no wider than
// the widest and no longer than the longest. A page past any
// bound is refused with the reason, so that a few bytes of raster cannot
// ask for minutes of work or endless paper.
#pragma once

#include <array>
#include <string>

#include "tools/cups_raster/cups_raster_source.h"

namespace qzout {

// The resolutions the printer prints (the PPD's Resolution choices), the
// same across and down.
inline constexpr std::array<int, 3> kPrinterResolutions = {300, 600, 1200};

// The most copies of a page: cupsd's default MaxCopies. cupsd refuses a
// job asking for more copies than MaxCopies, so a page asking for more
// did not come from a job CUPS took as configured by default; a printer's
// job meaning more copies than that is a mistake, not an order.
inline constexpr int kMaxPageCopies = 9999;

class PageBounds {
public:
    // Checks one page, in stream order. The first page checked sets the
    // job's resolution. False with the reason ("the paper is 8000 x 1048575
    // points, larger than ...") for a page that is refused.
    bool Check(const RasterPageFacts &page, std::string &error);

private:
    int jobDpiX_ = 0;  // the first page's resolution; 0 before it
    int jobDpiY_ = 0;
};

}  // namespace qzout
