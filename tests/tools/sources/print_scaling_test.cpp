// SPDX-License-Identifier: Apache-2.0
// Where print-scaling and orientation-requested put a page: the placement
// checked by carrying the page's corners through it, against the paper's
// centre, the printable area and the corner a person would look for.
#include "tools/sources/print_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qzout {
namespace {

struct Point {
    double x = 0;
    double y = 0;
};

// The page's point carried through the placement, written out from its
// definition rather than from PlacePage's arithmetic.
Point Carry(const PagePlacement &placement, Point page) {
    Point turned = page;
    for (int turn = 0; turn < placement.quarterTurns; ++turn) turned = {-turned.y, turned.x};
    return {placement.offsetX + placement.scale * turned.x, placement.offsetY + placement.scale * turned.y};
}

struct Box {
    double left, bottom, right, top;
};

Box CarriedBox(const PagePlacement &placement, const PageExtent &page) {
    Box box{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
            std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const Point corner :
         {Point{0, 0}, Point{page.width, 0}, Point{0, page.height}, Point{page.width, page.height}}) {
        const Point at = Carry(placement, corner);
        box = {std::min(box.left, at.x), std::min(box.bottom, at.y), std::max(box.right, at.x),
               std::max(box.top, at.y)};
    }
    return box;
}

enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

Point CornerOf(const Box &box, Corner corner) {
    switch (corner) {
        case Corner::kTopLeft:
            return {box.left, box.top};
        case Corner::kTopRight:
            return {box.right, box.top};
        case Corner::kBottomLeft:
            return {box.left, box.bottom};
        case Corner::kBottomRight:
            break;
    }
    return {box.right, box.bottom};
}

constexpr double kA4Width = 595, kA4Height = 842, kPrintableWidth = 577, kPrintableHeight = 824;

TEST(PrintScaling, PlacesThePageCentredTurnedAndScaledAsAsked) {
    struct Case {
        const char *shows;
        PageExtent page;
        PrintScaling scaling;
        Orientation orientation;
        int quarterTurns;
        double scale;
        Corner pageTopLeftAt;  // where the page's own top-left corner lands on the paper
    };
    const Case cases[] = {
        {"A4 on A4, auto: larger than the printable area, fitted",
         {595, 842},
         PrintScaling::kAuto,
         Orientation::kAsPage,
         0,
         kPrintableWidth / 595,
         Corner::kTopLeft},
        {"A4 landscape on A4, auto: turned a quarter and fitted",
         {842, 595},
         PrintScaling::kAuto,
         Orientation::kAsPage,
         1,
         kPrintableWidth / 595,
         Corner::kBottomLeft},
        {"Letter on A4, auto: too wide, fitted",
         {612, 792},
         PrintScaling::kAuto,
         Orientation::kAsPage,
         0,
         kPrintableWidth / 612,
         Corner::kTopLeft},
        {"A5 on A4, auto: fits, actual size",
         {420, 595},
         PrintScaling::kAuto,
         Orientation::kAsPage,
         0,
         1.0,
         Corner::kTopLeft},
        {"A6 landscape on A4, auto-fit: turned, fits, actual size",
         {420, 297},
         PrintScaling::kAutoFit,
         Orientation::kAsPage,
         1,
         1.0,
         Corner::kBottomLeft},
        {"A5 on A4, fit: enlarged to the printable width",
         {420, 595},
         PrintScaling::kFit,
         Orientation::kAsPage,
         0,
         kPrintableWidth / 420,
         Corner::kTopLeft},
        {"Letter on A4, fill: covers the printable height, sides cut",
         {612, 792},
         PrintScaling::kFill,
         Orientation::kAsPage,
         0,
         kPrintableHeight / 792,
         Corner::kTopLeft},
        {"A4 landscape on A4, none: turned, actual size, edges cut",
         {842, 595},
         PrintScaling::kNone,
         Orientation::kAsPage,
         1,
         1.0,
         Corner::kBottomLeft},
        {"A6 on A4, landscape asked: turned anticlockwise",
         {297, 420},
         PrintScaling::kAuto,
         Orientation::kLandscape,
         1,
         1.0,
         Corner::kBottomLeft},
        {"A4 on A4, landscape asked: turned, fitted across",
         {595, 842},
         PrintScaling::kAuto,
         Orientation::kLandscape,
         1,
         kPrintableWidth / 842,
         Corner::kBottomLeft},
        {"A6 on A4, reverse-landscape: turned clockwise",
         {297, 420},
         PrintScaling::kAuto,
         Orientation::kReverseLandscape,
         3,
         1.0,
         Corner::kTopRight},
        {"A5 on A4, reverse-portrait: upside down",
         {420, 595},
         PrintScaling::kAuto,
         Orientation::kReversePortrait,
         2,
         1.0,
         Corner::kBottomRight},
        {"A4 landscape, portrait (the default) asked: turned as for none",
         {842, 595},
         PrintScaling::kAuto,
         Orientation::kPortrait,
         1,
         kPrintableWidth / 595,
         Corner::kBottomLeft},
        {"A5, portrait asked: upright",
         {420, 595},
         PrintScaling::kAuto,
         Orientation::kPortrait,
         0,
         1.0,
         Corner::kTopLeft},
        {"a square page is never turned",
         {500, 500},
         PrintScaling::kAuto,
         Orientation::kAsPage,
         0,
         1.0,
         Corner::kTopLeft},
    };
    const PaperSize &a4 = *FindPaper("a4");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shows);
        const PagePlacement placement = PlacePage(c.page, a4, c.scaling, c.orientation);
        EXPECT_EQ(placement.quarterTurns, c.quarterTurns);
        EXPECT_NEAR(placement.scale, c.scale, 1e-9);
        const Box box = CarriedBox(placement, c.page);
        // Centred on the paper, whose centre lies so from the printable
        // area's lower-left corner.
        EXPECT_NEAR((box.left + box.right) / 2, kA4Width / 2 - kPrintableMarginPoints, 1e-6);
        EXPECT_NEAR((box.bottom + box.top) / 2, kA4Height / 2 - kPrintableMarginPoints, 1e-6);
        // The page's size, turned and scaled.
        const bool across = c.quarterTurns % 2 == 1;
        EXPECT_NEAR(box.right - box.left, (across ? c.page.height : c.page.width) * c.scale, 1e-6);
        EXPECT_NEAR(box.top - box.bottom, (across ? c.page.width : c.page.height) * c.scale, 1e-6);
        const Point topLeft = Carry(placement, {0, c.page.height});
        const Point expected = CornerOf(box, c.pageTopLeftAt);
        EXPECT_NEAR(topLeft.x, expected.x, 1e-6);
        EXPECT_NEAR(topLeft.y, expected.y, 1e-6);
    }
}

