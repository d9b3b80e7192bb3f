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
#pragma once

#include <array>
#include <cstdint>

namespace qzout {

using InkAmounts = std::array<float, 8>;  // 0 (none) .. 1 (full), plane order

// The ink amounts of one pixel (samples 0 .. 65535) for a job of
// `planeCount` planes (1, 4, 6, 7 or 8; other counts are treated as the
// next lower of these). Entries from planeCount on are 0. White gives all
// 0; black gives K 1 and every other ink 0.
InkAmounts SeparatePixel(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int planeCount);

}  // namespace qzout
