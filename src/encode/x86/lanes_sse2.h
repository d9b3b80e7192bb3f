// SPDX-License-Identifier: Apache-2.0
// The SSE2 vectors as the encoders' vector bodies use them (see
// pack_runs_vector.h and ink_search_vector.h). SSE2 is part of x86-64 but
// not of 32-bit x86: every function here, and every function of the
// generic bodies instantiated with these lanes, carries QZ_LANES_TARGET.
// Internal linkage throughout.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// The target attribute of every function that works on these lanes.
#define QZ_LANES_TARGET [[gnu::target("sse2")]]

namespace qz {
namespace {

QZ_LANES_TARGET inline __m128i Load(const std::uint8_t *bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

QZ_LANES_TARGET inline std::uint32_t ByteMask(__m128i lanes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
}

struct Sse2Lanes {
    static constexpr int kWidth = 16;
    static constexpr std::uint64_t kAllLanes = 0xFFFF;

    QZ_LANES_TARGET static std::uint64_t EqualNeighbours(const std::uint8_t *bytes) {
        return ByteMask(_mm_cmpeq_epi8(Load(bytes), Load(bytes + 1)));
    }
    QZ_LANES_TARGET static std::uint64_t EqualTo(const std::uint8_t *bytes, std::uint8_t ch) {
        return ByteMask(_mm_cmpeq_epi8(Load(bytes), _mm_set1_epi8(static_cast<char>(ch))));
    }
    QZ_LANES_TARGET static std::uint32_t ZeroBytes(const std::uint8_t *bytes) {
        return ByteMask(_mm_cmpeq_epi8(Load(bytes), _mm_setzero_si128()));
    }
    QZ_LANES_TARGET static bool AllZero4(const std::uint8_t *bytes) {
        const __m128i any = _mm_or_si128(_mm_or_si128(Load(bytes), Load(bytes + 16)),
                                         _mm_or_si128(Load(bytes + 32), Load(bytes + 48)));
        return ByteMask(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
    }
};

}  // namespace
}  // namespace qz
