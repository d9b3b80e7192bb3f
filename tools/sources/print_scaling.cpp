// SPDX-License-Identifier: Apache-2.0
#include "tools/sources/print_scaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "tools/modes/same_name.h"

namespace qzout {
namespace {

struct ScalingName {
    PrintScaling scaling;
    std::string_view name;
};

constexpr std::array<ScalingName, 5> kScalingNames{{
    {PrintScaling::kAuto, "auto"},
    {PrintScaling::kAutoFit, "auto-fit"},
    {PrintScaling::kFit, "fit"},
    {PrintScaling::kFill, "fill"},
    {PrintScaling::kNone, "none"},
}};

struct OrientationName {
    Orientation orientation;
    std::string_view name;
    int ippValue;      // orientation-requested's enum
    int quarterTurns;  // anticlockwise turns of the page's content on the paper
};

// clang-format off
constexpr std::array<OrientationName, 5> kOrientationNames{{
    // orientation                     name                 IPP  turns
    {Orientation::kPortrait,          "portrait",          3,   0},
    {Orientation::kLandscape,         "landscape",         4,   1},
    {Orientation::kReverseLandscape,  "reverse-landscape", 5,   3},
    {Orientation::kReversePortrait,   "reverse-portrait",  6,   2},
    {Orientation::kAsPage,            "none",              7,   0},
}};
// clang-format on
static_assert(kOrientationNames[1].ippValue == 4 && kOrientationNames[1].quarterTurns == 1);

// A page larger than the printable area by less than this (in points) fits:
// sizes written in millimetres and rounded to points differ so.
constexpr double kFitTolerancePoints = 0.01;

double TakenSide(double side, double paperSide) {
    return std::isfinite(side) && side > 0 && side <= kLargestPageSide ? side : paperSide;
}

// Anticlockwise quarter turns of a page on the paper: the orientation
// asked for, or a quarter where the page's long side lies across the
// paper's short one.
int QuarterTurns(const PageExtent &page, const PaperSize &paper, Orientation orientation) {
    // Portrait is the page upright, as it is: the printers' default
    // (IPP Everywhere requires one of 3 to 6), so it is not taken to forbid
    // the turn that puts a landscape page on the paper's long side.
    if (orientation != Orientation::kAsPage && orientation != Orientation::kPortrait) {
        for (const OrientationName &row : kOrientationNames) {
            if (row.orientation == orientation) return row.quarterTurns;
        }
    }
    const bool pageLandscape = page.width > page.height;
    const bool pageSquare = page.width == page.height;
    const bool paperLandscape = paper.widthPoints > paper.heightPoints;
    return !pageSquare && pageLandscape != paperLandscape ? 1 : 0;
}

double Scale(PrintScaling scaling, double width, double height, double areaWidth, double areaHeight) {
    const double fit = std::min(areaWidth / width, areaHeight / height);
    switch (scaling) {
        case PrintScaling::kFit:
            return fit;
        case PrintScaling::kFill:
            return std::max(areaWidth / width, areaHeight / height);
        case PrintScaling::kNone:
            return 1.0;
        case PrintScaling::kAuto:
        case PrintScaling::kAutoFit:
            break;
    }
    const bool fits = width <= areaWidth + kFitTolerancePoints && height <= areaHeight + kFitTolerancePoints;
    return fits ? 1.0 : fit;
}

}  // namespace

std::optional<PrintScaling> FindPrintScaling(std::string_view name) {
    for (const ScalingName &row : kScalingNames) {
        if (SameIgnoringCase(row.name, name)) return row.scaling;
    }
    return std::nullopt;
}

std::string_view PrintScalingName(PrintScaling scaling) {
    for (const ScalingName &row : kScalingNames) {
        if (row.scaling == scaling) return row.name;
    }
    return "auto";
}

std::string_view PrintScalingNames() {
    return "auto, auto-fit, fit, fill, none";
}

std::optional<Orientation> FindOrientation(std::string_view name) {
    for (const OrientationName &row : kOrientationNames) {
        if (SameIgnoringCase(row.name, name) || name == std::to_string(row.ippValue)) return row.orientation;
    }
    return std::nullopt;
}

std::optional<Orientation> OrientationFromIpp(int value) {
    for (const OrientationName &row : kOrientationNames) {
        if (row.ippValue == value) return row.orientation;
    }
    return std::nullopt;
}

std::string_view OrientationNames() {
    return "portrait, landscape, reverse-landscape, reverse-portrait, none";
}

PagePlacement PlacePage(const PageExtent &page, const PaperSize &paper, PrintScaling scaling,
                        Orientation orientation) {
    const double width = TakenSide(page.width, paper.widthPoints);
    const double height = TakenSide(page.height, paper.heightPoints);
    PagePlacement placement;
    placement.quarterTurns = QuarterTurns({width, height}, paper, orientation);
    // The page as it lies on the paper, turned.
    const bool across = placement.quarterTurns % 2 == 1;
    const double lyingWidth = across ? height : width;
    const double lyingHeight = across ? width : height;
    placement.scale =
        Scale(scaling, lyingWidth, lyingHeight, paper.PrintableWidthPoints(), paper.PrintableHeightPoints());
    // Centred on the paper; the printable area starts at the margins.
    const double left = (paper.widthPoints - lyingWidth * placement.scale) / 2 - paper.margins.left;
    const double bottom = (paper.heightPoints - lyingHeight * placement.scale) / 2 - paper.margins.bottom;
    // Turning about the page's origin moves its lower-left corner: the
    // turned page's corner goes to (left, bottom).
    const double scaledWidth = width * placement.scale;
    const double scaledHeight = height * placement.scale;
    constexpr std::array<std::array<int, 2>, 4> kCornerShift{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    const std::array<int, 2> shift = kCornerShift[static_cast<std::size_t>(placement.quarterTurns)];
    const double shiftX = placement.quarterTurns == 1 ? scaledHeight : scaledWidth;
    const double shiftY = placement.quarterTurns == 2 ? scaledHeight : scaledWidth;
    placement.offsetX = left + shift[0] * shiftX;
    placement.offsetY = bottom + shift[1] * shiftY;
    return placement;
}

}  // namespace qzout
