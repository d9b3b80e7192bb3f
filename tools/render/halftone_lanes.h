// SPDX-License-Identifier: Apache-2.0
// The several-plane diffusion's lanes (PlaneHalftoner::Rows): one plane's
// part of a pass over a row, and the bodies that advance a set of lanes
// over a piece of the row. Internal to tools/render.
#pragma once

#include <cstdint>

#include "tools/render/halftone.h"
#include "tools/render/pixel_span.h"

namespace qzout {

template <typename Amounts>
struct DiffusionLane {
    Amounts amounts;
    std::uint8_t *levels;
    const float *thisRow;  // entry x: the error already pushed onto pixel x
    float *nextRow;        // entry x: the next row's pixel x
    float top;             // the plane's top level
    PixelSpan span;        // where it has ink, trimmed
    float pending;         // the error its last pixel pushes on along the row
};

// Diffuses pixels first, first + step, ... (not stop) of every lane given,
// each pixel inside every lane's span: the levels, the errors onto the
// next row and each lane's pending error exactly as
// PlaneHalftoner::DiffuseStretch makes them.
template <typename Amounts>
using LanesBody = void (*)(DiffusionLane<Amounts> *const *lanes, int first, int stop);

// The AVX2 body for `lanes` lanes (1 .. kMaxPlanes) and direction `step`
// (1 or -1), one lane per plane: where the build has no AVX2, the scalar
// loop (the caller asks only where SupportedRenderBody says AVX2).
template <typename Amounts>
LanesBody<Amounts> Avx2LanesBody(int lanes, int step);

}  // namespace qzout
