// SPDX-License-Identifier: Apache-2.0
// What a print mode's lines must keep to in the stream: the most bytes a
// compressed line can take, and from that the widest line a job of the mode
// can always carry, whatever the line holds. Every program that offers a
// resolution or a paper size for a mode (the PPD's constraints, the printer
// application's drivers, qzout print) asks the same rule.
#pragma once

#include <string>

#include "tools/modes/print_modes.h"

namespace qzout {

// The widest raster line the library's band production takes.
inline constexpr int kMaxLineWidth = 32767;

// The most bytes one compressed line of plane format `traits` at `width`
// pixels and `bitsPerPixel` can take in the stream (zero prefix and
// run-length records included).
int WorstLineBytes(const PlaneTraits &traits, int width, int bitsPerPixel);

// The most bytes a stored line may take in bands of `bandHeight` lines: a
// band slot, and the band data command's 16-bit length over the band.
int LineByteLimit(int bandHeight);

// The widest line, in pixels, whose every plane of `format` fits
// LineByteLimit(bandHeight) whatever it holds; at most kMaxLineWidth.
int WidestLine(const JobFormat &format, int bandHeight);

// True when lines of `width` pixels of `format` always fit; otherwise false
// with a message naming the plane, the bytes its worst line takes and the
// limit.
bool CheckLineWidth(const JobFormat &format, int bandHeight, int width, std::string &error);

}  // namespace qzout
