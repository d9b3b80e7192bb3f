// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/raster_check.h"

#include <algorithm>
#include <cmath>

namespace qzout {
namespace {

constexpr int kPointsPerInchWhole = 72;

// A client lays its page out from the PWG size (A4: 210 mm, 4960 pixels at
// 600 dpi), the paper table has it in whole points (595: 4958 pixels): a
// raster may be a point and a pixel wider or longer than the paper.
int PixelSlack(int dpi) {
    // The points per inch are divided in with rounding up, then one pixel is added: at 600 dpi,
    // 671 / 72 gives 9, so the slack is 10 and A4 may be up to 4968 pixels wide, which lets 4960
    // through.
    return (dpi + kPointsPerInchWhole - 1) / kPointsPerInchWhole + 1;
}

bool Offered(const DriverOffer &offer, const MediaSize *size) {
    // Compares addresses, not dimensions, so a size must be the very entry the offer points to; an
    // equal copy would be refused.
    return std::find(offer.sizes.begin(), offer.sizes.end(), size) != offer.sizes.end();
}

bool Offered(const DriverOffer &offer, int dpi) {
    return std::find(offer.resolutions.begin(), offer.resolutions.end(), dpi) != offer.resolutions.end();
}

std::string ListOf(const DriverOffer &offer) {
    std::string list;
    for (const int dpi : offer.resolutions) list += (list.empty() ? "" : ", ") + std::to_string(dpi);
    return list;
}

// The raster type of the header's colour space and depth, when it is one
// the driver advertises.
bool CheckType(const cups_page_header2_t &header, CheckedRaster &checked, std::string &error) {
    const unsigned bits = header.cupsBitsPerColor;
    const cups_cspace_t space = header.cupsColorSpace;
    const bool chunked = header.cupsColorOrder == CUPS_ORDER_CHUNKED;
    // Chunked order keeps a pixel's samples side by side, which is how PushedPage reads a line.
    // Both depths are compared, so padded pixels, such as 32 bits for three colours, are refused.
    if (chunked && space == CUPS_CSPACE_SW && bits == 8 && header.cupsBitsPerPixel == 8) {
        checked.space = ColourSpace::kGrey;
        checked.bitsPerPixel = 8;
        return true;
    }
    if (chunked && space == CUPS_CSPACE_SRGB && bits == 8 && header.cupsBitsPerPixel == 24) {
        checked.space = ColourSpace::kRgb;
        checked.bitsPerPixel = 24;
        return true;
    }
    error = "the raster's colour space " + std::to_string(space) + " at " + std::to_string(bits) +
            " bits per colour is not one this printer takes (sgray_8, srgb_8)";
    return false;
}

}  // namespace

bool CheckRasterHeader(const cups_page_header2_t &header, const DriverOffer &offer,
                       const MediaSize &fallbackSize, CheckedRaster &checked, std::string &error) {
    // Starts from a blank result and fills it in step by step, so after a false return it may be
    // half filled and must not be used.
    checked = CheckedRaster{};
    if (!CheckType(header, checked, error)) return false;
    const int dpiX = static_cast<int>(header.HWResolution[0]);
    const int dpiY = static_cast<int>(header.HWResolution[1]);
    // One figure serves both directions from here on, so unequal resolutions are refused even when
    // each is offered by itself.
    if (dpiX != dpiY || !Offered(offer, dpiX)) {
        error = "the raster's resolution " + std::to_string(header.HWResolution[0]) + "x" +
                std::to_string(header.HWResolution[1]) + " dpi is not one this printer offers (" +
                ListOf(offer) + " dpi)";
        return false;
    }
    checked.dpi = dpiX;
    // A header with either side 0 states no paper, and the job's chosen size is used in its place.
    // That size must pass the offer check too.
    const bool statesPaper = header.PageSize[0] != 0 && header.PageSize[1] != 0;
    checked.size =
        statesPaper ? FindMediaSizeByPoints(header.PageSize[0], header.PageSize[1]) : &fallbackSize;
    // The lookup gives null for unknown dimensions, so null is tested before the size is used.
    if (checked.size == nullptr || !Offered(offer, checked.size)) {
        error = "the raster's paper of " + std::to_string(header.PageSize[0]) + " x " +
                std::to_string(header.PageSize[1]) + " points is not a size this printer offers";
        return false;
    }
    const int paperWidth = PointsAsPixels(checked.size->paper->widthPoints, checked.dpi);
    const int paperHeight = PointsAsPixels(checked.size->paper->heightPoints, checked.dpi);
    if (header.cupsWidth < 1 || header.cupsHeight < 1) {
        error = "the raster page is empty (" + std::to_string(header.cupsWidth) + " x " +
                std::to_string(header.cupsHeight) + " pixels)";
        return false;
    }
    const int slack = PixelSlack(checked.dpi);
    // Compared as unsigned, so a huge width from the header stays huge and is refused, where a
    // cast to int could make it negative and let it pass. The casts to int below depend on this
    // bound.
    if (header.cupsWidth > static_cast<unsigned>(paperWidth + slack) ||
        header.cupsHeight > static_cast<unsigned>(paperHeight + slack)) {
        error = "the raster of " + std::to_string(header.cupsWidth) + " x " +
                std::to_string(header.cupsHeight) + " pixels is larger than its paper " +
                std::string(checked.size->paper->ppdName) + " at " + std::to_string(checked.dpi) + " dpi (" +
                std::to_string(paperWidth) + " x " + std::to_string(paperHeight) + ")";
        return false;
    }
    checked.width = static_cast<int>(header.cupsWidth);
    checked.height = static_cast<int>(header.cupsHeight);
    // Rounds the bits up to whole bytes: 4960 pixels at 24 bits are 119040 bits, or 14880 bytes.
    // The width is already bounded by the paper, which keeps the product small.
    const unsigned lineBytes = (header.cupsWidth * static_cast<unsigned>(checked.bitsPerPixel) + 7) / 8;
    // The length must match exactly, because TakeRow works out its reads from the width and never
    // looks at the line's length.
    if (header.cupsBytesPerLine != lineBytes) {
        error = "the raster's line length of " + std::to_string(header.cupsBytesPerLine) +
                " bytes does not match its width (" + std::to_string(lineBytes) + " bytes)";
        return false;
    }
    checked.bytesPerLine = static_cast<int>(lineBytes);
    return true;
}

}  // namespace qzout
