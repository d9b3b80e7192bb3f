// The run-length code of band data (PackBits): a control byte v (signed)
// 0..127 is a literal of v + 1 bytes, -127..-1 a repeat of the next byte
// 1 - v times. 0x80 is never written; it ends a line in band data.
#pragma once

#include <cstdint>

namespace qz {

inline constexpr std::uint8_t kLineEnd = 0x80;

// Compresses count (0..32767) bytes at source to destination; source and
// destination do not overlap. Returns the bytes written, at most
// count + ceil(count / 64) + 1. No repeat of fewer than 2 bytes, no literal
// over 128 bytes.
std::int32_t PackRuns(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count);

// PackRuns that writes nothing at or beyond destination + capacity: returns
// the bytes written, or -1 when the output would exceed capacity (bytes
// below destination + capacity may then have been written).
std::int32_t PackRunsBounded(std::uint8_t *destination, std::int32_t capacity,
                             const std::uint8_t *source, std::int16_t count);

// Writes the code of count (1..32767) zero bytes, byte for byte what
// PackRuns gives for them, without reading input. Returns
// 2 x ceil(count / 128).
std::int16_t PackZeroRuns(std::uint8_t *destination, std::int16_t count);

// Bytes PackZeroRuns writes for count.
constexpr std::int32_t ZeroRunsLength(std::int32_t count) { return 2 * ((count + 127) / 128); }

}  // namespace qz
