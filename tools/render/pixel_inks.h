// SPDX-License-Identifier: Apache-2.0
// How one pixel becomes ink amounts (the model separation.h describes),
// written to be inlined: each body of the row separation (one per
// instruction set, separation_bodies.h) compiles the same functions, so
// every body computes the same floating-point operations in the same
// order and gives the same amounts to the bit. Internal to tools/render.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/render/separation.h"

namespace qzout::pixel_inks {

constexpr float kBlackStart = 0.25f;     // grey component where black ink begins
constexpr float kLightStrength = 0.40f;  // light ink's density relative to the dark ink
// The share of red, green and blue in a colour's lightness (luma).
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

struct DarkLight {
    float dark;
    float light;
};

// Up to kLightStrength the light ink prints alone; above it the light ink
// fades out linearly and the dark ink takes exactly the rest, so that
// (1 - dark) x (1 - kLightStrength x light) = 1 - amount throughout.
[[gnu::always_inline]] inline DarkLight SplitLightInk(float amount) {
    if (amount <= kLightStrength) return {0.0f, amount / kLightStrength};
    const float light = 1.0f - (amount - kLightStrength) / (1.0f - kLightStrength);
    const float dark = 1.0f - (1.0f - amount) / (1.0f - kLightStrength * light);
    return {dark, light};
}

[[gnu::always_inline]] inline float UnderBlack(float ink, float black) {
    return black >= 1.0f ? 0.0f : std::max(0.0f, (ink - black) / (1.0f - black));
}

// The planes of a job of four or more planes from cyan, magenta, yellow and
// black: red and green ink where the job has them, then the light inks.
[[gnu::always_inline]] inline InkAmounts ColourInks(float cyan, float magenta, float yellow, float black,
                                                    int planeCount) {
    InkAmounts inks{};
    float redInk = 0.0f, greenInk = 0.0f;
    if (planeCount >= 7) {
        redInk = std::max(0.0f, std::min(magenta, yellow) - cyan);
        magenta -= redInk;
        yellow -= redInk;
    }
    if (planeCount >= 8) {
        greenInk = std::max(0.0f, std::min(cyan, yellow) - magenta);
        cyan -= greenInk;
        yellow -= greenInk;
    }
    inks[2] = yellow;
    inks[3] = black;
    if (planeCount < 6) {
        inks[0] = cyan;
        inks[1] = magenta;
        return inks;
    }
    const DarkLight cyanSplit = SplitLightInk(cyan);
    const DarkLight magentaSplit = SplitLightInk(magenta);
    inks[0] = cyanSplit.dark;
    inks[1] = magentaSplit.dark;
    inks[4] = cyanSplit.light;
    inks[5] = magentaSplit.light;
    if (planeCount >= 7) inks[6] = redInk;
    if (planeCount >= 8) inks[7] = greenInk;
    for (float &ink : inks) ink = std::clamp(ink, 0.0f, 1.0f);
    return inks;
}

[[gnu::always_inline]] inline InkAmounts RgbInks(float r, float g, float b, int planeCount) {
    InkAmounts inks{};
    if (planeCount < 4) {
        inks[0] = std::clamp(1.0f - (kLumaRed * r + kLumaGreen * g + kLumaBlue * b), 0.0f, 1.0f);
        return inks;
    }
    const float cyan = 1.0f - r, magenta = 1.0f - g, yellow = 1.0f - b;
    const float grey = std::min({cyan, magenta, yellow});
    const float black = grey <= kBlackStart ? 0.0f : (grey - kBlackStart) / (1.0f - kBlackStart);
    return ColourInks(UnderBlack(cyan, black), UnderBlack(magenta, black), UnderBlack(yellow, black), black,
                      planeCount);
}

[[gnu::always_inline]] inline InkAmounts CmykInks(float cyan, float magenta, float yellow, float black,
                                                  int planeCount) {
    if (planeCount >= 4) return ColourInks(cyan, magenta, yellow, black, planeCount);
    // One plane: the darkness the four inks make together.
    InkAmounts inks{};
    const float colourLight = 1.0f - (kLumaRed * cyan + kLumaGreen * magenta + kLumaBlue * yellow);
    inks[0] = std::clamp(1.0f - (1.0f - black) * colourLight, 0.0f, 1.0f);
    return inks;
}

[[gnu::always_inline]] inline InkAmounts GreyInks(float grey, int planeCount) {
    if (planeCount >= 4) return RgbInks(grey, grey, grey, planeCount);
    InkAmounts inks{};
    inks[0] = std::clamp(1.0f - grey, 0.0f, 1.0f);
    return inks;
}

// Separates pixels [begin, end) of a row of `Space` into `Planes` planes:
// one pass, the pixel's separation inlined, no call per pixel.
template <ColourSpace Space, int Planes>
[[gnu::always_inline]] inline void SeparateStretch(const std::uint16_t *samples, float top, int begin,
                                                   int end, float *const *amounts) {
    constexpr int kChannels = ChannelsOf(Space);
    for (int x = begin; x < end; ++x) {
        const std::uint16_t *pixel = samples + static_cast<std::ptrdiff_t>(x) * kChannels;
        InkAmounts inks;
        if constexpr (Space == ColourSpace::kRgb) {
            inks = RgbInks(pixel[0] / top, pixel[1] / top, pixel[2] / top, Planes);
        } else if constexpr (Space == ColourSpace::kCmyk) {
            inks = CmykInks(pixel[0] / top, pixel[1] / top, pixel[2] / top, pixel[3] / top, Planes);
        } else {
            inks = GreyInks(pixel[0] / top, Planes);
        }
        for (int plane = 0; plane < Planes; ++plane)
            amounts[plane][x] = inks[static_cast<std::size_t>(plane)];
    }
}

}  // namespace qzout::pixel_inks
