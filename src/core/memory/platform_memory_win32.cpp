// SPDX-License-Identifier: Apache-2.0
// Shipped platform memory on Windows: movable, zero-filled global memory,
// locked for the life of the block, so that the locked address serves as
// the block reference and the handle is found again from it on release.
#include <windows.h>

#include "core/memory/platform_memory.h"

namespace qz {

void *PlatformAllocZeroed(std::size_t size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (handle == nullptr) return nullptr;
    void *address = GlobalLock(handle);
    if (address == nullptr) GlobalFree(handle);
    return address;
}

void PlatformFree(void *address) {
    GlobalUnlock(GlobalHandle(address));
    GlobalFree(GlobalHandle(address));
}

}  // namespace qz
