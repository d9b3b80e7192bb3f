// The AVX2 vectors as the encoders' vector bodies use them (see
// pack_runs_vector.h and ink_search_vector.h).
//
// The sources that include this header are the only ones compiled with
// AVX2 enabled. So that none of their code can stand in for baseline code
// elsewhere, they use only functions with internal linkage (those here and
// in the *_vector.h and *_rules.h headers) and no inline function of the
// standard library.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace qz {
namespace {

inline __m256i Load(const std::uint8_t *bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}

inline std::uint32_t ByteMask(__m256i lanes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

struct Avx2Lanes {
    static constexpr int kWidth = 32;
    static constexpr std::uint64_t kAllLanes = 0xFFFFFFFF;

    static std::uint64_t EqualNeighbours(const std::uint8_t *bytes) {
        return ByteMask(_mm256_cmpeq_epi8(Load(bytes), Load(bytes + 1)));
    }
    static std::uint64_t EqualTo(const std::uint8_t *bytes, std::uint8_t ch) {
        return ByteMask(_mm256_cmpeq_epi8(Load(bytes), _mm256_set1_epi8(static_cast<char>(ch))));
    }
    static std::uint32_t ZeroBytes(const std::uint8_t *bytes) {
        return ByteMask(_mm256_cmpeq_epi8(Load(bytes), _mm256_setzero_si256()));
    }
    static bool AllZero4(const std::uint8_t *bytes) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(Load(bytes), Load(bytes + 32)),
                                            _mm256_or_si256(Load(bytes + 64), Load(bytes + 96)));
        return _mm256_testz_si256(any, any) != 0;
    }
};

}  // namespace
}  // namespace qz
