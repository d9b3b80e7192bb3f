// SPDX-License-Identifier: Apache-2.0
// The six-level pixel coder that the packer's tables are built from: the
// level and digit code tables and the accumulator one group is coded in.
// Declared apart from the packer so that they can be checked on their own.
#pragma once

#include <cstdint>

namespace qz {

// Level to 3-bit code: bit 2 the flag, bits 1..0 the digit.
extern const std::uint8_t LevelCodeTable[8];
// Three 2-bit digit fields (bits 5-4, 3-2, 1-0) to 9a + 3b + c.
extern const std::uint8_t TernaryTable[48];

// The two output bytes of a group under construction.
struct SixLevelAccumulator {
    std::uint8_t flags1;   // second output byte's flags, bits 7..5
    std::uint8_t flags0;   // first output byte's flags, bits 7..5
    std::uint8_t digits1;  // second output byte's digit fields
    std::uint8_t digits0;  // first output byte's digit fields
};

// Places the two pixels of one source byte at `position` (1, 2 or 3) of its
// group into the accumulator, replacing only their fields. A byte with a
// nibble above 5 is rejected: neither pixel is placed, so its fields keep
// what they held (0 in a fresh group: such a byte packs as two blank pixels).
// The group's other pixels are placed as usual. A position other than 1, 2
// or 3 places nothing.
void PlaceSixLevelPair(int position, std::uint8_t sourceByte, SixLevelAccumulator &accumulator);

}  // namespace qz
