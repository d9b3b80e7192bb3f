// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/media_sizes.h"

#include <cmath>
#include <vector>

namespace qzout {
namespace {

constexpr double kPointTolerance = 1.0;
// An inch is 72 points and 2540 hundredths of a millimetre, so a point is about 35.28 of them.
constexpr double kHundredthsMmPerPoint = 2540.0 / 72.0;

// Every paper of the table, by its PWG name.
std::vector<MediaSize> MakeSizes() {
    std::vector<MediaSize> sizes;
    for (const PaperSize &paper : PaperSizes()) sizes.push_back(MediaSize{paper.pwgName, &paper});
    return sizes;
}

// The paper table is constant: the sizes are made once, on first use.
const std::vector<MediaSize> &Sizes() {
    static const std::vector<MediaSize> sizes = MakeSizes();
    return sizes;
}

}  // namespace

std::span<const MediaSize> MediaSizes() {
    return Sizes();
}

const MediaSize *FindMediaSize(std::string_view pwgName) {
    for (const MediaSize &size : MediaSizes())
        if (size.pwgName == pwgName) return &size;
    return nullptr;
}

const MediaSize *FindMediaSizeByPoints(double widthPoints, double heightPoints) {
    for (const MediaSize &size : MediaSizes()) {
        // Width and height are compared as given: a sheet described on its side is not turned to
        // find a match.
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
    // 9 points are 317.5 hundredths of a millimetre and become 318.
    return static_cast<int>(std::ceil(points * kHundredthsMmPerPoint));
}

}  // namespace qzout
