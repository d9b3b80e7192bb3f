// SPDX-License-Identifier: Apache-2.0
// The five-level pair code table the packer codes groups from, declared
// apart from the packer so that it can be checked on its own.
#pragma once

#include <cstdint>

namespace qz {

// PairCodeTable[16 x first + second]: the pair's 5-bit code in bits 7..3
// for levels 0..4, bits 2..0 clear; 0 for a pair with a level above 4.
extern const std::uint8_t PairCodeTable[256];

}  // namespace qz
