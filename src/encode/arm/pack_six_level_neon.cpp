// SPDX-License-Identifier: Apache-2.0
// The six-level packer's whole groups with 16-byte NEON vectors, sixteen
// groups at a time, as the AVX2 body (x86/pack_six_level_avx2.cpp): a
// de-interleaving load splits the 48 source bytes into the groups' first,
// second and third bytes, each nibble's share is looked up with a table
// lookup (six_level_shares.h; a nibble indexes one of 16 bytes), bytes with
// a nibble above 5 are masked out, and an interleaving store writes the two
// output bytes of each group. Internal linkage for all but the body.
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_NEON_BODIES)

#include <arm_neon.h>

#include "encode/encode_kernels.h"
#include "encode/six_level_shares.h"

namespace qz {
namespace {

inline constexpr int kGroupBytes = 3;
inline constexpr int kGroupsPerStep = 16;

struct Nibbles {
    uint8x16_t high;
    uint8x16_t low;
    uint8x16_t rejected;  // 0xFF where the byte has a nibble above 5
};

inline Nibbles SplitNibbles(uint8x16_t bytes) {
    const uint8x16_t highest = vdupq_n_u8(kSixLevelHighest);
    const uint8x16_t high = vshrq_n_u8(bytes, 4);
    const uint8x16_t low = vandq_u8(bytes, vdupq_n_u8(0x0F));
    return {high, low, vorrq_u8(vcgtq_u8(high, highest), vcgtq_u8(low, highest))};
}

// The shares of a byte's two nibbles, none where it is rejected.
inline uint8x16_t Shares(const Nibbles &byte, uint8x16_t fromHigh, uint8x16_t fromLow) {
    return vbicq_u8(vaddq_u8(vqtbl1q_u8(fromHigh, byte.high), vqtbl1q_u8(fromLow, byte.low)), byte.rejected);
}

}  // namespace

std::uint8_t *PackSixLevelGroupsNeon(std::uint8_t *out, const std::uint8_t *groups, int groupCount) {
    const uint8x16_t firstFromHigh0 = vld1q_u8(kFirstFromHigh0.byLevel);
    const uint8x16_t firstFromLow0 = vld1q_u8(kFirstFromLow0.byLevel);
    const uint8x16_t firstFromHigh1 = vld1q_u8(kFirstFromHigh1.byLevel);
    const uint8x16_t secondFromLow1 = vld1q_u8(kSecondFromLow1.byLevel);
    const uint8x16_t secondFromHigh2 = vld1q_u8(kSecondFromHigh2.byLevel);
    const uint8x16_t secondFromLow2 = vld1q_u8(kSecondFromLow2.byLevel);
    const uint8x16_t none = vdupq_n_u8(0);
    int group = 0;
    for (; group + kGroupsPerStep <= groupCount; group += kGroupsPerStep) {
        const uint8x16x3_t bytes = vld3q_u8(groups + kGroupBytes * group);
        const Nibbles byte0 = SplitNibbles(bytes.val[0]);
        const Nibbles byte1 = SplitNibbles(bytes.val[1]);
        const Nibbles byte2 = SplitNibbles(bytes.val[2]);
        uint8x16x2_t packed;
        packed.val[0] =
            vaddq_u8(Shares(byte0, firstFromHigh0, firstFromLow0), Shares(byte1, firstFromHigh1, none));
        packed.val[1] =
            vaddq_u8(Shares(byte1, none, secondFromLow1), Shares(byte2, secondFromHigh2, secondFromLow2));
        vst2q_u8(out, packed);
        out += 2 * kGroupsPerStep;
    }
    const int left = groupCount - group;
    return left > 0 ? PackSixLevelGroupsScalar(out, groups + kGroupBytes * group, left) : out;
}

}  // namespace qz

#endif
