// SPDX-License-Identifier: Apache-2.0
// Where a raster lands on the printable area (the paper less 1/8 inch on
// every side), worked out by hand for the headers the filter meets.
#include "tools/cups/page_placement.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

RasterPageFacts Header(int width, int height, int dpi, std::array<unsigned, 2> paper,
                       std::array<unsigned, 4> box, std::array<unsigned, 2> margins = {}) {
    RasterPageFacts facts;
    facts.width = width;
    facts.height = height;
    facts.dpiX = dpi;
    facts.dpiY = dpi;
    facts.pageSize = paper;
    facts.imagingBox = box;
    facts.margins = margins;
    return facts;
}

TEST(PagePlacement, TheRasterLandsWhereItsHeaderSaysOnThePrintableArea) {
    struct Row {
        const char *shows;
        RasterPageFacts header;
        Placement expected;
    };
    // clang-format off
    const Row rows[] = {
        // gs with the PPD: the raster is the imageable area, 577 x 824 points.
        {"A4 at 600 dpi, the PPD's imageable area", Header(4808, 6867, 600, {595, 842}, {9, 9, 586, 833}),
         {0, 0, 4808, 6867}},
        // (595 - 18) x 300 / 72 = 2404.2, (842 - 18) x 300 / 72 = 3433.3.
        {"A4 at 300 dpi", Header(2404, 3433, 300, {595, 842}, {9, 9, 586, 833}), {0, 0, 2404, 3433}},
        // The whole paper: the margin, 9 points = 75 pixels at 600 dpi, is cut.
        {"the whole Letter paper at 600 dpi", Header(5100, 6600, 600, {612, 792}, {0, 0, 612, 792}),
         {-75, -75, 4950, 6450}},
        // 36-point margins: the raster starts 27 points (225 pixels) in.
        {"half-inch margins", Header(4500, 6000, 600, {612, 792}, {36, 36, 576, 756}), {225, 225, 4950, 6450}},
        // No bounding box: Margins gives the lower left corner; the raster's
        // 300 lines at 300 dpi are 72 points tall, so its top is 90 points up,
        // 842 - 9 - 90 = 743 points (3096 pixels) below the printable top.
        {"no bounding box, margins instead", Header(100, 300, 300, {595, 842}, {0, 0, 0, 0}, {18, 18}),
         {38, 3096, 2404, 3433}},
        // 3508 lines at 300 dpi are 841.92 points: the top 0.08 points below
        // the paper's.
        {"no bounding box or margins: the paper's corner", Header(2480, 3508, 300, {595, 842}, {0, 0, 0, 0}),
         {-38, -37, 2404, 3433}},
        {"no paper size: as it is", Header(640, 480, 300, {0, 0}, {0, 0, 0, 0}), {0, 0, 640, 480}},
        {"no resolution: as it is", Header(640, 480, 0, {595, 842}, {9, 9, 586, 833}), {0, 0, 640, 480}},
        {"paper smaller than its margins: as it is", Header(10, 10, 300, {10, 10}, {0, 0, 10, 10}),
         {0, 0, 10, 10}},
    };
    // clang-format on
    for (const Row &row : rows) {
        const Placement placement = PlaceOnPrintableArea(row.header);
        EXPECT_EQ(placement.left, row.expected.left) << row.shows;
        EXPECT_EQ(placement.top, row.expected.top) << row.shows;
        EXPECT_EQ(placement.width, row.expected.width) << row.shows;
        EXPECT_EQ(placement.height, row.expected.height) << row.shows;
    }
}

TEST(PagePlacement, HugeHeadersStayWithinAnInt) {
    const RasterPageFacts header =
        Header(100, 100, 100000, {4000000000u, 4000000000u}, {0, 0, 4000000000u, 4000000000u});
    const Placement placement = PlaceOnPrintableArea(header);
    EXPECT_EQ(placement.width, 1 << 30);
    EXPECT_EQ(placement.height, 1 << 30);
}

}  // namespace
}  // namespace qzout
