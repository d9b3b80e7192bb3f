// SPDX-License-Identifier: Apache-2.0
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
#include <vector>

#include "tools/modes/print_modes.h"
#include "tools/render/pixel_span.h"
#include "tools/render/render_dispatch.h"
#include "tools/sources/page_source.h"

namespace qzout {

using InkAmounts = std::array<float, kMaxPlanes>;      // 0 (none) .. 1 (full), plane order
using PlaneSpans = std::array<PixelSpan, kMaxPlanes>;  // per plane, where its ink may be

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

// The separation of one page's rows: the page's colour space, depth and
// job's planes fixed once, with the tables that follow from them (8-bit
// single-channel inputs take each plane's amount from a table of the 256
// values, computed with the per-pixel functions above, so the amounts are
// the same to the bit).
class RowSeparator {
public:
    // `body`: the instruction set of the per-pixel loop (every body gives
    // the same amounts; tests compare them).
    RowSeparator(ColourSpace space, int maxSample, int planeCount, RenderBody body = ActiveRenderBody());

    // Separates row `samples` of `width` pixels into amounts[plane][x] for
    // planes 0 .. planeCount - 1, and returns per plane the stretch of
    // pixels that may hold its ink: at most the stretch from the first pixel
    // that is not white (all-zero CMYK, top-value RGB or grey) to the last,
    // and for 8-bit CMYK the stretch where the plane's channel is not 0.
    // Amounts are written only inside a plane's stretch; outside it every
    // amount is 0 and left as the buffers held it. A white row writes
    // nothing.
    PlaneSpans Separate(const std::uint16_t *samples, int width, float *const *amounts) const;

    // Whether rows are separated from tables (8-bit CMYK in four to six
    // planes, 8-bit grey): a small part of a row's rendering.
    bool FromTables() const { return tabled_; }

    // Whether SeparateCmykBytes serves this separator: 8-bit CMYK from tables.
    bool SeparatesCmykBytes() const { return tabled_ && space_ == ColourSpace::kCmyk; }

    // Separate for a row of 8-bit CMYK as bytes, `width` x 4 (a pixel's
    // C, M, Y, K together, as PageSource::CmykByteRow gives them), without
    // widening them: the same amounts and stretches Separate gives for
    // those bytes as samples. Only where SeparatesCmykBytes.
    PlaneSpans SeparateCmykBytes(const std::uint8_t *pixels, int width, float *const *amounts) const;

    // The stretches SeparateCmykBytes gives for such a row, with no amount
    // written: for a reader of the bytes through PlaneTable, which then
    // makes the same amounts.
    PlaneSpans CmykByteSpans(const std::uint8_t *pixels, int width) const;

    // Where FromTables: the amount of plane `plane` for each 8-bit value of
    // channel PlaneChannel(plane) (256 entries, valid as long as the
    // separator).
    const float *PlaneTable(int plane) const { return tables_[static_cast<std::size_t>(plane)].data(); }
    int PlaneChannel(int plane) const { return tableChannel_[static_cast<std::size_t>(plane)]; }

private:
    // With amounts null, only the stretches.
    template <typename Sample>
    PlaneSpans SeparateCmykFromTables(const Sample *samples, PixelSpan span, float *const *amounts) const;

    ColourSpace space_;
    int maxSample_;
    int planeCount_;
    void (*body_)(const std::uint16_t *, float, int, int, float *const *);
    PixelSpan (*inkedBytes_)(const std::uint8_t *, int);  // where a row of CMYK bytes has ink
    bool tabled_;  // 8-bit CMYK in 4 or 6 planes, or 8-bit grey: from the tables
    // Per plane, the amount for each 8-bit value of the channel it comes
    // from (tabled_ only).
    std::vector<std::array<float, 256>> tables_;
    std::array<int, kMaxPlanes> tableChannel_{};
};

// One row through a RowSeparator made for it (tests and one-off callers).
PlaneSpans SeparateRow(const std::uint16_t *samples, ColourSpace space, int maxSample, int width,
                       int planeCount, float *const *amounts);

}  // namespace qzout
