// SPDX-License-Identifier: Apache-2.0
// TIFF pictures through libtiff's RGBA reader: every kind libtiff reads
// (grey, RGB, palette, CMYK, 8 or 16 bits, strips or tiles), upright by
// the file's orientation, alpha over white paper, into 16-bit RGB at 8
// bits of precision.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "tools/image/image.h"
#include "tools/io/image_io.h"

namespace qzout {

// Whether `first` (the file's first bytes) begin a TIFF: II*\0 or MM\0*.
bool IsTiff(std::span<const std::uint8_t> first);

// Reads the TIFF in `file` (a regular file: libtiff seeks) from its start.
// The first picture of the file; its size is checked against `limits`
// before its pixels are read.
bool ReadTiff(std::FILE *file, const PictureLimits &limits, Image &image, std::string &error);

}  // namespace qzout
