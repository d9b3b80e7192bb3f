// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/media_sizes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qzout {
namespace {

constexpr double kPointTolerance = 1.0;
constexpr double kHundredthsMmPerPoint = 2540.0 / 72.0;

// The PWG names of the paper table's sizes, by their PPD names.
// clang-format off
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kPwgNames{{
    {"A4",        "iso_a4_210x297mm"},
    {"Letter",    "na_letter_8.5x11in"},
    {"Legal",     "na_legal_8.5x14in"},
    {"Executive", "na_executive_7.25x10.5in"},
    {"A5",        "iso_a5_148x210mm"},
    {"A6",        "iso_a6_105x148mm"},
    {"B5",        "jis_b5_182x257mm"},
    {"5x7",       "na_5x7_5x7in"},
    {"Env10",     "na_number-10_4.125x9.5in"},
    {"EnvC5",     "iso_c5_162x229mm"},
    {"EnvDL",     "iso_dl_110x220mm"},
    {"A3",        "iso_a3_297x420mm"},
    {"Tabloid",   "na_ledger_11x17in"},
}};
// clang-format on

std::array<MediaSize, kPwgNames.size()> MakeSizes() {
    std::array<MediaSize, kPwgNames.size()> sizes{};
    std::size_t count = 0;
    for (const PaperSize &paper : PaperSizes()) {
        const auto named = std::find_if(kPwgNames.begin(), kPwgNames.end(),
                                        [&paper](const auto &entry) { return entry.first == paper.ppdName; });
        if (named != kPwgNames.end() && count < sizes.size())
            sizes[count++] = MediaSize{named->second, &paper};
    }
    return sizes;
}

// The paper table is constant: the sizes are made once, on first use.
const std::array<MediaSize, kPwgNames.size()> &Sizes() {
    static const std::array<MediaSize, kPwgNames.size()> sizes = MakeSizes();
    return sizes;
}

}  // namespace

std::span<const MediaSize> MediaSizes() {
    const auto &sizes = Sizes();
    const auto end =
        std::find_if(sizes.begin(), sizes.end(), [](const MediaSize &size) { return !size.paper; });
    return {sizes.begin(), end};
}

const MediaSize *FindMediaSize(std::string_view pwgName) {
    for (const MediaSize &size : MediaSizes())
        if (size.pwgName == pwgName) return &size;
    return nullptr;
}

const MediaSize *FindMediaSizeByPoints(double widthPoints, double heightPoints) {
    for (const MediaSize &size : MediaSizes()) {
        if (std::fabs(size.paper->widthPoints - widthPoints) <= kPointTolerance &&
            std::fabs(size.paper->heightPoints - heightPoints) <= kPointTolerance)
            return &size;
    }
    return nullptr;
}

PrintableArea PrintableAreaOf(const MediaSize &size, int dpi) {
    const PageGeometry geometry = MakeGeometry(*size.paper, dpi);
    PrintableArea area;
    area.dpi = dpi;
    area.width = geometry.width;
    area.height = geometry.height;
    area.left = PointsAsPixels(size.paper->margins.left, dpi);
    area.top = PointsAsPixels(size.paper->margins.top, dpi);
    return area;
}

int MarginHundredthsMm(double points) {
    return static_cast<int>(std::ceil(points * kHundredthsMmPerPoint));
}

}  // namespace qzout
