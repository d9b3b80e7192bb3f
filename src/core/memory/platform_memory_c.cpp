// SPDX-License-Identifier: Apache-2.0
// Shipped platform memory on POSIX hosts: the C allocator.
#include <cstdlib>

#include "core/memory/platform_memory.h"

namespace qz {

void *PlatformAllocZeroed(std::size_t size) {
    return std::calloc(1, size);
}

void PlatformFree(void *address) {
    std::free(address);
}

}  // namespace qz
