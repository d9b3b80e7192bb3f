// SPDX-License-Identifier: Apache-2.0
// Six-level pixel packing: three 4-bit pixels of levels 0..5 become one
// byte: bits 7..5 the upper-half flags (level >= 3), bits 4..0 the base-3
// value of the digits (level mod 3).
#pragma once

#include <cstdint>

#include "encode/encode_kernels.h"

namespace qz {

// Same arguments, limits and result as PackFiveLevel, and the same group
// alignment, first-group and tail rules; each group is coded afresh, so a
// byte with a nibble above 5 leaves level 0 in both of its pixels.
std::int32_t PackSixLevel(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count,
                          const std::uint8_t *edges, std::int16_t start);

// PackSixLevel coding its whole groups with `kernels`, for a caller that
// fetches ActiveKernels() once per line.
std::int32_t PackSixLevel(const EncodeKernels &kernels, std::uint8_t *destination, const std::uint8_t *source,
                          std::int16_t count, const std::uint8_t *edges, std::int16_t start);

}  // namespace qz
