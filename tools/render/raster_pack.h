// SPDX-License-Identifier: Apache-2.0
// Packing halftoned levels into the raster bytes a job's planes carry:
// bitsPerPixel bits per pixel, the left pixel in the most significant bits,
// the last byte's unused low bits zero.
#pragma once

#include <cstdint>

#include "tools/modes/print_modes.h"
#include "tools/render/pixel_span.h"

namespace qzout {

// Packs levels[0 .. width - 1] (each below 2^bitsPerPixel) into
// PackedLineBytes(width, bitsPerPixel) bytes at out. Returns true when any
// level is not 0.
bool PackLevels(const std::uint8_t *levels, int width, int bitsPerPixel, std::uint8_t *out);

// The same for a row whose levels are 0 outside `span`: out is cleared and
// only the bytes of the span are packed, from levels that must be 0 (and
// readable) from the span's first byte's first pixel to its last byte's
// last pixel, even beyond width.
bool PackLevelsInSpan(const std::uint8_t *levels, PixelSpan span, int width, int bitsPerPixel,
                      std::uint8_t *out);

}  // namespace qzout
