// SPDX-License-Identifier: Apache-2.0
// PNG pictures through libpng: 1 to 16 bits, grey, grey + alpha, RGB,
// RGBA, palette (with transparency), interlaced or not, into 16-bit RGB
// with any alpha composited over white paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tools/image/image.h"
#include "tools/io/byte_source.h"
#include "tools/io/image_io.h"

namespace qzout {

inline constexpr std::size_t kPngSignatureBytes = 8;

// Whether `first` (the file's first bytes) begin with the PNG signature.
bool IsPng(std::span<const std::uint8_t> first);

// Reads the PNG whose kPngSignatureBytes signature bytes were already read
// from `source`. Rows are read as they come, and memory is taken only for
// the rows the file can hold (an interlaced picture, whose passes need it
// whole, only when the file can hold it). False with "PNG: " and what is
// wrong in `error`.
bool ReadPng(ByteSource &source, const PictureLimits &limits, Image &image, std::string &error);

}  // namespace qzout
