// SPDX-License-Identifier: Apache-2.0
// The paper sizes the printer takes, one table for every program: the
// sizes qzout print's --paper offers (and its help lists), the PPD's
// PageSize choices (written from it at build time), the printer
// application's media by their PWG names. Sizes are in PostScript points
// (1/72 inch), as the PPD and CUPS raster give them.
#pragma once

#include <span>
#include <string_view>

namespace qzout {

inline constexpr double kPointsPerInch = 72.0;

// The printer prints the paper less this margin on every side; its lines
// start this far from the paper's left edge and its pages this far from the
// top edge.
inline constexpr double kPrintableMarginInch = 0.125;
inline constexpr double kPrintableMarginPoints = kPrintableMarginInch * kPointsPerInch;

// The unprinted edges of a paper, in points, in the order of the PPD's
// HWMargins: left, bottom, right, top.
struct PaperMargins {
    double left = kPrintableMarginPoints;
    double bottom = kPrintableMarginPoints;
    double right = kPrintableMarginPoints;
    double top = kPrintableMarginPoints;
};

struct PaperSize {
    std::string_view name;         // qzout print --paper: "a4", "letter", "env10"
    std::string_view ppdName;      // the PPD's PageSize choice: "A4", "Letter", "Env10"
    std::string_view pwgName;      // IPP's media size name: "iso_a4_210x297mm"
    std::string_view ppdText;      // the PPD choice's text, as CUPS's media table has it: "US Letter"
    std::string_view description;  // for people: "A4 (210 x 297 mm)"
    double widthPoints = 0;
    double heightPoints = 0;
    PaperMargins margins;

    double PrintableWidthPoints() const { return widthPoints - margins.left - margins.right; }
    double PrintableHeightPoints() const { return heightPoints - margins.bottom - margins.top; }
    double PrintableWidthInch() const { return PrintableWidthPoints() / kPointsPerInch; }
};

// Every paper size, the default (A4) first, in the PPD's order.
std::span<const PaperSize> PaperSizes();

// The widest and the longest of every paper size, in points (the two may
// be different papers): no paper the printer takes is larger either way.
struct PaperExtent {
    double widthPoints = 0;
    double heightPoints = 0;
};
PaperExtent LargestPaper();

// The paper used when none is asked for: A4.
const PaperSize &DefaultPaper();

// The paper called `name`, its qzout name or its PPD name in any case
// ("a4", "A4", "env10", "Env10"), or null.
const PaperSize *FindPaper(std::string_view name);

// "a4, letter, legal, ...": the names for a message or a help text.
std::string_view PaperNames();

// Points as pixels at `dpi`, rounded to the nearest: how the printable area
// is measured.
int PointsAsPixels(double points, int dpi);

// The printable page: the paper less its margins.
struct PageGeometry {
    int dpi = 600;
    int width = 0;   // pixels
    int height = 0;  // lines
};

// The printable page of `paper` at `dpi` (300, 600 or 1200 in practice).
PageGeometry MakeGeometry(const PaperSize &paper, int dpi);

}  // namespace qzout
