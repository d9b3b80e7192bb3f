// SPDX-License-Identifier: Apache-2.0
// Raster bytes of the kinds the run-length encoder and the ink search meet,
// made from a fixed seed: noise, one-bit text, and six-level planes
// error-diffused from a synthetic continuous-tone picture and packed as the
// library packs them. Shared by the tests that compare the encoders' bodies,
// the fuzz seeds and the page benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "encode/pack_six_level.h"

namespace qz::samples {

using Bytes = std::vector<std::uint8_t>;

// splitmix64: fast and reproducible; the samples need no statistical quality.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. bound - 1
    int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }

private:
    std::uint64_t state_;
};

inline Bytes NoiseBytes(std::uint64_t seed, int count) {
    Noise noise(seed);
    Bytes bytes(static_cast<std::size_t>(count));
    for (auto &byte : bytes) byte = static_cast<std::uint8_t>(noise.Next());
    return bytes;
}

// Runs whose lengths gather where the encoder's decisions lie: ones and
// twos (literals that grow, pairs that join or start them), threes, and
// lengths around the vector widths and the 128-byte record, over a small
// alphabet so that neighbouring runs sometimes merge.
inline Bytes StructuredRuns(std::uint64_t seed, int count) {
    constexpr int kEdgeLengths[] = {3, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 126, 127, 128, 129, 130, 257};
    Noise noise(seed);
    Bytes bytes;
    while (static_cast<int>(bytes.size()) < count) {
        const int shape = noise.Below(100);
        int length = 1;
        if (shape >= 50 && shape < 85) {
            length = 2;
        } else if (shape >= 85 && shape < 97) {
            length = kEdgeLengths[noise.Below(static_cast<int>(std::size(kEdgeLengths)))];
        } else if (shape >= 97) {
            length = 1 + noise.Below(600);
        }
        length = std::min(length, count - static_cast<int>(bytes.size()));
        const auto symbol = static_cast<std::uint8_t>(noise.Below(1 + noise.Below(6)) * 0x35);
        bytes.insert(bytes.end(), static_cast<std::size_t>(length), symbol);
    }
    return bytes;
}

// One-bit text: rows of words of 2 to 9 glyphs of 4 bytes, each glyph line a
// random stroke pattern of about a third ink, 2 blank bytes between words,
// margins of `margin` bytes. `lines` lines of `lineBytes` bytes.
inline Bytes TextLines(std::uint64_t seed, int lineBytes, int lines, int margin) {
    constexpr int kGlyphBytes = 4;
    Noise noise(seed);
    Bytes bytes(static_cast<std::size_t>(lineBytes) * static_cast<std::size_t>(lines), 0);
    for (int line = 0; line < lines; ++line) {
        std::uint8_t *row =
            bytes.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(lineBytes);
        int at = margin;
        while (true) {
            const int glyphs = 2 + noise.Below(8);
            if (at + glyphs * kGlyphBytes > lineBytes - margin) break;
            for (int index = 0; index < glyphs * kGlyphBytes; ++index) {
                const std::uint64_t pattern = noise.Next();
                row[at + index] = static_cast<std::uint8_t>(pattern & (pattern >> 8));
            }
            at += glyphs * kGlyphBytes + 2;
        }
    }
    return bytes;
}

// The ink amount (0..1) of a synthetic picture at pixel (x, y): broad
// gradients and soft shapes, paper (exactly 0) in a band of highlights and
// solid ink (exactly 1) in a few spots, so that the halftone holds long
// blank and solid runs as well as mid tones.
inline float PictureAmount(int x, int y, int width) {
    const float u = static_cast<float>(x) / static_cast<float>(width);
    const float v = static_cast<float>(y) / static_cast<float>(width);
    float amount = 0.45f + 0.3f * std::sin(6.0f * u + 2.0f * v) * std::cos(5.0f * v - 1.5f * u) +
                   0.2f * std::sin(40.0f * u * v) - 0.35f * u;
    if (std::fmod(u * 3.0f + v, 1.0f) < 0.12f) return 0.0f;
    if (std::fmod(u * 2.0f + v * 3.0f, 1.0f) < 0.03f) return 1.0f;
    return std::clamp(amount, 0.0f, 1.0f);
}

// `lines` lines of a plane `width` pixels wide, from line `top` of the
// picture (moved `shift` pixels left, so that planes differ): the picture
// error-diffused (Floyd-Steinberg, serpentine; paper and solid ink pass no
// error on) to levels 0..5, two 4-bit pixels per byte, the lines back to
// back.
inline Bytes DiffusedLevels(int width, int lines, int top, int shift = 0) {
    constexpr int kLevels = 6;
    const int lineBytes = (width + 1) / 2;
    std::vector<float> errorHere(static_cast<std::size_t>(width) + 2, 0.0f);
    std::vector<float> errorNext(static_cast<std::size_t>(width) + 2, 0.0f);
    Bytes out(static_cast<std::size_t>(lineBytes) * static_cast<std::size_t>(lines), 0);
    for (int line = 0; line < top + lines; ++line) {
        const bool leftToRight = line % 2 == 0;
        std::uint8_t *levels = line < top ? nullptr
                                          : out.data() + static_cast<std::size_t>(line - top) *
                                                             static_cast<std::size_t>(lineBytes);
        for (int step = 0; step < width; ++step) {
            const int x = leftToRight ? step : width - 1 - step;
            const int direction = leftToRight ? 1 : -1;
            const float amount = PictureAmount(x + shift, line, width);
            int level = 0;
            if (amount >= 1.0f) {
                level = kLevels - 1;
            } else if (amount > 0.0f) {
                const float wanted = amount * (kLevels - 1) + errorHere[static_cast<std::size_t>(x) + 1];
                level = std::clamp(static_cast<int>(std::lround(wanted)), 0, kLevels - 1);
                const float error = wanted - static_cast<float>(level);
                errorHere[static_cast<std::size_t>(x + direction) + 1] += error * 7.0f / 16.0f;
                errorNext[static_cast<std::size_t>(x - direction) + 1] += error * 3.0f / 16.0f;
                errorNext[static_cast<std::size_t>(x) + 1] += error * 5.0f / 16.0f;
                errorNext[static_cast<std::size_t>(x + direction) + 1] += error * 1.0f / 16.0f;
            }
            if (levels != nullptr) {
                levels[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? level << 4 : level);
            }
        }
        std::swap(errorHere, errorNext);
        std::fill(errorNext.begin(), errorNext.end(), 0.0f);
    }
    return out;
}

// The lines of DiffusedLevels, each packed six-level as the library packs
// a whole line, back to back.
inline Bytes ErrorDiffusedLines(int width, int lines, int top) {
    const int lineBytes = (width + 1) / 2;
    const Bytes levels = DiffusedLevels(width, lines, top);
    Bytes packed(static_cast<std::size_t>(lineBytes));
    Bytes out;
    for (int line = 0; line < lines; ++line) {
        const std::uint8_t *source =
            levels.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(lineBytes);
        const std::uint8_t edges[2] = {source[0], 0};
        const std::int32_t packedBytes =
            PackSixLevel(packed.data(), source, static_cast<std::int16_t>(lineBytes), edges, 0);
        out.insert(out.end(), packed.begin(), packed.begin() + packedBytes);
    }
    return out;
}

}  // namespace qz::samples
