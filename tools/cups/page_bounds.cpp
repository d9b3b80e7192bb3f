// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/page_bounds.h"

#include <algorithm>

#include "tools/sources/paper.h"

namespace qzout {
namespace {

// The casts drop fractions, so 595.3 points reads as 595; the comparisons use the full values.
std::string Points(double width, double length) {
    return std::to_string(static_cast<long long>(width)) + " x " +
           std::to_string(static_cast<long long>(length)) + " points";
}

bool FitsLargestPaper(double width, double length) {
    const PaperExtent largest = LargestPaper();
    return width <= largest.widthPoints && length <= largest.heightPoints;
}

std::string LargestPaperText() {
    const PaperExtent largest = LargestPaper();
    return "the largest paper the printer takes (" + Points(largest.widthPoints, largest.heightPoints) + ")";
}

bool PrinterResolution(int dpiX, int dpiY) {
    // Both directions must agree, so 600 x 300 is refused although each number is in the list.
    return dpiX == dpiY && std::find(kPrinterResolutions.begin(), kPrinterResolutions.end(), dpiX) !=
                               kPrinterResolutions.end();
}

std::string Resolution(int dpiX, int dpiY) {
    return std::to_string(dpiX) + " x " + std::to_string(dpiY) + " dpi";
}

// The paper named by the header, and the extent of its raster at its
// resolution: both must fit, since a raster larger than its paper is read
// whole.
bool CheckSize(const RasterPageFacts &page, std::string &error) {
    if (!FitsLargestPaper(page.pageSize[0], page.pageSize[1])) {
        error = "the paper is " + Points(page.pageSize[0], page.pageSize[1]) + ", larger than " +
                LargestPaperText();
        return false;
    }
    if (page.dpiX <= 0 || page.dpiY <= 0) return true;  // the resolution check refuses it
    // Pixels become points through the resolution: 9600 pixels at 600 dpi are 16 inches, or 1152
    // points. The division relies on the return above for zero or negative resolutions.
    const double width = page.width * kPointsPerInch / page.dpiX;
    const double length = page.height * kPointsPerInch / page.dpiY;
    if (!FitsLargestPaper(width, length)) {
        error = "the raster is " + std::to_string(page.width) + " x " + std::to_string(page.height) +
                " pixels at " + Resolution(page.dpiX, page.dpiY) + " (" + Points(width, length) +
                "), larger than " + LargestPaperText();
        return false;
    }
    return true;
}

}  // namespace

bool PageBounds::Check(const RasterPageFacts &page, std::string &error) {
    if (!CheckSize(page, error)) return false;
    if (!PrinterResolution(page.dpiX, page.dpiY)) {
        error = "the resolution " + Resolution(page.dpiX, page.dpiY) +
                " is not one the printer prints (300, 600 or 1200 dpi, the same across and down)";
        return false;
    }
    // Zero can mark "not set yet" because only listed, positive resolutions get this far. The page
    // that sets the values then passes the comparison below against itself, and a page refused
    // earlier leaves them unset.
    if (jobDpiX_ == 0) {
        jobDpiX_ = page.dpiX;
        jobDpiY_ = page.dpiY;
    }
    if (page.dpiX != jobDpiX_ || page.dpiY != jobDpiY_) {
        error = "the resolution " + Resolution(page.dpiX, page.dpiY) + " differs from the job's " +
                Resolution(jobDpiX_, jobDpiY_) + " (its first page's): a job prints at one resolution";
        return false;
    }
    if (page.copies > kMaxPageCopies) {
        error = std::to_string(page.copies) + " copies asked for, more than the " +
                std::to_string(kMaxPageCopies) + " a job may have (CUPS's MaxCopies)";
        return false;
    }
    return true;
}

}  // namespace qzout
