// SPDX-License-Identifier: Apache-2.0
// What each nibble of a source byte adds to the two output bytes of its
// six-level group, by the byte's position in the group. A group's output
// bytes are sums of such shares: an output byte's flags are disjoint bits
// above its ternary value, and the ternary value is a sum of one term per
// pixel. A byte with a nibble above 5 adds nothing at all (it places no
// pixel), which the vector body applies as a mask over both nibbles' shares.
//
// Internal linkage throughout, and nothing used from another header, so
// that the AVX2 body's copy stays its own (see pack_runs_rules.h).
#pragma once

#include <cstdint>

namespace qz {
namespace {

inline constexpr int kSixLevelHighest = 5;
inline constexpr int kSixLevelUpperHalf = 3;  // levels 3..5 set the flag

// A level's share in a pixel field whose flag is bit `flagBit` and whose
// digit counts `weight` (9, 3 or 1) in the ternary value. Nibbles above 5
// get 0 here; the byte's mask drops them with the other nibble anyway.
constexpr std::uint8_t LevelShare(int level, int flagBit, int weight) {
    if (level > kSixLevelHighest) return 0;
    const int flag = level >= kSixLevelUpperHalf ? 1 : 0;
    return static_cast<std::uint8_t>((flag << flagBit) + weight * (level % kSixLevelUpperHalf));
}

struct NibbleShares {
    std::uint8_t byLevel[16];
};

constexpr NibbleShares BuildNibbleShares(int flagBit, int weight) {
    NibbleShares shares{};
    for (int level = 0; level < 16; ++level) shares.byLevel[level] = LevelShare(level, flagBit, weight);
    return shares;
}

// First output byte (pixels p0 p1 p2): byte 0's high and low nibble, byte
// 1's high nibble. Second output byte (p3 p4 p5): byte 1's low nibble,
// byte 2's high and low nibble.
inline constexpr NibbleShares kFirstFromHigh0 = BuildNibbleShares(7, 9);
inline constexpr NibbleShares kFirstFromLow0 = BuildNibbleShares(6, 3);
inline constexpr NibbleShares kFirstFromHigh1 = BuildNibbleShares(5, 1);
inline constexpr NibbleShares kSecondFromLow1 = BuildNibbleShares(7, 9);
inline constexpr NibbleShares kSecondFromHigh2 = BuildNibbleShares(6, 3);
inline constexpr NibbleShares kSecondFromLow2 = BuildNibbleShares(5, 1);
static_assert(kFirstFromHigh0.byLevel[5] == 0x80 + 18 && kSecondFromLow2.byLevel[4] == 0x20 + 1);

}  // namespace
}  // namespace qz
