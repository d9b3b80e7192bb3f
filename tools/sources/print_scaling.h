// SPDX-License-Identifier: Apache-2.0
// Where a document's page lands on the paper: the one rule qzout print and
// the printer application share, as IPP's print-scaling and
// orientation-requested describe it. From the page's size, the paper with
// its printable area, the scaling asked for and the orientation asked for,
// it gives the placement: how far the page turns, how much it is scaled,
// and where it lands on the printable area.
//
// print-scaling, on this printer's paper (never borderless):
//   auto      a page larger than the printable area is fitted to it, one
//             that fits prints at its actual size (as auto-fit: auto fills
//             only borderless paper, which this printer has none of);
//   auto-fit  the same;
//   fit       scaled up or down to the largest size that fits whole;
//   fill      scaled to cover the printable area, the overflow cut;
//   none      actual size, what lies beyond the printable area cut.
// The scaled page is centred on the paper. Without an orientation asked
// for (none, or portrait: the page upright as it is, every printer's
// default), a landscape page on portrait paper (or the reverse) is turned a
// quarter anticlockwise first, so that it uses the paper's long side;
// landscape, reverse-landscape and reverse-portrait turn the page so and
// nothing else does.
#pragma once

#include <optional>
#include <string_view>

#include "tools/sources/paper.h"

namespace qzout {

enum class PrintScaling { kAuto, kAutoFit, kFit, kFill, kNone };

// IPP's orientation-requested; kAsPage is its 'none' (7): the page's own.
enum class Orientation { kAsPage, kPortrait, kLandscape, kReverseLandscape, kReversePortrait };

// The IPP keyword ("auto", "auto-fit", "fit", "fill", "none", any case),
// or nothing.
std::optional<PrintScaling> FindPrintScaling(std::string_view name);
std::string_view PrintScalingName(PrintScaling scaling);
// "auto, auto-fit, fit, fill, none": for messages and help texts.
std::string_view PrintScalingNames();

// The orientation named by its IPP keyword ("portrait", "landscape",
// "reverse-landscape", "reverse-portrait", "none", any case) or its IPP
// enum value ("3" .. "7"), or nothing.
std::optional<Orientation> FindOrientation(std::string_view name);
// IPP's enum value 3 .. 7 as an orientation; nothing for any other value.
std::optional<Orientation> OrientationFromIpp(int value);
// "portrait, landscape, reverse-landscape, reverse-portrait, none".
std::string_view OrientationNames();

// A document page's size in points, with its own rotation applied (a PDF
// page's /Rotate of 90 or 270 swaps the two).
struct PageExtent {
    double width = 0;
    double height = 0;
};

// The page on the printable area: the page's point (x, y), in points from
// its lower-left corner, lands at
//   offset + scale x R(quarterTurns) (x, y)
// in points from the printable area's lower-left corner, R turning
// anticlockwise by a quarter per step. So a PostScript prologue reads
// "offsetX offsetY translate quarterTurns*90 rotate scale scale scale".
struct PagePlacement {
    int quarterTurns = 0;  // 0 .. 3, anticlockwise
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;

    bool operator==(const PagePlacement &) const = default;
};

// The largest page side taken as given, in points (PDF's own limit with a
// user unit of 75): a larger, zero, negative or not finite side is taken
// for the paper's own, so a hostile page size gives a placement of
// finite, positive numbers.
inline constexpr double kLargestPageSide = 14400.0 * 75;

// Where `page` lands on `paper`'s printable area with `scaling` and
// `orientation` (see the top of this file). The placement's numbers are
// finite, its scale positive.
PagePlacement PlacePage(const PageExtent &page, const PaperSize &paper, PrintScaling scaling,
                        Orientation orientation);

}  // namespace qzout
