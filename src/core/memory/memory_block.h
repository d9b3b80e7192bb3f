// SPDX-License-Identifier: Apache-2.0
// Memory blocks: every block of the library is allocated, addressed and
// released here. A block reference is the address of the block's first
// byte; 0 means "no block".
#pragma once

#include <cstdint>

namespace qz {

using BlockRef = std::uintptr_t;

// Allocates a zero-filled block of `size` bytes whose address stays valid
// until FreeBlock. A size of 0 or less gives 0 without asking the platform;
// so does an exhausted platform.
BlockRef AllocBlock(std::int32_t size);

// Releases the block held in *variable and sets *variable to 0. Does nothing
// when variable is null or *variable is 0.
void FreeBlock(BlockRef *variable);

// The block's address. Blocks never move, so this is the reference itself.
inline std::uint8_t *LockBlock(BlockRef block) {
    return reinterpret_cast<std::uint8_t *>(block);
}

// Ends a LockBlock. Has no effect; kept so that every cached address has a
// visible end of use.
inline void UnlockBlock(BlockRef) {}

// Typed view of a locked block.
template <typename Record>
Record *LockRecord(BlockRef block) {
    return reinterpret_cast<Record *>(block);
}

}  // namespace qz
