// SPDX-License-Identifier: Apache-2.0
// The loop of the RGB to CMYK conversion over a stretch of pixels, written
// to be inlined into each body (cmyk_conversion.cpp, the scalar reference;
// cmyk_conversion_avx2.cpp), so that every body computes the same integer
// and float operations and gives the same bytes. Internal to tools/render.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/render/cmyk_conversion.h"

namespace qzout::cmyk_conversion {

// Converts pixels [begin, end): one pass, each pixel read once and its four
// bytes written once, no call and no table per pixel (a loop the compiler
// can vectorise).
[[gnu::always_inline]] inline void ConvertRgbStretch(const std::uint8_t *rgb, int begin, int end,
                                                     std::uint8_t *cmyk) {
    for (int x = begin; x < end; ++x) {
        const std::uint8_t *pixel = rgb + static_cast<std::ptrdiff_t>(x) * 3;
        const int cyan = kFracOne - FracOfByte(pixel[0]);
        const int magenta = kFracOne - FracOfByte(pixel[1]);
        const int yellow = kFracOne - FracOfByte(pixel[2]);
        const int grey = std::min(cyan, std::min(magenta, yellow));
        const int strongest = std::max(cyan, std::max(magenta, yellow));
        const int black = BlackOf(grey, strongest);
        std::uint8_t *ink = cmyk + static_cast<std::ptrdiff_t>(x) * 4;
        ink[0] = static_cast<std::uint8_t>(ByteOfFrac(cyan - black));
        ink[1] = static_cast<std::uint8_t>(ByteOfFrac(magenta - black));
        ink[2] = static_cast<std::uint8_t>(ByteOfFrac(yellow - black));
        ink[3] = static_cast<std::uint8_t>(ByteOfFrac(black));
    }
}

}  // namespace qzout::cmyk_conversion
