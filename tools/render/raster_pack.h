// Packing halftoned levels into the raster bytes a job's planes carry:
// bitsPerPixel bits per pixel, the left pixel in the most significant bits,
// the last byte's unused low bits zero.
#pragma once

#include <cstdint>

#include "tools/modes/print_modes.h"

namespace qzout {

// Packs levels[0 .. width - 1] (each below 2^bitsPerPixel) into
// PackedLineBytes(width, bitsPerPixel) bytes at out. Returns true when any
// level is not 0.
bool PackLevels(const std::uint8_t *levels, int width, int bitsPerPixel, std::uint8_t *out);

}  // namespace qzout
