// SPDX-License-Identifier: Apache-2.0
// The AVX-512 vectors (64 bytes, byte masks in mask registers) as the
// encoders' vector bodies use them (see pack_runs_vector.h and
// ink_search_vector.h). Their masked loads and stores touch only the bytes
// a mask selects, so a copy of any length up to a vector is one load and
// one store that reach no byte outside it.
//
// As with lanes_avx2.h, every function working on these lanes is compiled
// for AVX-512 F and BW with BMI2 by its own target attribute, and has
// internal linkage.
#pragma once

#include <immintrin.h>

#include <cstdint>

// The target attribute of every function that works on these lanes.
#define QZ_LANES_TARGET [[gnu::target("avx512f,avx512bw,bmi2")]]

namespace qz {
namespace {

QZ_LANES_TARGET inline __m512i Load(const std::uint8_t *bytes) {
    return _mm512_loadu_si512(bytes);
}

// Bits 0 .. count - 1 set, count 0 to 64.
QZ_LANES_TARGET inline std::uint64_t LowBits(int count) {
#if defined(__x86_64__)
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count));
#else
    // 32-bit x86 has no 64-bit BZHI.
    return count == 0 ? 0 : ~std::uint64_t{0} >> (64 - count);
#endif
}

struct Avx512Lanes {
    static constexpr int kWidth = 64;
    static constexpr std::uint64_t kAllLanes = ~std::uint64_t{0};

    QZ_LANES_TARGET static std::uint64_t EqualNeighbours(const std::uint8_t *bytes) {
        return _mm512_cmpeq_epi8_mask(Load(bytes), Load(bytes + 1));
    }
    // Bit i set when bytes[i] == bytes[i + 1], for i < count - 1 (count 1
    // to kWidth); reads only the count bytes there (the input's first
    // byte, which the others may read from, is of no use here).
    QZ_LANES_TARGET static std::uint64_t EqualNeighboursWithin(const std::uint8_t *bytes, int count,
                                                               const std::uint8_t *) {
        const __mmask64 neighbours = LowBits(count - 1);
        const __m512i here = _mm512_maskz_loadu_epi8(LowBits(count), bytes);
        const __m512i next = _mm512_maskz_loadu_epi8(neighbours, bytes + 1);
        return _mm512_cmpeq_epi8_mask(here, next) & neighbours;
    }
    QZ_LANES_TARGET static std::uint64_t EqualTo(const std::uint8_t *bytes, std::uint8_t ch) {
        return _mm512_cmpeq_epi8_mask(Load(bytes), _mm512_set1_epi8(static_cast<char>(ch)));
    }
    QZ_LANES_TARGET static std::uint64_t ZeroBytes(const std::uint8_t *bytes) {
        return _mm512_cmpeq_epi8_mask(Load(bytes), _mm512_setzero_si512());
    }
    QZ_LANES_TARGET static bool AllZero4(const std::uint8_t *bytes) {
        const __m512i any = _mm512_or_si512(_mm512_or_si512(Load(bytes), Load(bytes + 64)),
                                            _mm512_or_si512(Load(bytes + 128), Load(bytes + 192)));
        return _mm512_test_epi8_mask(any, any) == 0;
    }
    // Copies count (0 to kWidth) bytes; touches no other byte.
    QZ_LANES_TARGET static void CopyBytes(std::uint8_t *out, const std::uint8_t *from, int count) {
        const __mmask64 selected = LowBits(count);
        _mm512_mask_storeu_epi8(out, selected, _mm512_maskz_loadu_epi8(selected, from));
    }
    // Copies count (0 to kWidth, even) bytes with each byte at an even
    // offset replaced by `control`: pairs of equal bytes become the repeat
    // records of a pair. Touches no other byte.
    QZ_LANES_TARGET static void CopyPairs(std::uint8_t *out, const std::uint8_t *from, int count,
                                          std::uint8_t control) {
        constexpr __mmask64 kEvenLanes = 0x5555555555555555ULL;
        const __mmask64 selected = LowBits(count);
        const __m512i pairs = _mm512_mask_set1_epi8(_mm512_maskz_loadu_epi8(selected, from), kEvenLanes,
                                                    static_cast<char>(control));
        _mm512_mask_storeu_epi8(out, selected, pairs);
    }
};

}  // namespace
}  // namespace qz
