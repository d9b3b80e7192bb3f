// SPDX-License-Identifier: Apache-2.0
// The AVX2 body of the several-plane diffusion: one plane per lane of a
// 256-bit vector, a column of the lanes' pixels a step. Each lane computes
// the scalar body's operations in the same order (the rounding to the
// nearest level by the processor's own round-to-nearest-even, which is
// what the scalar body's addition of 1.5 x 2^23 does for these values; no
// fused multiply-add), and paper and solid pixels are selected rather
// than branched over: their error is 0, which adds nothing. The lanes'
// next-row sums behind and under the column stay in registers, and each
// column stores only the entry no later pixel adds to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "tools/modes/print_modes.h"
#include "tools/render/diffusion_step.h"
#include "tools/render/halftone_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qzout {

#if defined(__x86_64__) || defined(__i386__)
namespace {

static_assert(kMaxPlanes <= 8, "one plane per lane of a vector of 8 floats");

// The lane's value `lane` of a vector of the lanes' values (0 past the lanes).
template <int Lanes, int Lane, typename Value>
[[gnu::always_inline]] inline float LaneValue(Value value) {
    if constexpr (Lane < Lanes) {
        return value(Lane);
    } else {
        return 0.0f;
    }
}

template <int Lanes, typename Value>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Gathered(Value value) {
    return _mm256_setr_ps(LaneValue<Lanes, 0>(value), LaneValue<Lanes, 1>(value), LaneValue<Lanes, 2>(value),
                          LaneValue<Lanes, 3>(value), LaneValue<Lanes, 4>(value), LaneValue<Lanes, 5>(value),
                          LaneValue<Lanes, 6>(value), LaneValue<Lanes, 7>(value));
}

template <typename Amounts, int Lanes, int Step>
[[gnu::target("avx2")]] void DiffuseColumnsAvx2(DiffusionLane<Amounts> *const *lanes, int first, int stop) {
    Amounts amounts[Lanes];
    std::uint8_t *levels[Lanes];
    const float *thisRow[Lanes];
    float *nextRow[Lanes];
    for (int lane = 0; lane < Lanes; ++lane) {
        amounts[lane] = lanes[lane]->amounts;
        levels[lane] = lanes[lane]->levels;
        thisRow[lane] = lanes[lane]->thisRow;
        nextRow[lane] = lanes[lane]->nextRow;
    }
    const __m256 top = Gathered<Lanes>([&](int lane) { return lanes[lane]->top; });
    __m256 pending = Gathered<Lanes>([&](int lane) { return lanes[lane]->pending; });
    __m256 behind = Gathered<Lanes>([&](int lane) { return nextRow[lane][first - Step]; });
    __m256 under = Gathered<Lanes>([&](int lane) { return nextRow[lane][first]; });
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    alignas(32) float below[8];
    alignas(32) std::int32_t level[8];
    for (int x = first; x != stop; x += Step) {
        const __m256 amount = Gathered<Lanes>([&](int lane) { return amounts[lane][x]; });
        const __m256 carried =
            _mm256_add_ps(Gathered<Lanes>([&](int lane) { return thisRow[lane][x]; }), pending);
        const __m256 wanted = _mm256_add_ps(_mm256_mul_ps(amount, top), carried);
        const __m256 rounded = _mm256_round_ps(wanted, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256 clamped = _mm256_min_ps(_mm256_max_ps(rounded, zero), top);
        const __m256 toned =
            _mm256_and_ps(_mm256_cmp_ps(amount, zero, _CMP_GT_OQ), _mm256_cmp_ps(amount, one, _CMP_LT_OQ));
        const __m256 extreme = _mm256_and_ps(_mm256_cmp_ps(amount, zero, _CMP_GT_OQ), top);
        const __m256 chosen = _mm256_blendv_ps(extreme, clamped, toned);
        const __m256 error = _mm256_and_ps(_mm256_sub_ps(wanted, clamped), toned);
        pending = _mm256_mul_ps(error, _mm256_set1_ps(diffusion::kAhead));
        _mm256_store_ps(below,
                        _mm256_add_ps(behind, _mm256_mul_ps(error, _mm256_set1_ps(diffusion::kBelowBehind))));
        behind = _mm256_add_ps(under, _mm256_mul_ps(error, _mm256_set1_ps(diffusion::kBelow)));
        under = _mm256_add_ps(zero, _mm256_mul_ps(error, _mm256_set1_ps(diffusion::kBelowAhead)));
        _mm256_store_si256(reinterpret_cast<__m256i *>(level), _mm256_cvttps_epi32(chosen));
        for (int lane = 0; lane < Lanes; ++lane) {
            levels[lane][x] = static_cast<std::uint8_t>(level[lane]);
            nextRow[lane][x - Step] = below[lane];
        }
    }
    alignas(32) float pendingOut[8], behindOut[8], underOut[8];
    _mm256_store_ps(pendingOut, pending);
    _mm256_store_ps(behindOut, behind);
    _mm256_store_ps(underOut, under);
    for (int lane = 0; lane < Lanes; ++lane) {
        lanes[lane]->pending = pendingOut[lane];
        nextRow[lane][stop - Step] = behindOut[lane];
        nextRow[lane][stop] = underOut[lane];
    }
}

template <typename Amounts, int Step, std::size_t... Index>
constexpr std::array<LanesBody<Amounts>, sizeof...(Index)> MakeBodies(std::index_sequence<Index...>) {
    return {DiffuseColumnsAvx2<Amounts, static_cast<int>(Index) + 1, Step>...};
}

}  // namespace

template <typename Amounts>
LanesBody<Amounts> Avx2LanesBody(int lanes, int step) {
    static constexpr auto forward = MakeBodies<Amounts, 1>(std::make_index_sequence<kMaxPlanes>());
    static constexpr auto backward = MakeBodies<Amounts, -1>(std::make_index_sequence<kMaxPlanes>());
    const auto index = static_cast<std::size_t>(lanes - 1);
    return step > 0 ? forward[index] : backward[index];
}

#else

template <typename Amounts>
LanesBody<Amounts> Avx2LanesBody(int, int) {
    return nullptr;
}

#endif

template LanesBody<RowAmounts> Avx2LanesBody(int, int);
template LanesBody<TabledBytes> Avx2LanesBody(int, int);

}  // namespace qzout
