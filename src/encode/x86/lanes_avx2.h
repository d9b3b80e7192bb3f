// SPDX-License-Identifier: Apache-2.0
// The AVX2 vectors as the encoders' vector bodies use them (see
// pack_runs_vector.h, pack_runs_masked.h and ink_search_vector.h).
//
// Every function here, and every function of the generic bodies
// instantiated with these lanes, is compiled for AVX2 by its own target
// attribute (QZ_LANES_TARGET), the rest of the file for the baseline. So
// that none of their code can stand in for baseline code elsewhere, they
// have internal linkage and use no inline function of the standard
// library (the check of tests/encode/check_body_objects.cmake).
#pragma once

#include <immintrin.h>

#include <cstdint>

// The target attribute of every function that works on these lanes.
#define QZ_LANES_TARGET [[gnu::target("avx2")]]

namespace qz {
namespace {

QZ_LANES_TARGET inline __m256i Load(const std::uint8_t *bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
}

QZ_LANES_TARGET inline void Store(std::uint8_t *bytes, __m256i lanes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes), lanes);
}

QZ_LANES_TARGET inline std::uint32_t ByteMask(__m256i lanes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

// Each byte at an even offset replaced by control, in vectors of any width:
// a stretch of pairs of equal bytes becomes the repeat records of the pairs.
QZ_LANES_TARGET inline __m128i WithEvenBytes(__m128i bytes, std::uint8_t control) {
    return _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi16(static_cast<short>(0xFF00))),
                        _mm_set1_epi16(control));
}
QZ_LANES_TARGET inline __m256i WithEvenBytes(__m256i bytes, std::uint8_t control) {
    return _mm256_or_si256(_mm256_and_si256(bytes, _mm256_set1_epi16(static_cast<short>(0xFF00))),
                           _mm256_set1_epi16(control));
}

// The changes CopyChanged applies to each piece: none, and the pairs'
// repeat records. Named types, not lambdas: a lambda's call operator would
// not carry the target attribute of the function it is written in.
struct Unchanged {
    template <class Vector>
    QZ_LANES_TARGET Vector operator()(Vector bytes) const {
        return bytes;
    }
};

struct PairRecords {
    std::uint8_t control;
    template <class Vector>
    QZ_LANES_TARGET Vector operator()(Vector bytes) const {
        return WithEvenBytes(bytes, control);
    }
};

// Copies count (0 to 64) bytes, each piece passed through change, with
// fixed-size moves (two that overlap where the count is not a size):
// touches no byte outside the ones it copies. Every piece starts at an
// even offset when count is even.
template <class Change>
QZ_LANES_TARGET inline void CopyChanged(std::uint8_t *out, const std::uint8_t *from, int count,
                                        Change change) {
    if (count >= 32) {
        Store(out, change(Load(from)));
        Store(out + count - 32, change(Load(from + count - 32)));
    } else if (count >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         change(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from))));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count - 16),
                         change(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + count - 16))));
    } else if (count >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                         change(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from))));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + count - 8),
                         change(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + count - 8))));
    } else if (count >= 4) {
        _mm_storeu_si32(out, change(_mm_loadu_si32(from)));
        _mm_storeu_si32(out + count - 4, change(_mm_loadu_si32(from + count - 4)));
    } else if (count >= 2) {
        _mm_storeu_si16(out, change(_mm_loadu_si16(from)));
        _mm_storeu_si16(out + count - 2, change(_mm_loadu_si16(from + count - 2)));
    } else if (count == 1) {
        *out = static_cast<std::uint8_t>(_mm_cvtsi128_si32(change(_mm_cvtsi32_si128(*from))));
    }
}

// The first kBytes (2 to 32) bytes at from in a vector, the rest 0 (in a
// 16-byte vector up to 16 bytes).
template <int kBytes>
QZ_LANES_TARGET inline auto LoadPiece(const std::uint8_t *from) {
    if constexpr (kBytes == 32) return Load(from);
    if constexpr (kBytes == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    if constexpr (kBytes == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
    if constexpr (kBytes == 4) return _mm_loadu_si32(from);
    if constexpr (kBytes == 2) return _mm_loadu_si16(from);
}

QZ_LANES_TARGET inline std::uint32_t EqualLanes(__m128i left, __m128i right) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(left, right)));
}
QZ_LANES_TARGET inline std::uint32_t EqualLanes(__m256i left, __m256i right) {
    return ByteMask(_mm256_cmpeq_epi8(left, right));
}

// Bit i set when bytes[i] == bytes[i + 1], for i < count - 1, where count
// is kBytes + 1 to 2 * kBytes: the pieces of kBytes + 1 bytes at both ends,
// compared with their neighbours. Reads only the count bytes.
template <int kBytes>
QZ_LANES_TARGET inline std::uint64_t EqualNeighboursOfPiece(const std::uint8_t *piece) {
    constexpr std::uint64_t kPieceBits = (std::uint64_t{1} << kBytes) - 1;
    return EqualLanes(LoadPiece<kBytes>(piece), LoadPiece<kBytes>(piece + 1)) & kPieceBits;
}
template <int kBytes>
QZ_LANES_TARGET inline std::uint64_t EqualNeighboursOfPieces(const std::uint8_t *bytes, int count) {
    return EqualNeighboursOfPiece<kBytes>(bytes) |
           (EqualNeighboursOfPiece<kBytes>(bytes + count - kBytes - 1) << (count - kBytes - 1));
}

