// SPDX-License-Identifier: Apache-2.0
// One pixel of the error diffusion (halftone.h), written to be inlined:
// the one-plane loop and the several-plane loop compile the same
// operations in the same order, so they give the same levels to the bit.
// The files that include it are compiled without floating-point
// contraction (tools/CMakeLists.txt), so that no multiply-add is fused on
// one build and not on another. Internal to tools/render.
#pragma once

#include <algorithm>

namespace qzout::diffusion {

// Floyd-Steinberg: the shares of a pixel's error pushed onto the next pixel
// of the row, and onto the next row's pixels behind, below and ahead.
constexpr float kAhead = 7.0f / 16.0f;
constexpr float kBelowBehind = 3.0f / 16.0f;
constexpr float kBelow = 5.0f / 16.0f;
constexpr float kBelowAhead = 1.0f / 16.0f;

// The nearest whole number to `value`, ties to even (std::nearbyint in the
// default rounding mode) for |value| < 2^22, without a call into libm: the
// sum lies where a float's unit in the last place is 1, so the addition
// itself rounds.
[[gnu::always_inline]] inline float RoundToNearest(float value) {
    constexpr float kRoundingBias = 12582912.0f;  // 1.5 x 2^23
    return (value + kRoundingBias) - kRoundingBias;
}

struct Quantised {
    float level;  // 0 .. top, a whole number
    float error;  // what the level leaves of the wanted value, to pass on
};

// The level nearest to `amount` (0 .. 1) scaled to 0 .. top plus the error
// `carried` onto the pixel, and its error.
[[gnu::always_inline]] inline Quantised Quantise(float amount, float carried, float top) {
    const float wanted = amount * top + carried;
    const float level = std::clamp(RoundToNearest(wanted), 0.0f, top);
    return {level, wanted - level};
}

}  // namespace qzout::diffusion