TEST(PrintScaling, FittedPagesLieWithinThePrintableAreaAndTouchIt) {
    const PaperSize &a4 = *FindPaper("a4");
    const PageExtent pages[] = {{595, 842}, {842, 595}, {612, 792}, {612, 1008}, {100, 2000}, {3000, 200}};
    for (const PrintScaling scaling : {PrintScaling::kAuto, PrintScaling::kAutoFit, PrintScaling::kFit}) {
        for (const PageExtent &page : pages) {
            SCOPED_TRACE(std::string(PrintScalingName(scaling)) + " " + std::to_string(page.width) + " x " +
                         std::to_string(page.height));
            const Box box = CarriedBox(PlacePage(page, a4, scaling, Orientation::kAsPage), page);
            EXPECT_GE(box.left, -1e-6);
            EXPECT_GE(box.bottom, -1e-6);
            EXPECT_LE(box.right, kPrintableWidth + 1e-6);
            EXPECT_LE(box.top, kPrintableHeight + 1e-6);
            const bool touches = std::abs(box.left) < 1e-6 || std::abs(box.bottom) < 1e-6;
            EXPECT_TRUE(touches);
        }
    }
}

TEST(PrintScaling, HostilePageSizesAreTakenForThePapersOwn) {
    const PaperSize &letter = *FindPaper("letter");
    const PagePlacement paperSized = PlacePage({612, 792}, letter, PrintScaling::kAuto, Orientation::kAsPage);
    const double sides[] = {0, -5, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e300};
    for (const double side : sides) {
        SCOPED_TRACE(side);
        EXPECT_EQ(PlacePage({side, side}, letter, PrintScaling::kAuto, Orientation::kAsPage), paperSized);
        const PagePlacement filled =
            PlacePage({side, 792}, letter, PrintScaling::kFill, Orientation::kAsPage);
        EXPECT_TRUE(std::isfinite(filled.scale) && filled.scale > 0);
        EXPECT_TRUE(std::isfinite(filled.offsetX) && std::isfinite(filled.offsetY));
    }
}

TEST(PrintScaling, NamesAreIppsInAnyCaseAndOrientationsTheirEnumToo) {
    struct ScalingCase {
        const char *name;
        std::optional<PrintScaling> found;
    };
    const ScalingCase scalings[] = {
        {"auto", PrintScaling::kAuto},
        {"AUTO-FIT", PrintScaling::kAutoFit},
        {"fit", PrintScaling::kFit},
        {"Fill", PrintScaling::kFill},
        {"none", PrintScaling::kNone},
        {"fit-to-page", std::nullopt},
        {"", std::nullopt},
    };
    for (const ScalingCase &c : scalings) {
        EXPECT_EQ(FindPrintScaling(c.name), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(FindPrintScaling(PrintScalingName(*c.found)), c.found) << c.name;
        }
    }
    struct OrientationCase {
        const char *name;
        std::optional<Orientation> found;
    };
    const OrientationCase orientations[] = {
        {"portrait", Orientation::kPortrait},
        {"Landscape", Orientation::kLandscape},
        {"reverse-landscape", Orientation::kReverseLandscape},
        {"reverse-portrait", Orientation::kReversePortrait},
        {"none", Orientation::kAsPage},
        {"4", Orientation::kLandscape},
        {"5", Orientation::kReverseLandscape},
        {"7", Orientation::kAsPage},
        {"8", std::nullopt},
        {"upside-down", std::nullopt},
    };
    for (const OrientationCase &c : orientations) EXPECT_EQ(FindOrientation(c.name), c.found) << c.name;
    EXPECT_EQ(OrientationFromIpp(3), Orientation::kPortrait);
    EXPECT_EQ(OrientationFromIpp(6), Orientation::kReversePortrait);
    EXPECT_EQ(OrientationFromIpp(2), std::nullopt);
    EXPECT_EQ(OrientationFromIpp(8), std::nullopt);
}

}  // namespace
}  // namespace qzout
