// SPDX-License-Identifier: Apache-2.0
// The platform's global memory as the memory-block layer needs it: zero-
// filled blocks whose address stays valid until release, released by
// address. Two implementations exist: the shipped one (C allocator, or the
// operating system's global memory on Windows) and a test one that can fail
// chosen allocations and counts live blocks.
#pragma once

#include <cstddef>

namespace qz {

// A zero-filled block of `size` bytes (size > 0), or null when exhausted.
void *PlatformAllocZeroed(std::size_t size);

// Releases a block returned by PlatformAllocZeroed. Never called with null.
void PlatformFree(void *address);

}  // namespace qz
