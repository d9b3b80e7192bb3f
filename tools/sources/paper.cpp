// SPDX-License-Identifier: Apache-2.0
#include "tools/sources/paper.h"

#include "tools/modes/same_name.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qzout {
namespace {

// The sizes, in the PPD's order, each in points as CUPS's media table
// gives it (A4 is 595 x 842: 210 x 297 mm rounded to whole points, as gs
// renders it for the PPD).
constexpr PaperMargins kEdges{};  // 1/8 inch on every side

// clang-format off
constexpr std::array<PaperSize, 13> kPaperSizes{{
    // name        PPD name     PWG name (IPP media)          PPD text          description                       width height
    {"a4",        "A4",        "iso_a4_210x297mm",           "A4",             "A4 (210 x 297 mm)",              595,  842,  kEdges},
    {"letter",    "Letter",    "na_letter_8.5x11in",         "US Letter",      "US Letter (8.5 x 11 in)",        612,  792,  kEdges},
    {"legal",     "Legal",     "na_legal_8.5x14in",          "US Legal",       "US Legal (8.5 x 14 in)",         612,  1008, kEdges},
    {"executive", "Executive", "na_executive_7.25x10.5in",   "Executive",      "Executive (7.25 x 10.5 in)",     522,  756,  kEdges},
    {"a5",        "A5",        "iso_a5_148x210mm",           "A5",             "A5 (148 x 210 mm)",              420,  595,  kEdges},
    {"a6",        "A6",        "iso_a6_105x148mm",           "A6",             "A6 (105 x 148 mm)",              297,  420,  kEdges},
    {"b5",        "B5",        "jis_b5_182x257mm",           "JIS B5",         "JIS B5 (182 x 257 mm)",          516,  729,  kEdges},
    {"5x7",       "5x7",       "na_5x7_5x7in",               "5 x 7",          "5 x 7 in",                       360,  504,  kEdges},
    {"env10",     "Env10",     "na_number-10_4.125x9.5in",   "Envelope #10",   "Envelope #10 (4.125 x 9.5 in)",  297,  684,  kEdges},
    {"envc5",     "EnvC5",     "iso_c5_162x229mm",           "Envelope C5",    "Envelope C5 (162 x 229 mm)",     459,  649,  kEdges},
    {"envdl",     "EnvDL",     "iso_dl_110x220mm",           "Envelope DL",    "Envelope DL (110 x 220 mm)",     312,  624,  kEdges},
    {"a3",        "A3",        "iso_a3_297x420mm",           "A3",             "A3 (297 x 420 mm)",              842,  1191, kEdges},
    {"tabloid",   "Tabloid",   "na_ledger_11x17in",          "Tabloid",        "Tabloid (11 x 17 in)",           792,  1224, kEdges},
}};
// clang-format on
static_assert(kPaperSizes[0].ppdName == "A4" && kPaperSizes[0].widthPoints == 595);
static_assert(kPaperSizes[1].ppdName == "Letter" && kPaperSizes[1].heightPoints == 792);
static_assert(kPaperSizes[12].pwgName == "na_ledger_11x17in");

// Every consumer finds every paper: no name of any column is empty or
// given twice (a paper without its PWG name would be missing from the
// printer application's media).
constexpr bool EveryNameGivenOnce() {
    for (std::size_t i = 0; i < kPaperSizes.size(); ++i) {
        const PaperSize &paper = kPaperSizes[i];
        if (paper.name.empty() || paper.ppdName.empty() || paper.pwgName.empty() || paper.ppdText.empty())
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const PaperSize &earlier = kPaperSizes[j];
            if (earlier.name == paper.name || earlier.ppdName == paper.ppdName ||
                earlier.pwgName == paper.pwgName)
                return false;
        }
    }
    return true;
}
static_assert(EveryNameGivenOnce());

// "a4, letter, legal, ...": the names joined, made from the table.
constexpr std::size_t kNameSeparatorLength = 2;
constexpr std::size_t PaperNamesLength() {
    std::size_t length = 0;
    for (const PaperSize &paper : kPaperSizes) length += paper.name.size() + kNameSeparatorLength;
    return length - kNameSeparatorLength;
}
constexpr std::array<char, PaperNamesLength()> kPaperNames = [] {
    std::array<char, PaperNamesLength()> text{};
    std::size_t at = 0;
    for (const PaperSize &paper : kPaperSizes) {
        if (at != 0) {
            text[at++] = ',';
            text[at++] = ' ';
        }
        for (const char c : paper.name) text[at++] = c;
    }
    return text;
}();
static_assert(std::string_view(kPaperNames.data(), 12) == "a4, letter, ");

}  // namespace

std::span<const PaperSize> PaperSizes() {
    return kPaperSizes;
}

// Width and height are maximised separately: with this table the width is A3's 842 and the height
// Tabloid's 1224.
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

// The first match in table order wins; callers must handle null for an unknown name.
const PaperSize *FindPaper(std::string_view name) {
    const auto found = std::find_if(kPaperSizes.begin(), kPaperSizes.end(), [name](const PaperSize &paper) {
        return SameIgnoringCase(paper.name, name) || SameIgnoringCase(paper.ppdName, name);
    });
    return found == kPaperSizes.end() ? nullptr : &*found;
}

std::string_view PaperNames() {
    return {kPaperNames.data(), kPaperNames.size()};
}

int PointsAsPixels(double points, int dpi) {
    return static_cast<int>(std::lround(points * dpi / kPointsPerInch));
}

// Each side is rounded on its own. A4 at 600 dpi: 595 - 18 = 577 points give 4808 pixels, 842 - 18
// = 824 points give 6867 lines.
PageGeometry MakeGeometry(const PaperSize &paper, int dpi) {
    PageGeometry geometry;
    geometry.dpi = dpi;
    geometry.width = PointsAsPixels(paper.PrintableWidthPoints(), dpi);
    geometry.height = PointsAsPixels(paper.PrintableHeightPoints(), dpi);
    return geometry;
}

}  // namespace qzout
