// SPDX-License-Identifier: Apache-2.0
// The page benchmark's baseline encoder: libtiff's PackBits coder run over
// the same raster lines the library gets, each plane's lines as one strip
// of a TIFF held in memory (one sample per plane, planes stored apart).
// Only the strip writes are timed: the TIFF's opening, tags, directory and
// buffers are made outside, so the time is the encoder's (with its copy of
// the code into the memory file, as the library copies into its bands).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/raster_file.h"

namespace qzbench {

class TiffPackBits {
public:
    // Copies each plane's lines of `page` together, the layout of a strip.
    explicit TiffPackBits(const RasterPage &page);

    // Encodes every plane of the page once. Returns false with libtiff's
    // message on failure; else `seconds` is the time of the strip writes
    // and `codeBytes` the bytes of code they made.
    bool EncodePage(double &seconds, std::uint64_t &codeBytes, std::string &error);

private:
    RasterMode mode_;
    int width_;
    int height_;
    std::size_t planeBytes_;
    std::vector<std::uint8_t> planes_;     // plane after plane, each height x lineBytes
    std::vector<std::uint8_t> rawBuffer_;  // libtiff's strip buffer, reused
    std::vector<std::uint8_t> file_;       // the memory TIFF, reused
};

}  // namespace qzbench
