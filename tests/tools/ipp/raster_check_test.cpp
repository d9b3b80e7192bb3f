// SPDX-License-Identifier: Apache-2.0
// Every page header the printer application's driver gets is checked
// against what the printer advertised before anything is made for the
// page: a table of headers, each changed from a good A4 sRGB page in one
// field, with what the check must say.
#include "tools/ipp/raster_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/modes/print_modes.h"

namespace qzout {
namespace {

constexpr int kBandHeight = 16;

// An A4 page at 600 dpi in srgb_8 as PAPPL lays it out: the whole sheet
// of the PWG size (210 mm: 4960 pixels), PageSize in points.
cups_page_header2_t GoodHeader() {
    cups_page_header2_t header{};
    header.cupsColorSpace = CUPS_CSPACE_SRGB;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 24;
    header.HWResolution[0] = header.HWResolution[1] = 600;
    header.PageSize[0] = 595;
    header.PageSize[1] = 842;
    header.cupsWidth = 4960;
    header.cupsHeight = 7015;
    header.cupsBytesPerLine = 4960 * 3;
    return header;
}

struct Case {
    const char *what;
    std::function<void(cups_page_header2_t &)> change;
    const char *says;  // null: accepted
};

TEST(RasterCheck, EachHeaderIsCheckedAgainstWhatThePrinterAdvertised) {
    const DriverOffer offer = OfferOf(FindNamedMode("standard")->mode, kBandHeight);
    const MediaSize &a4 = MediaSizes()[0];
    const Case cases[] = {
        {"a good srgb_8 page", [](cups_page_header2_t &) {}, nullptr},
        {"a good sgray_8 page",
         [](cups_page_header2_t &h) {
             h.cupsColorSpace = CUPS_CSPACE_SW;
             h.cupsBitsPerPixel = 8;
             h.cupsBytesPerLine = h.cupsWidth;
         },
         nullptr},
        {"no paper stated: the job's", [](cups_page_header2_t &h) { h.PageSize[0] = h.PageSize[1] = 0; },
         nullptr},
        {"16 bits per colour",
         [](cups_page_header2_t &h) {
             h.cupsBitsPerColor = 16;
             h.cupsBitsPerPixel = 48;
             h.cupsBytesPerLine = h.cupsWidth * 6;
         },
         "16 bits per colour is not one this printer takes"},
        {"cmyk_8, not advertised",
         [](cups_page_header2_t &h) {
             h.cupsColorSpace = CUPS_CSPACE_CMYK;
             h.cupsBitsPerPixel = 32;
         },
         "colour space 6 at 8 bits per colour is not one"},
        {"black_1, not advertised",
         [](cups_page_header2_t &h) {
             h.cupsColorSpace = CUPS_CSPACE_K;
             h.cupsBitsPerColor = 1;
             h.cupsBitsPerPixel = 1;
         },
         "colour space 3 at 1 bits per colour is not one"},
        {"banded order", [](cups_page_header2_t &h) { h.cupsColorOrder = CUPS_ORDER_BANDED; }, "is not one"},
        {"1200 dpi, which standard cannot print on every size",
         [](cups_page_header2_t &h) { h.HWResolution[0] = h.HWResolution[1] = 1200; },
         "resolution 1200x1200 dpi is not one this printer offers (300, 600 dpi)"},
        {"a resolution of its own", [](cups_page_header2_t &h) { h.HWResolution[1] = 300; }, "600x300 dpi"},
        {"a paper of no size offered", [](cups_page_header2_t &h) { h.PageSize[0] = 500; },
         "paper of 500 x 842 points is not a size"},
        {"wider than its paper",
         [](cups_page_header2_t &h) {
             h.cupsWidth = 5100;
             h.cupsBytesPerLine = 5100 * 3;
         },
         "5100 x 7015 pixels is larger than its paper A4 at 600 dpi (4958 x 7017)"},
        {"longer than its paper", [](cups_page_header2_t &h) { h.cupsHeight = 8000; },
         "larger than its paper"},
        {"an empty page", [](cups_page_header2_t &h) { h.cupsHeight = 0; }, "is empty"},
        {"line bytes that do not match the width", [](cups_page_header2_t &h) { h.cupsBytesPerLine -= 1; },
         "line length of 14879 bytes does not match its width (14880 bytes)"},
    };
    for (const Case &row : cases) {
        cups_page_header2_t header = GoodHeader();
        row.change(header);
        CheckedRaster checked;
        std::string error;
        const bool accepted = CheckRasterHeader(header, offer, a4, checked, error);
        if (row.says == nullptr) {
            EXPECT_TRUE(accepted) << row.what << ": " << error;
            EXPECT_EQ(checked.size, &a4) << row.what;
            EXPECT_EQ(checked.bytesPerLine, static_cast<int>(header.cupsBytesPerLine)) << row.what;
        } else {
            EXPECT_FALSE(accepted) << row.what;
            EXPECT_NE(error.find(row.says), std::string::npos) << row.what << ": " << error;
        }
    }
}

// Each driver offers only what its mode prints on every size it offers.
TEST(DriverOffer, ResolutionsAreThoseAtWhichTheModePrintsEveryOfferedSize) {
    struct Row {
        const char *mode;
        std::vector<int> resolutions;
    };
    const Row rows[] = {
        {"standard", {300, 600}},    // nine-level black runs out of room at 1200 dpi
        {"photo6", {300, 600}},      // packed: up to 8.5 inches at 1200 dpi, A3 is wider
        {"mono", {300, 600, 1200}},  // one bit: every size at every resolution
        {"cmyk1", {300, 600, 1200}},
    };
    for (const Row &row : rows) {
        const DriverOffer offer = OfferOf(FindNamedMode(row.mode)->mode, kBandHeight);
        EXPECT_EQ(offer.resolutions, row.resolutions) << row.mode;
        EXPECT_EQ(offer.sizes.size(), MediaSizes().size()) << row.mode << ": every PPD size at 300 dpi";
    }
}

}  // namespace
}  // namespace qzout
