// Colour separation: from a host RGB pixel to the ink amounts of a job's
// planes, in plane order (1 plane: K; 4: CMYK; 6: CMYK, light cyan, light
// magenta; 7 and 8: the same, then red, then green).
//
// The model, chosen for a driver that must look right rather than match a
// measured printer:
// - Ink amounts are 1 - RGB on the gamma-encoded values, so a mid-grey
//   picture value prints about half coverage, which the dot gain of a real
//   press makes look right; a one-plane job prints the luma's darkness.
// - Black replaces the grey component from 25 % grey up (skeleton black):
//   light greys and skin tones stay free of grainy black dots, full black
//   is black ink alone. The colour inks are scaled by the remaining
//   reflectance, (c - k) / (1 - k), so that ink over ink reproduces c.
// - Red and green inks, where the job has them, take the part of a colour
//   that magenta + yellow (red) or cyan + yellow (green) would make together,
//   replacing those two inks.
// - Light cyan and light magenta (taken as 40 % of the strength of the dark
//   inks) print cyan and magenta up to 40 % alone; above that the light ink
//   fades out linearly while the dark ink makes up exactly the rest, so
//   that highlights are smooth, shadows dense and the coverage continuous.
//
// Input already in inks skips what it does not need: CMYK keeps its four
// amounts (a four-plane job prints them as they are; more planes only add
// the red, green and light-ink steps; one plane prints their darkness); a
// grey picture is one darkness (one plane: as it is; more planes: like an
// RGB grey).
#pragma once

#include <array>
#include <cstdint>

#include "tools/modes/print_modes.h"
#include "tools/sources/page_source.h"

namespace qzout {

using InkAmounts = std::array<float, kMaxPlanes>;  // 0 (none) .. 1 (full), plane order

// The ink amounts of one pixel (samples 0 .. 65535) for a job of
// `planeCount` planes (1, 4, 6, 7 or 8; other counts are treated as the
// next lower of these). Entries from planeCount on are 0. White gives all
// 0; black gives K 1 and every other ink 0.
InkAmounts SeparatePixel(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int planeCount);

// The same for light values 0 .. 1.
InkAmounts SeparateRgb(float red, float green, float blue, int planeCount);

// The ink amounts of a CMYK pixel (amounts 0 .. 1) for a job of `planeCount`
// planes: four planes take them unchanged.
InkAmounts SeparateCmyk(float cyan, float magenta, float yellow, float black, int planeCount);

// The ink amounts of a grey pixel (light 0 .. 1).
InkAmounts SeparateGrey(float grey, int planeCount);

// Separates row `samples` of `width` pixels in `space` (samples 0 ..
// maxSample) into amounts[plane][x] for planes 0 .. planeCount - 1.
void SeparateRow(const std::uint16_t *samples, ColourSpace space, int maxSample, int width, int planeCount,
                 float *const *amounts);

}  // namespace qzout
