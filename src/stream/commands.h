// SPDX-License-Identifier: Apache-2.0
// The fixed-size printer commands, formatted into a caller's buffer. Every
// command is ESC ( letter, a little-endian 16-bit parameter length, then the
// parameters.
#pragma once

#include <cstdint>

#include "modes/job_format.h"

namespace qz {

struct OutputContext;

inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kParen = 0x28;
inline constexpr std::int16_t kBandHeaderSize = 12;
inline constexpr std::int16_t kPageModeSize = 7;
inline constexpr std::int16_t kSkipSize = 7;
inline constexpr std::int16_t kBandDataHeadSize = 5;
inline constexpr std::int16_t kLongestPlaneListSize = 13;  // ESC ( L of eight planes
inline constexpr std::int16_t kMaxSkipCount = 32767;
// ESC ( F carries its data length in 16 bits: a plane's band data never
// exceeds this.
inline constexpr std::int32_t kMaxBandDataLength = kBandDataLimit;
inline constexpr std::int16_t kNoPageMode = 10;

// ESC ( I 01, then ESC ( J with the low byte of context.bandHeight. Returns 12.
std::int16_t EmitBandHeader(const OutputContext &context, std::uint8_t *buffer);

// ESC ( r 'b' m: m = 01 for mode 1, 03 for mode 2, 00 otherwise. Returns 7.
// Not called for mode 10.
std::int16_t PutPageModeCommand(std::int16_t mode, std::uint8_t *buffer);

// ESC ( e with count high byte first; nothing when count <= 0.
// Returns 7, or 0.
std::int16_t PutSkipCommand(std::int16_t count, std::uint8_t *buffer);

// ESC ( L with the plane letters for planeCount: "K" (1), "CMYK" (4),
// "CMYKcm" (6), "CMYKcmR" (7), "CMYKcmRG" (8); any other count gives "K".
// Returns the bytes written, 6 to kLongestPlaneListSize.
std::int16_t PutPlaneListCommand(std::int16_t planeCount, std::uint8_t *buffer);

// Bytes PutPlaneListCommand writes for planeCount.
std::int16_t PlaneListSize(std::int16_t planeCount);

// ESC ( F with the given data length in its length field. Returns 5.
std::int16_t PutBandDataHead(std::uint16_t dataLength, std::uint8_t *buffer);

}  // namespace qz
