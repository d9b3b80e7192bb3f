// SPDX-License-Identifier: Apache-2.0
// Ink span trimming: cut a raster line down to the stretch between its first
// and last inked pixel. A pixel is inked when any of its bits is 1; pixels
// sit most significant first in their byte.
#pragma once

#include <cstdint>

#include "encode/encode_kernels.h"

namespace qz {

// Top mask n: the n most significant bits set. Bottom mask n: the n least.
inline constexpr std::uint8_t kTopPixelMask[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
inline constexpr std::uint8_t kBottomPixelMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// Finds the first and last inked pixel of the span *start, *count (pixels)
// of a line of `bitsPerPixel` (1, 2, 4 or 8) bits per pixel.
// On success with ink: *start = first inked pixel, *count = pixels from it to
// the last inked pixel inclusive. Empty span or no ink: *start kept, *count 0.
// Returns 0, or -1 (nothing changed) for null data, start or count, a bad
// bitsPerPixel, a negative start or count, or start + count above 32767.
// With ppb = 8 / bitsPerPixel and end = start + count, reads only bytes
// start / ppb to (end - 1) / ppb (none for an empty span) and tests no pixel
// outside the span; zero bytes are skipped without testing their pixels.
// Never writes to the line; allocates nothing.
std::int16_t FindInkPixels(const std::uint8_t *data, std::int16_t bitsPerPixel, std::int16_t *start,
                           std::int16_t *count);

// The inked stretch of the span in bytes: *start = index of the byte holding
// the first inked pixel, *count = whole bytes after it taken unchanged,
// edges[0] / edges[1] = leading / trailing edge byte with the pixels outside
// the stretch cleared (edges[1] is 0 when the stretch ends on a byte boundary
// or inside its first byte). No ink or an empty span: 0, 0 and edges 0, 0.
// The trimmed line is then edges[0], the count bytes after byte *start
// unchanged, and edges[1] when it is not 0; edges[0] is 0 exactly when the
// span holds no ink.
// Returns 0, or -1: null argument (nothing written), or a span that
// FindInkPixels refuses (edges 0, start and count kept). Reads the same
// bytes as FindInkPixels.
std::int16_t FindInkSpan(const std::uint8_t *data, std::int16_t bitsPerPixel, std::int16_t *start,
                         std::int16_t *count, std::uint8_t *edges);

// FindInkSpan searching with `kernels`, for a caller that trims several
// lines in one call and fetches ActiveKernels() once for all of them.
std::int16_t FindInkSpan(const EncodeKernels &kernels, const std::uint8_t *data, std::int16_t bitsPerPixel,
                         std::int16_t *start, std::int16_t *count, std::uint8_t *edges);

}  // namespace qz
