#include "tools/sources/paper.h"

#include <cctype>
#include <cmath>
#include <string>

namespace qzout {
namespace {

constexpr double kA4WidthInch = 210.0 / 25.4;
constexpr double kA4HeightInch = 297.0 / 25.4;
constexpr double kLetterWidthInch = 8.5;
constexpr double kLetterHeightInch = 11.0;

}  // namespace

PageGeometry MakeGeometry(Paper paper, int dpi) {
    const double paperWidth = paper == Paper::kA4 ? kA4WidthInch : kLetterWidthInch;
    const double paperHeight = paper == Paper::kA4 ? kA4HeightInch : kLetterHeightInch;
    PageGeometry geometry;
    geometry.dpi = dpi;
    geometry.width = static_cast<int>(std::lround((paperWidth - 2 * kPrintableMarginInch) * dpi));
    geometry.height = static_cast<int>(std::lround((paperHeight - 2 * kPrintableMarginInch) * dpi));
    return geometry;
}

bool ParsePaper(std::string_view name, Paper &paper) {
    std::string lower(name);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "a4") {
        paper = Paper::kA4;
        return true;
    }
    if (lower == "letter") {
        paper = Paper::kLetter;
        return true;
    }
    return false;
}

}  // namespace qzout
