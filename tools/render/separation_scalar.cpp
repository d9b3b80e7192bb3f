// SPDX-License-Identifier: Apache-2.0
// The portable body of the row separation, the reference of the others.
#include "tools/render/separation_bodies.h"

namespace qzout::separation_bodies {
namespace {

// Wraps the shared loop in a class template because that is what kTable accepts: it takes the
// address of Run for each space and plane count. Run has no target attribute, so it needs no more
// than the build's own instruction set.
template <ColourSpace Space, int Planes>
struct ScalarStretch {
    static void Run(const std::uint16_t *samples, float top, int begin, int end, float *const *amounts) {
        pixel_inks::SeparateStretch<Space, Planes>(samples, top, begin, end, amounts);
    }
};

}  // namespace

const std::array<StretchBody, kBodyCount> &ScalarTable() {
    static constexpr std::array<StretchBody, kBodyCount> table = kTable<ScalarStretch>;
    return table;
}

}  // namespace qzout::separation_bodies

namespace qzout {

StretchBody StretchBodyFor(RenderBody body, ColourSpace space, int planeCount) {
    // planeCount is not checked here: 0 would give an index outside the space's own entries.
    const std::size_t index = separation_bodies::BodyIndex(space, planeCount);
    // The lower of the two wins, so a request above what is supported falls back instead of
    // running unsupported instructions.
    const RenderBody chosen = body < SupportedRenderBody() ? body : SupportedRenderBody();
    if (chosen == RenderBody::kAvx2) return separation_bodies::Avx2Table()[index];
    return separation_bodies::ScalarTable()[index];
}

InkedBytesBody InkedBytesBodyFor(RenderBody body) {
    const RenderBody chosen = body < SupportedRenderBody() ? body : SupportedRenderBody();
    if (chosen == RenderBody::kAvx2) return separation_bodies::InkedCmykBytesAvx2;
    return separation_bodies::InkedCmykBytesScalar;
}

}  // namespace qzout
