// SPDX-License-Identifier: Apache-2.0
// Five-level pixel packing: six 4-bit pixels (three source bytes) become
// two bytes, pairs (p0,p1) and (p3,p4) as 5-bit pair codes, p2 and p5 as
// 3-bit values.
#pragma once

#include <cstdint>

namespace qz {

// Packs the inked stretch: count (>= 1, count + 2 < 32768) bytes at source,
// edges[0] in place of source[0] (never read) and, when count > 1 and
// edges[1] != 0, edges[1] in place of source[count - 1]. start (>= 0) is the
// stretch's byte index in the line; start mod 3 zero bytes align the first
// group. The first group is written whole; bytes of the last group holding
// only blank pixels are left out. Levels above 4 are
// not refused: a first pair holding one codes as 0, the second pair and the
// lone pixels keep the low three bits of each level.
// Returns the bytes written, at most 2 x ceil((count + start mod 3) / 3);
// 0 when count < 1 or when a group shorter than three bytes holds only
// zero bytes. Reads nothing but those bytes; writes nothing before
// destination; a negative start is taken as 0.
std::int32_t PackFiveLevel(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count,
                           const std::uint8_t *edges, std::int16_t start);

}  // namespace qz
