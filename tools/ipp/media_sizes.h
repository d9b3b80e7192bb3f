// The paper sizes the printer application offers: the PPD's sizes by their
// PWG names, each printed less 1/8 inch on every side, and the printable
// area they leave at a resolution, computed as qzout print computes its
// pages (so that a document printed here and by qzout print is laid out
// alike).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace qzout {

struct MediaSize {
    std::string_view pwgName;  // "iso_a4_210x297mm"
    std::string_view ppdName;  // "A4"
    double widthInch = 0;
    double heightInch = 0;
};

// The margin on every side in hundredths of millimetres, as IPP states
// margins: 1/8 inch is 317.5, rounded up so that nothing is promised
// beyond the printable area.
inline constexpr int kMediaMarginHundredthsMm = 318;

// The printable area of a size at a resolution, in pixels.
struct PrintableArea {
    int dpi = 0;
    int width = 0;
    int height = 0;
    int left = 0;  // the margin in pixels: where the printable area starts on the sheet
    int top = 0;
};

// Every size, A4 (the default) first.
std::span<const MediaSize> MediaSizes();

// The size with PWG name `pwgName`, or null.
const MediaSize *FindMediaSize(std::string_view pwgName);

// The size whose paper is `widthPoints` x `heightPoints` (either
// orientation not taken: width across), within a point; null when none is.
const MediaSize *FindMediaSizeByPoints(double widthPoints, double heightPoints);

// The printable area of `size` at `dpi`.
PrintableArea PrintableAreaOf(const MediaSize &size, int dpi);

// Hundredths of millimetres of `inches`, rounded.
int HundredthsMm(double inches);

}  // namespace qzout
