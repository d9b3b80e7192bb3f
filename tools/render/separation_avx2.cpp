// SPDX-License-Identifier: Apache-2.0
// The AVX2 body of the row separation: the same functions as the scalar
// body, compiled for AVX2 (eight pixels a step where the compiler
// vectorises the loop). No FMA: a fused multiply-add rounds once where the
// scalar body rounds twice, which would change amounts.
#include "tools/render/separation_bodies.h"

namespace qzout::separation_bodies {
namespace {

template <ColourSpace Space, int Planes>
struct Avx2Stretch {
    [[gnu::target("avx2")]] static void Run(const std::uint16_t *samples, float top, int begin, int end,
                                            float *const *amounts) {
        pixel_inks::SeparateStretch<Space, Planes>(samples, top, begin, end, amounts);
    }
};

}  // namespace

const std::array<StretchBody, kBodyCount> &Avx2Table() {
    static constexpr std::array<StretchBody, kBodyCount> table = kTable<Avx2Stretch>;
    return table;
}

}  // namespace qzout::separation_bodies
