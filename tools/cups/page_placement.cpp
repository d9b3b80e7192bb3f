// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/page_placement.h"

#include <algorithm>
#include <cmath>

#include "tools/sources/paper.h"

namespace qzout {
namespace {

// Far beyond any page a job takes, and within an int: a header's sizes are
// 32-bit numbers whose product with the resolution may not be.
constexpr double kPixelLimit = 1 << 30;

int PointsToPixels(double points, int dpi) {
    // Clamped before the cast, since converting a double beyond int's range is undefined.
    const double pixels = std::round(points * dpi / kPointsPerInch);
    return static_cast<int>(std::clamp(pixels, -kPixelLimit, kPixelLimit));
}

}  // namespace

Placement PlaceOnPrintableArea(const RasterPageFacts &header) {
    const Placement asItIs{0, 0, header.width, header.height};
    const int dpiX = header.dpiX;
    const int dpiY = header.dpiY;
    const double paperWidth = header.pageSize[0];
    const double paperHeight = header.pageSize[1];
    if (dpiX <= 0 || dpiY <= 0 || paperWidth == 0 || paperHeight == 0) return asItIs;

    const std::array<unsigned, 4> &box = header.imagingBox;
    const bool hasBox = box[0] != 0 || box[1] != 0 || box[2] != 0 || box[3] != 0;
    const double rasterLeft = hasBox ? box[0] : header.margins[0];
    const double rasterTop = hasBox ? box[3] : header.margins[1] + header.height * kPointsPerInch / dpiY;

    Placement placement;
    placement.width = PointsToPixels(paperWidth - 2 * kPrintableMarginPoints, dpiX);
    placement.height = PointsToPixels(paperHeight - 2 * kPrintableMarginPoints, dpiY);
    if (placement.width < 1 || placement.height < 1) return asItIs;
    placement.left = PointsToPixels(rasterLeft - kPrintableMarginPoints, dpiX);
    // Points count up from the paper's foot, lines down from its head: a raster reaching the top
    // of 792-point paper gives 792 - 9 - 792 = -9 points, -75 lines at 600 dpi.
    placement.top = PointsToPixels(paperHeight - kPrintableMarginPoints - rasterTop, dpiY);
    return placement;
}

}  // namespace qzout
