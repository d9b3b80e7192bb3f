#include "tools/ipp/media_sizes.h"

#include <array>
#include <cmath>

#include "tools/sources/paper.h"

namespace qzout {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
constexpr double kPointTolerance = 1.0;

constexpr double Mm(double millimetres) {
    return millimetres / kMmPerInch;
}

// The sizes of tools/apps/rastertoqz/qzoutput.drv.in, in its order, A4 first.
constexpr std::array kSizes{
    MediaSize{"iso_a4_210x297mm", "A4", Mm(210), Mm(297)},
    MediaSize{"na_letter_8.5x11in", "Letter", 8.5, 11},
    MediaSize{"na_legal_8.5x14in", "Legal", 8.5, 14},
    MediaSize{"na_executive_7.25x10.5in", "Executive", 7.25, 10.5},
    MediaSize{"iso_a5_148x210mm", "A5", Mm(148), Mm(210)},
    MediaSize{"iso_a6_105x148mm", "A6", Mm(105), Mm(148)},
    MediaSize{"iso_b5_176x250mm", "B5", Mm(176), Mm(250)},
    MediaSize{"na_5x7_5x7in", "5x7", 5, 7},
    MediaSize{"na_number-10_4.125x9.5in", "Env10", 4.125, 9.5},
    MediaSize{"iso_c5_162x229mm", "EnvC5", Mm(162), Mm(229)},
    MediaSize{"iso_dl_110x220mm", "EnvDL", Mm(110), Mm(220)},
    MediaSize{"iso_a3_297x420mm", "A3", Mm(297), Mm(420)},
    MediaSize{"na_ledger_11x17in", "Tabloid", 11, 17},
};
static_assert(kSizes[0].ppdName == "A4");

}  // namespace

std::span<const MediaSize> MediaSizes() {
    return kSizes;
}

const MediaSize *FindMediaSize(std::string_view pwgName) {
    for (const MediaSize &size : kSizes)
        if (size.pwgName == pwgName) return &size;
    return nullptr;
}

const MediaSize *FindMediaSizeByPoints(double widthPoints, double heightPoints) {
    for (const MediaSize &size : kSizes) {
        if (std::fabs(size.widthInch * kPointsPerInch - widthPoints) <= kPointTolerance &&
            std::fabs(size.heightInch * kPointsPerInch - heightPoints) <= kPointTolerance)
            return &size;
    }
    return nullptr;
}

// The same rounding as MakeGeometry's for qzout print's A4 and Letter.
PrintableArea PrintableAreaOf(const MediaSize &size, int dpi) {
    PrintableArea area;
    area.dpi = dpi;
    area.width = static_cast<int>(std::lround((size.widthInch - 2 * kPrintableMarginInch) * dpi));
    area.height = static_cast<int>(std::lround((size.heightInch - 2 * kPrintableMarginInch) * dpi));
    area.left = static_cast<int>(std::lround(kPrintableMarginInch * dpi));
    area.top = area.left;
    return area;
}

int HundredthsMm(double inches) {
    return static_cast<int>(std::lround(inches * kMmPerInch * 100));
}

}  // namespace qzout
