// SPDX-License-Identifier: Apache-2.0
// JPEG pictures through libjpeg: grey, YCbCr/RGB and CMYK (Adobe's
// inverted CMYK as such files store it) into 16-bit RGB, turned upright by
// the EXIF orientation the camera wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "tools/image/image.h"
#include "tools/io/image_io.h"

namespace qzout {

// Whether `first` (the file's first bytes) begin a JPEG: FF D8 FF.
bool IsJpeg(std::span<const std::uint8_t> first);

// Reads the JPEG whose first bytes `first` were already read from `file`
// (a pipe works too). The size is checked against `limits` before any row
// is decoded; a file cut short is an error, not a grey tail.
bool ReadJpeg(std::FILE *file, std::span<const std::uint8_t> first, const PictureLimits &limits, Image &image,
              std::string &error);

// The EXIF orientation (1 to 8) in the APP1 marker's data `exif` ("Exif\0\0"
// and a TIFF structure), or 1 when it has none or cannot be read.
int ExifOrientation(std::span<const std::uint8_t> exif);

// `image` turned by EXIF orientation `orientation`: 2 mirrored, 3 turned
// half round, 4 flipped, 5 transposed, 6 turned a quarter clockwise, 7
// transversed, 8 a quarter anticlockwise; 1 and others as it is.
void Orient(Image &image, int orientation);

}  // namespace qzout
