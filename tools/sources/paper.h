// Paper sizes and the printable page they leave at a resolution, for the
// sources that lay out a page of their own (a fitted picture, the test page).
#pragma once

#include <string_view>

namespace qzout {

enum class Paper { kA4, kLetter };

// The printer prints the paper less this margin on every side; its lines
// start this far from the paper's left edge and its pages this far from the
// top edge.
inline constexpr double kPrintableMarginInch = 0.125;

// The printable page: the paper less a margin of 1/8 inch on every side.
struct PageGeometry {
    int dpi = 600;
    int width = 0;   // pixels
    int height = 0;  // lines
};

// The printable page of `paper` at `dpi` (300, 600 or 1200 in practice).
PageGeometry MakeGeometry(Paper paper, int dpi);

// "a4" or "letter" (any case) into `paper`; false for other names.
bool ParsePaper(std::string_view name, Paper &paper);

}  // namespace qzout
