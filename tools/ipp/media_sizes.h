// SPDX-License-Identifier: Apache-2.0
// The paper sizes the printer application offers: every paper of the
// shared paper table (tools/sources/paper.h, the PPD's sizes with their
// margins) by the PWG name the table gives it, and the printable area each
// leaves at a resolution, measured as qzout print measures its pages (so
// that a document printed here and by qzout print is laid out alike).
#pragma once

#include <span>
#include <string_view>

#include "tools/sources/paper.h"

namespace qzout {

struct MediaSize {
    std::string_view pwgName;  // "iso_a4_210x297mm"
    const PaperSize *paper = nullptr;
};

// The printable area of a size at a resolution, in pixels.
struct PrintableArea {
    int dpi = 0;
    int width = 0;
    int height = 0;
    int left = 0;  // the left and top margins: where the printable area starts on the sheet
    int top = 0;
};

// Every size, in the paper table's order (A4, the default, first).
std::span<const MediaSize> MediaSizes();

// The size with PWG name `pwgName`, or null.
const MediaSize *FindMediaSize(std::string_view pwgName);

// The size whose paper is `widthPoints` x `heightPoints` (width across),
// within a point; null when none is.
const MediaSize *FindMediaSizeByPoints(double widthPoints, double heightPoints);

// The printable area of `size` at `dpi`.
PrintableArea PrintableAreaOf(const MediaSize &size, int dpi);

// `points` in hundredths of millimetres, as IPP gives margins, rounded up so
// that nothing is promised beyond the printable area.
int MarginHundredthsMm(double points);

}  // namespace qzout
