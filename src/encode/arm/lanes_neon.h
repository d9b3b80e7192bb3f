// SPDX-License-Identifier: Apache-2.0
// The NEON vectors (16 bytes) as the encoders' vector bodies use them (see
// pack_runs_vector.h and ink_search_vector.h). NEON has no byte mask
// instruction: a comparison's lanes (0 or 0xFF each) are weighed by their
// bit and each half summed across. Internal linkage throughout.
#pragma once

#include <arm_neon.h>

#include <cstdint>

// NEON is part of the base instruction set of 64-bit ARM: the functions
// working on these lanes need no target attribute.
#define QZ_LANES_TARGET

namespace qz {
namespace {

inline constexpr std::uint8_t kLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

inline uint8x16_t Load(const std::uint8_t *bytes) {
    return vld1q_u8(bytes);
}

// Bit i set when lane i is 0xFF, for lanes that are 0 or 0xFF.
inline std::uint32_t ByteMask(uint8x16_t lanes) {
    const uint8x16_t bits = vandq_u8(lanes, vld1q_u8(kLaneBits));
    return vaddv_u8(vget_low_u8(bits)) | static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8;
}

struct NeonLanes {
    static constexpr int kWidth = 16;
    static constexpr std::uint64_t kAllLanes = 0xFFFF;

    static std::uint64_t EqualNeighbours(const std::uint8_t *bytes) {
        return ByteMask(vceqq_u8(Load(bytes), Load(bytes + 1)));
    }
    static std::uint64_t EqualTo(const std::uint8_t *bytes, std::uint8_t ch) {
        return ByteMask(vceqq_u8(Load(bytes), vdupq_n_u8(ch)));
    }
    static std::uint32_t ZeroBytes(const std::uint8_t *bytes) { return ByteMask(vceqzq_u8(Load(bytes))); }
    static bool AllZero4(const std::uint8_t *bytes) {
        const uint8x16_t any =
            vorrq_u8(vorrq_u8(Load(bytes), Load(bytes + 16)), vorrq_u8(Load(bytes + 32), Load(bytes + 48)));
        return vmaxvq_u8(any) == 0;
    }
};

}  // namespace
}  // namespace qz
