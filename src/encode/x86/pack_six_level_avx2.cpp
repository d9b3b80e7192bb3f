// SPDX-License-Identifier: Apache-2.0
// The six-level packer's whole groups with 16-byte vectors, chosen at run
// time on processors with AVX2 (its 128-bit byte shuffles). Sixteen groups
// at a time: the 48 source bytes are split into the groups' first, second
// and third bytes, each nibble's share is looked up with a byte shuffle
// (six_level_shares.h), bytes with a nibble above 5 are masked out, and
// the two output bytes of each group are interleaved back. Every function
// here but the exported body is compiled for AVX2 by its target attribute
// and has internal linkage.
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)

#include <immintrin.h>

#include "encode/encode_kernels.h"
#include "encode/six_level_shares.h"

namespace qz {
namespace {

inline constexpr int kGroupBytes = 3;
inline constexpr int kGroupsPerStep = 16;
inline constexpr char kNoByte = static_cast<char>(0x80);  // a shuffle index that gives 0

[[gnu::target("avx2")]] inline __m128i Table(const NibbleShares &shares) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(shares.byLevel));
}

// The shuffle that takes source bytes `phase`, phase + 3, ... of the 16
// bytes at `chunk` x 16 of the step to their group's lane.
[[gnu::target("avx2")]] inline __m128i SplitIndices(int chunk, int phase) {
    alignas(16) char indices[16];
    for (int group = 0; group < kGroupsPerStep; ++group) {
        const int at = kGroupBytes * group + phase - 16 * chunk;
        indices[group] = at >= 0 && at < 16 ? static_cast<char>(at) : kNoByte;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i *>(indices));
}

// Byte `phase` (0, 1, 2) of each of the step's 16 groups.
[[gnu::target("avx2")]] inline __m128i GroupBytes(const __m128i (&source)[3], const __m128i (&split)[3][3],
                                                  int phase) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(source[0], split[phase][0]),
                                     _mm_shuffle_epi8(source[1], split[phase][1])),
                        _mm_shuffle_epi8(source[2], split[phase][2]));
}

struct Nibbles {
    __m128i high;
    __m128i low;
    __m128i rejected;  // 0xFF where the byte has a nibble above 5
};

[[gnu::target("avx2")]] inline Nibbles SplitNibbles(__m128i bytes) {
    const __m128i lowMask = _mm_set1_epi8(0x0F);
    const __m128i highest = _mm_set1_epi8(kSixLevelHighest);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowMask);
    const __m128i low = _mm_and_si128(bytes, lowMask);
    return {high, low, _mm_or_si128(_mm_cmpgt_epi8(high, highest), _mm_cmpgt_epi8(low, highest))};
}

[[gnu::target("avx2")]] std::uint8_t *PackGroups(std::uint8_t *out, const std::uint8_t *groups,
                                                 int groupCount) {
    const __m128i firstFromHigh0 = Table(kFirstFromHigh0);
    const __m128i firstFromLow0 = Table(kFirstFromLow0);
    const __m128i firstFromHigh1 = Table(kFirstFromHigh1);
    const __m128i secondFromLow1 = Table(kSecondFromLow1);
    const __m128i secondFromHigh2 = Table(kSecondFromHigh2);
    const __m128i secondFromLow2 = Table(kSecondFromLow2);
    __m128i split[3][3];
    for (int phase = 0; phase < 3; ++phase) {
        for (int chunk = 0; chunk < 3; ++chunk) split[phase][chunk] = SplitIndices(chunk, phase);
    }
    int group = 0;
    for (; group + kGroupsPerStep <= groupCount; group += kGroupsPerStep) {
        const auto *step = reinterpret_cast<const __m128i *>(groups + kGroupBytes * group);
        const __m128i source[3] = {_mm_loadu_si128(step), _mm_loadu_si128(step + 1),
                                   _mm_loadu_si128(step + 2)};
        const Nibbles byte0 = SplitNibbles(GroupBytes(source, split, 0));
        const Nibbles byte1 = SplitNibbles(GroupBytes(source, split, 1));
        const Nibbles byte2 = SplitNibbles(GroupBytes(source, split, 2));
        const __m128i first = _mm_add_epi8(
            _mm_andnot_si128(byte0.rejected, _mm_add_epi8(_mm_shuffle_epi8(firstFromHigh0, byte0.high),
                                                          _mm_shuffle_epi8(firstFromLow0, byte0.low))),
            _mm_andnot_si128(byte1.rejected, _mm_shuffle_epi8(firstFromHigh1, byte1.high)));
        const __m128i second = _mm_add_epi8(
            _mm_andnot_si128(byte1.rejected, _mm_shuffle_epi8(secondFromLow1, byte1.low)),
            _mm_andnot_si128(byte2.rejected, _mm_add_epi8(_mm_shuffle_epi8(secondFromHigh2, byte2.high),
                                                          _mm_shuffle_epi8(secondFromLow2, byte2.low))));
        auto *packed = reinterpret_cast<__m128i *>(out);
        _mm_storeu_si128(packed, _mm_unpacklo_epi8(first, second));
        _mm_storeu_si128(packed + 1, _mm_unpackhi_epi8(first, second));
        out += 2 * kGroupsPerStep;
    }
    const int left = groupCount - group;
    return left > 0 ? PackSixLevelGroupsScalar(out, groups + kGroupBytes * group, left) : out;
}

}  // namespace

std::uint8_t *PackSixLevelGroupsAvx2(std::uint8_t *out, const std::uint8_t *groups, int groupCount) {
    return PackGroups(out, groups, groupCount);
}

}  // namespace qz

#endif
