// SPDX-License-Identifier: Apache-2.0
// Five-level pixel packing.
#include "encode/pack_five_level.h"
#include "encode/five_level_codes.h"

#include "encode/packed_groups.h"

namespace qz {

// Row: the pair's first pixel (high nibble of the index); column: its
// second pixel. Levels 0..4 hold the pair's 5-bit code in bits 7..3; pairs
// with a pixel above 4 code as 0.
extern constexpr std::uint8_t PairCodeTable[256] = {
    0x00, 0x08, 0x10, 0x18, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x
    0x20, 0x28, 0x30, 0x38, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 1x
    0x40, 0x48, 0x50, 0x58, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 2x
    0x60, 0x68, 0x70, 0x78, 0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 3x
    0x80, 0x88, 0x90, 0x98, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 4x
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 5x
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 6x
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 7x
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 8x
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 9x
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Ax
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Bx
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Cx
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Dx
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Ex
    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // Fx
};
static_assert(PairCodeTable[0x00] == 0x00 && PairCodeTable[0x12] == 0x30);
static_assert(PairCodeTable[0x04] == 0xC0 && PairCodeTable[0x40] == 0x80);
static_assert(PairCodeTable[0x44] == 0xA0 && PairCodeTable[0x34] == 0xD8);
static_assert(PairCodeTable[0x05] == 0x00 && PairCodeTable[0x50] == 0x00);

namespace {

// Pair (p0, p1) by the whole first byte; pair (p3, p4) and the lone pixels
// p2, p5 by the low three bits of each pixel.
PackedGroup CodeFiveLevelGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    const std::uint8_t secondPair = static_cast<std::uint8_t>(((b1 & 7) << 4) | ((b2 >> 4) & 7));
    return {static_cast<std::uint8_t>(PairCodeTable[b0] | ((b1 >> 4) & 7)),
            static_cast<std::uint8_t>(PairCodeTable[secondPair] | (b2 & 7))};
}

}  // namespace

std::int32_t PackFiveLevel(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count,
                           const std::uint8_t *edges, std::int16_t start) {
    // A lambda, not a function pointer, so that the coder is inlined.
    auto code = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
        return CodeFiveLevelGroup(b0, b1, b2);
    };
    return PackGroups(destination, source, count, edges, start, code);
}

}  // namespace qz
