// SPDX-License-Identifier: Apache-2.0
// The choice of the host's rendering bodies (the row separation's): once
// per process, the best instruction set that both this build and the
// processor have, capped by the environment variable QZOUT_RENDER_SIMD
// (scalar or avx2) so that a whole test suite runs on each body. The
// library's own encoder bodies follow QZOUTPUT_SIMD, not this.
#pragma once

namespace qzout {

// Ordered: a processor that runs a level runs every lower one.
enum class RenderBody : int { kScalar = 0, kAvx2 = 1 };

inline constexpr RenderBody kRenderBodies[] = {RenderBody::kScalar, RenderBody::kAvx2};

// "scalar", "avx2".
const char *RenderBodyName(RenderBody body);

// The highest body this build has and this processor runs.
RenderBody SupportedRenderBody();

// The body rendering uses: SupportedRenderBody(), or lower when
// QZOUT_RENDER_SIMD names a lower one; read at the first call.
RenderBody ActiveRenderBody();

}  // namespace qzout
