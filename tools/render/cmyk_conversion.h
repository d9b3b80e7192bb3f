// SPDX-License-Identifier: Apache-2.0
// RGB and grey light as the CMYK ink amounts Ghostscript's `cups` device
// gives for them when it renders with -dUseFastColor (its conversion
// without colour management, which qzout print renders documents with), so
// that a page the CUPS renderer hands over as RGB or grey raster prints the
// inks qzout print gives the same page.
//
// The conversion, measured on that device (8-bit images of every grey and
// 16,000 random colours rendered in RGB and in CMYK; the RGB raster gives
// the image's values back unchanged, and this conversion of them gives the
// CMYK raster's bytes for all but one colour, one level off in one ink):
// - each light value v becomes Ghostscript's fixed-point ink,
//   c = kFracOne - frac(v), frac(v) = v x 128 + v / 2 - v / 32;
// - black is min(c, m, y) cubed over max(c, m, y) squared (float), cut to
//   an integer: greys (all three equal) are black ink alone, colours keep
//   most of their own inks and take only a little black;
// - black is removed from each colour ink (undercolour removal, the same
//   amount);
// - each fixed-point ink becomes a 16-bit value, 2f + f / 2048, and that
//   an 8-bit one, rounded.
// White (255, 255, 255) gives no ink; black gives black ink alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tools/render/pixel_span.h"
#include "tools/render/render_dispatch.h"
#include "tools/sources/page_source.h"

namespace qzout {

namespace cmyk_conversion {

inline constexpr int kFracOne = 0x7ff8;  // Ghostscript's fixed-point 1 (frac_1)

// The fixed-point light of an 8-bit value (0 .. kFracOne).
[[gnu::always_inline]] constexpr int FracOfByte(int value) {
    return (value << 7) + (value >> 1) - (value >> 5);
}

// The 8-bit value of a fixed-point ink (0 .. kFracOne): to 16 bits as
// Ghostscript widens it, then round(x x 255 / 65535), the division by 65535
// done as shifts (exact for every ink; the tests check it against the
// division).
[[gnu::always_inline]] constexpr int ByteOfFrac(int frac) {
    const int wide = (frac << 1) + (frac >> 11);
    const int scaled = wide * 255 + 32767;
    return (scaled + (scaled >> 16) + 1) >> 16;
}

// The black of a pixel whose least ink is `grey` and greatest `strongest`.
[[gnu::always_inline]] inline int BlackOf(int grey, int strongest) {
    const float least = static_cast<float>(grey);
    // strongest squared fits an int (at most kFracOne squared) and rounds to
    // the float that squaring the float would give. The divisor is never 0
    // (white has grey == strongest == 0 and takes grey), so the quotient is
    // always in an int's range.
    const float squared = static_cast<float>(std::max(strongest * strongest, 1));
    const float cubed = least * least * least / squared;
    // Chosen as floats (grey is exact as one), so that the loop has no branch.
    return static_cast<int>(strongest > grey ? cubed : least);
}

// The CMYK bytes of one 8-bit RGB pixel, in the order c, m, y, k.
[[gnu::always_inline]] inline std::array<std::uint8_t, 4> CmykOfRgb(int red, int green, int blue) {
    const int cyan = kFracOne - FracOfByte(red);
    const int magenta = kFracOne - FracOfByte(green);
    const int yellow = kFracOne - FracOfByte(blue);
    const int black = BlackOf(std::min({cyan, magenta, yellow}), std::max({cyan, magenta, yellow}));
    return {static_cast<std::uint8_t>(ByteOfFrac(cyan - black)),
            static_cast<std::uint8_t>(ByteOfFrac(magenta - black)),
            static_cast<std::uint8_t>(ByteOfFrac(yellow - black)),
            static_cast<std::uint8_t>(ByteOfFrac(black))};
}

// The black byte of an 8-bit grey (light) value: the grey's CMYK is black
// ink alone, as CmykOfRgb gives for three equal values.
constexpr std::uint8_t BlackOfGrey(int grey) {
    return static_cast<std::uint8_t>(ByteOfFrac(kFracOne - FracOfByte(grey)));
}

// Converts RGB pixels [begin, end) of `rgb` (3 bytes each) into `cmyk`
// (4 bytes each, at the same pixel index).
using RgbStretchBody = void (*)(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk);

// The body of `body` (or the best below it this build has).
RgbStretchBody RgbStretchBodyFor(RenderBody body);

// The per-instruction-set bodies (cmyk_conversion.cpp, cmyk_conversion_avx2.cpp).
void RgbStretchScalar(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk);
void RgbStretchAvx2(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk);

// The stretch of an 8-bit row of `channels` (3: RGB, 1: grey) from its first
// pixel that is not white (every byte 255) to its last; empty for a white row.
PixelSpan LitStretch(const std::uint8_t *light, int width, int channels);

// LitStretch as a body of its own per instruction set (every body finds the
// same stretch; tests compare them).
using LitStretchBody = PixelSpan (*)(const std::uint8_t *light, int width, int channels);

// The body of `body` (or the best below it this build has).
LitStretchBody LitStretchBodyFor(RenderBody body);

// The AVX2 body (cmyk_conversion_avx2.cpp): 32 pixels a test.
PixelSpan LitStretchAvx2(const std::uint8_t *light, int width, int channels);

}  // namespace cmyk_conversion

// The rows of one page of 8-bit RGB or grey bytes turned into 8-bit CMYK
// bytes (a pixel's c, m, y, k together) by the conversion above. Only the
// stretch between a row's first and last pixel that is not white is
// converted; the rest of the row is zero (what the row before left there is
// cleared, nothing more). Holds one row of CMYK; allocates nothing per row.
class CmykRowConverter {
public:
    // `space`: kRgb or kGrey (anything else is taken as grey).
    CmykRowConverter(ColourSpace space, int width, RenderBody body = ActiveRenderBody());

    // The CMYK bytes (width x 4) of `light` (width x 3 for RGB, width for
    // grey), valid until the next call.
    const std::uint8_t *Convert(const std::uint8_t *light);

private:
    int channels_;
    int width_;
    cmyk_conversion::RgbStretchBody rgbBody_;
    cmyk_conversion::LitStretchBody litBody_;
    std::vector<std::uint8_t> cmyk_;
    PixelSpan written_;  // where cmyk_ may be other than 0
};

}  // namespace qzout
