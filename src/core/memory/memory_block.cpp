// SPDX-License-Identifier: Apache-2.0
#include "core/memory/memory_block.h"

#include "core/memory/platform_memory.h"

namespace qz {

BlockRef AllocBlock(std::int32_t size) {
    // Cast to size_t, a negative size would become a huge request.
    if (size <= 0) return 0;
    return reinterpret_cast<BlockRef>(PlatformAllocZeroed(static_cast<std::size_t>(size)));
}

void FreeBlock(BlockRef *variable) {
    if (variable == nullptr || *variable == 0) return;
    PlatformFree(reinterpret_cast<void *>(*variable));
    *variable = 0;
}

}  // namespace qz
