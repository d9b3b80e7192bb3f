// SPDX-License-Identifier: Apache-2.0
// The bodies of the row separation's per-pixel loop (pixel_inks.h's
// SeparateStretch), one table per instruction set, indexed by colour space
// and plane count. Every body computes the same operations: the same
// amounts to the bit. Internal to tools/render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "tools/render/pixel_inks.h"
#include "tools/render/pixel_span.h"
#include "tools/render/render_dispatch.h"

namespace qzout {

// Separates pixels [begin, end) of a row (samples 0 .. top) into
// amounts[plane][x].
using StretchBody = void (*)(const std::uint16_t *samples, float top, int begin, int end,
                             float *const *amounts);

// The body of `body` (or the best below it this build has) for `space` and
// `planeCount` planes (1 .. kMaxPlanes).
StretchBody StretchBodyFor(RenderBody body, ColourSpace space, int planeCount);

// The stretch of a row of `width` 8-bit CMYK pixels (4 bytes each) from its
// first pixel with any ink to its last; empty where the row is white.
using InkedBytesBody = PixelSpan (*)(const std::uint8_t *pixels, int width);

// The body of `body` (or the best below it this build has).
InkedBytesBody InkedBytesBodyFor(RenderBody body);

namespace separation_bodies {

inline constexpr ColourSpace kSpaces[] = {ColourSpace::kRgb, ColourSpace::kCmyk, ColourSpace::kGrey};
inline constexpr std::size_t kBodyCount = std::size(kSpaces) * kMaxPlanes;

// Entry (space index x kMaxPlanes + planeCount - 1) of a body table.
constexpr std::size_t BodyIndex(ColourSpace space, int planeCount) {
    const std::size_t spaceIndex = space == ColourSpace::kRgb ? 0 : space == ColourSpace::kCmyk ? 1 : 2;
    return spaceIndex * kMaxPlanes + static_cast<std::size_t>(planeCount - 1);
}

// A table of Body<space, planes>::Run for every entry.
template <template <ColourSpace, int> typename Body, std::size_t... Index>
constexpr std::array<StretchBody, sizeof...(Index)> MakeTable(std::index_sequence<Index...>) {
    return {Body<kSpaces[Index / kMaxPlanes], static_cast<int>(Index % kMaxPlanes) + 1>::Run...};
}

template <template <ColourSpace, int> typename Body>
constexpr std::array<StretchBody, kBodyCount> kTable =
    MakeTable<Body>(std::make_index_sequence<kBodyCount>());

// The per-instruction-set tables (separation_scalar.cpp, separation_avx2.cpp).
const std::array<StretchBody, kBodyCount> &ScalarTable();
const std::array<StretchBody, kBodyCount> &Avx2Table();

// The per-instruction-set scans of a row of CMYK bytes (separation.cpp,
// separation_avx2.cpp).
PixelSpan InkedCmykBytesScalar(const std::uint8_t *pixels, int width);
PixelSpan InkedCmykBytesAvx2(const std::uint8_t *pixels, int width);

}  // namespace separation_bodies
}  // namespace qzout
