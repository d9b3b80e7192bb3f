// SPDX-License-Identifier: Apache-2.0
// Reading input pictures: the one entry (LoadImage) that tells a file's
// format by its first bytes and hands it to its reader (png_reader.h,
// jpeg_reader.h, tiff_reader.h, netpbm_reader.h), and the limits every
// reader keeps. Every picture read becomes 16-bit RGB with any alpha
// composited over white paper. Writing: png_writer.h, netpbm_writer.h.
#pragma once

#include <cstdint>
#include <string>

#include "tools/image/image.h"

namespace qzout {

// The largest picture the readers take. Each side at most 32767 pixels,
// the widest line a printer takes, and at most 2^27 pixels (134 million):
// more than the printable page of the largest paper at the highest
// resolution holds (A4 at 1200 dpi: 132 million), so no page needs a
// larger one. A picture beyond them is refused before anything is
// allocated for it.
struct PictureLimits {
    int maxSide = 32767;
    std::int64_t maxPixels = std::int64_t{1} << 27;
};

// Whether a picture of width x height pixels is within `limits`; false with
// "picture of W x H pixels is beyond what a page holds ..." otherwise.
bool WithinLimits(std::uint64_t width, std::uint64_t height, const PictureLimits &limits, std::string &error);

// Reads the picture in `path`, PNG, JPEG, TIFF or netpbm, told apart by
// their first bytes. Rows are read as they come, and memory
// is taken only for the rows the file can hold: a file that declares more
// than it has costs no more than it has. On failure returns false with a
// message naming the file and what is wrong in `error`.
bool LoadImage(const std::string &path, Image &image, std::string &error, const PictureLimits &limits = {});

}  // namespace qzout