// The run-length encoder's windows: two vectors, 64 bytes, so that one
// comparison shows several segments.
struct Avx2RunComparisons {
    static constexpr int kWidth = 64;
    static constexpr std::uint64_t kAllLanes = ~std::uint64_t{0};

    QZ_LANES_TARGET static std::uint64_t EqualNeighbours(const std::uint8_t *bytes) {
        return EqualLanes(Load(bytes), Load(bytes + 1)) |
               std::uint64_t{EqualLanes(Load(bytes + 32), Load(bytes + 33))} << 32;
    }
    QZ_LANES_TARGET static std::uint64_t EqualTo(const std::uint8_t *bytes, std::uint8_t ch) {
        const __m256i lanes = _mm256_set1_epi8(static_cast<char>(ch));
        return EqualLanes(Load(bytes), lanes) | std::uint64_t{EqualLanes(Load(bytes + 32), lanes)} << 32;
    }
};

// The segment copies of pack_runs_masked.h in whole vectors: a vector at
// out, and for more than a vector's bytes a second that ends with them.
// Each reads up to kWidth bytes at from and writes up to kOverrun bytes
// beyond its count; the body uses them only where the code still to come
// overwrites those.
struct Avx2RunOverwritingLanes : Avx2RunComparisons {
    static constexpr int kOverrun = 32;

    QZ_LANES_TARGET static void CopyBytes(std::uint8_t *out, const std::uint8_t *from, int count) {
        Store(out, Load(from));
        if (count > 32) Store(out + count - 32, Load(from + count - 32));
    }
    // Even counts keep the second vector on even offsets. Stretches of
    // more than a vector of pairs are rare: a branch, so that the usual
    // store waits on no count.
    QZ_LANES_TARGET static void CopyPairs(std::uint8_t *out, const std::uint8_t *from, int count,
                                          std::uint8_t control) {
        Store(out, WithEvenBytes(Load(from), control));
        if (count > 32) Store(out + count - 32, WithEvenBytes(Load(from + count - 32), control));
    }
};

struct Avx2RunLanes : Avx2RunComparisons {
    // AVX2 stores whole vectors only: the bulk of a line goes with
    // Overwriting lanes, its end with these exact ones.
    using Overwriting = Avx2RunOverwritingLanes;

    // Copies count (0 to kWidth) bytes; touches no other byte.
    QZ_LANES_TARGET static void CopyBytes(std::uint8_t *out, const std::uint8_t *from, int count) {
        CopyChanged(out, from, count, Unchanged{});
    }
    // Copies count (0 to kWidth, even) bytes with each byte at an even
    // offset replaced by control. Touches no other byte.
    QZ_LANES_TARGET static void CopyPairs(std::uint8_t *out, const std::uint8_t *from, int count,
                                          std::uint8_t control) {
        CopyChanged(out, from, count, PairRecords{control});
    }
    // Bit i set when bytes[i] == bytes[i + 1], for i < count - 1 (count 1
    // to kWidth); reads only bytes of [first, bytes + count). Where kWidth
    // + 1 such bytes end there, from one comparison of them, shifted;
    // otherwise from two comparisons of pieces that overlap.
    QZ_LANES_TARGET static std::uint64_t EqualNeighboursWithin(const std::uint8_t *bytes, int count,
                                                               const std::uint8_t *first) {
        const std::uint8_t *const end = bytes + count;
        if (end - first > kWidth) {
            return (EqualNeighbours(end - kWidth - 1) >> (kWidth - count) >> 1) &
                   ((std::uint64_t{1} << (count - 1)) - 1);
        }
        if (count > 32) return EqualNeighboursOfPieces<32>(bytes, count);
        if (count > 16) return EqualNeighboursOfPieces<16>(bytes, count);
        if (count > 8) return EqualNeighboursOfPieces<8>(bytes, count);
        if (count > 4) return EqualNeighboursOfPieces<4>(bytes, count);
        if (count > 2) return EqualNeighboursOfPieces<2>(bytes, count);
        return count == 2 && bytes[0] == bytes[1] ? 1 : 0;
    }
};

// The ink search's vectors.
struct Avx2Lanes {
    static constexpr int kWidth = 32;
    static constexpr std::uint64_t kAllLanes = 0xFFFFFFFF;

    QZ_LANES_TARGET static std::uint32_t ZeroBytes(const std::uint8_t *bytes) {
        return ByteMask(_mm256_cmpeq_epi8(Load(bytes), _mm256_setzero_si256()));
    }
    QZ_LANES_TARGET static bool AllZero4(const std::uint8_t *bytes) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(Load(bytes), Load(bytes + 32)),
                                            _mm256_or_si256(Load(bytes + 64), Load(bytes + 96)));
        return _mm256_testz_si256(any, any) != 0;
    }
};

}  // namespace
}  // namespace qz
