// SPDX-License-Identifier: Apache-2.0
#include "tools/sources/paper.h"

#include "tools/modes/same_name.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qzout {
namespace {

// The PPD's sizes, in its order, each in points as CUPS's media table
// gives it (A4 is 595 x 842: 210 x 297 mm rounded to whole points, as gs
// renders it for the PPD).
constexpr PaperMargins kEdges{};  // 1/8 inch on every side

// clang-format off
constexpr std::array<PaperSize, 13> kPaperSizes{{
    // name        PPD name     description                       width  height
    {"a4",        "A4",        "A4 (210 x 297 mm)",              595,   842, kEdges},
    {"letter",    "Letter",    "US Letter (8.5 x 11 in)",        612,   792, kEdges},
    {"legal",     "Legal",     "US Legal (8.5 x 14 in)",         612,   1008, kEdges},
    {"executive", "Executive", "Executive (7.25 x 10.5 in)",     522,   756, kEdges},
    {"a5",        "A5",        "A5 (148 x 210 mm)",              420,   595, kEdges},
    {"a6",        "A6",        "A6 (105 x 148 mm)",              297,   420, kEdges},
    {"b5",        "B5",        "JIS B5 (182 x 257 mm)",          516,   729, kEdges},
    {"5x7",       "5x7",       "5 x 7 in",                       360,   504, kEdges},
    {"env10",     "Env10",     "Envelope #10 (4.125 x 9.5 in)",  297,   684, kEdges},
    {"envc5",     "EnvC5",     "Envelope C5 (162 x 229 mm)",     459,   649, kEdges},
    {"envdl",     "EnvDL",     "Envelope DL (110 x 220 mm)",     312,   624, kEdges},
    {"a3",        "A3",        "A3 (297 x 420 mm)",              842,   1191, kEdges},
    {"tabloid",   "Tabloid",   "Tabloid (11 x 17 in)",           792,   1224, kEdges},
}};
// clang-format on
static_assert(kPaperSizes[0].ppdName == "A4" && kPaperSizes[0].widthPoints == 595);
static_assert(kPaperSizes[1].ppdName == "Letter" && kPaperSizes[1].heightPoints == 792);

constexpr std::string_view kPaperNames =
    "a4, letter, legal, executive, a5, a6, b5, 5x7, env10, envc5, envdl, a3, tabloid";

constexpr bool NamesListed() {
    std::size_t at = 0;
    for (const PaperSize &paper : kPaperSizes) {
        if (kPaperNames.substr(at, paper.name.size()) != paper.name) return false;
        at += paper.name.size() + 2;
    }
    return at == kPaperNames.size() + 2;
}
static_assert(NamesListed());

}  // namespace

std::span<const PaperSize> PaperSizes() {
    return kPaperSizes;
}

PaperExtent LargestPaper() {
    PaperExtent largest;
    for (const PaperSize &paper : kPaperSizes) {
        largest.widthPoints = std::max(largest.widthPoints, paper.widthPoints);
        largest.heightPoints = std::max(largest.heightPoints, paper.heightPoints);
    }
    return largest;
}

const PaperSize &DefaultPaper() {
    return kPaperSizes[0];
}

const PaperSize *FindPaper(std::string_view name) {
    const auto found = std::find_if(kPaperSizes.begin(), kPaperSizes.end(), [name](const PaperSize &paper) {
        return SameIgnoringCase(paper.name, name) || SameIgnoringCase(paper.ppdName, name);
    });
    return found == kPaperSizes.end() ? nullptr : &*found;
}

std::string_view PaperNames() {
    return kPaperNames;
}

int PointsAsPixels(double points, int dpi) {
    return static_cast<int>(std::lround(points * dpi / kPointsPerInch));
}

PageGeometry MakeGeometry(const PaperSize &paper, int dpi) {
    PageGeometry geometry;
    geometry.dpi = dpi;
    geometry.width = PointsAsPixels(paper.PrintableWidthPoints(), dpi);
    geometry.height = PointsAsPixels(paper.PrintableHeightPoints(), dpi);
    return geometry;
}

}  // namespace qzout
