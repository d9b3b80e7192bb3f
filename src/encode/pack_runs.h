// SPDX-License-Identifier: Apache-2.0
// The run-length code of band data (PackBits): a control byte v (signed)
// 0..127 is a literal of v + 1 bytes, -127..-1 a repeat of the next byte
// 1 - v times. 0x80 is never written; it ends a line in band data.
#pragma once

#include <cstdint>

#include "encode/encode_kernels.h"

namespace qz {

inline constexpr std::uint8_t kLineEnd = 0x80;

// Compresses count (0..32767) bytes at source to destination; source and
// destination do not overlap. A count of 0 or below writes nothing and
// returns 0. Returns the bytes written, at most
//   count + max(1, floor((count + 124) / 126))   for count >= 1
// (33028 for 32767), and some input of every count reaches it. Why: each
// literal record costs one byte more than it stands for, a repeat record of
// 3 or more bytes at least one byte less, and a literal that no such repeat
// follows holds 126 bytes or more unless it is the last record.
// No repeat of fewer than 2 bytes, no literal over 128 bytes, no 0x80.
std::int32_t PackRuns(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count);

// PackRuns that writes nothing at or beyond destination + capacity: returns
// the bytes written, byte for byte what PackRuns writes, or -1 when the
// output would exceed capacity (bytes below destination + capacity may then
// have been written). A negative capacity counts as 0.
std::int32_t PackRunsBounded(std::uint8_t *destination, std::int32_t capacity, const std::uint8_t *source,
                             std::int16_t count);

// PackRuns and PackRunsBounded coding with `kernels`, for a caller that
// codes several stretches in one call and fetches ActiveKernels() once for
// all of them. Same arguments, results and limits.
std::int32_t PackRuns(const EncodeKernels &kernels, std::uint8_t *destination, const std::uint8_t *source,
                      std::int16_t count);
std::int32_t PackRunsBounded(const EncodeKernels &kernels, std::uint8_t *destination, std::int32_t capacity,
                             const std::uint8_t *source, std::int16_t count);

// Writes the code of count (1..32767) zero bytes, byte for byte what
// PackRuns gives for them, without reading input. Returns
// 2 x ceil(count / 128); a count of 0 or below writes nothing and returns 0.
std::int16_t PackZeroRuns(std::uint8_t *destination, std::int16_t count);

// Bytes PackZeroRuns writes for count.
constexpr std::int32_t ZeroRunsLength(std::int32_t count) {
    return 2 * ((count + 127) / 128);
}

}  // namespace qz
