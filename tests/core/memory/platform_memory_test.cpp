// SPDX-License-Identifier: Apache-2.0
// The shipped platform memory, linked alone (every other test uses the
// failure-injecting one): the C allocator, or on Windows movable global
// memory locked for the life of the block.
#include "core/memory/platform_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qz {
namespace {

// The byte a block of the given serial number holds at offset i.
std::uint8_t PatternByte(std::size_t serial, std::size_t i) {
    return static_cast<std::uint8_t>(serial * 37 + i * 11 + 1);
}

std::size_t CountNonzero(const std::uint8_t *bytes, std::size_t size) {
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < size; ++i) nonzero += bytes[i] != 0;
    return nonzero;
}

TEST(ShippedPlatformMemory, BlocksArriveZeroFilledEvenWhereMemoryWasUsedBefore) {
    // The sizes of the job's blocks: chunk-list header, handoff record,
    // chunk list, a band line, a chunk, a plane's band store; and a larger one.
    const std::size_t sizes[] = {1, 6, 16, 96, 4096, 32768, 65536, std::size_t{1} << 22};
    for (std::size_t size : sizes) {
        auto *dirty = static_cast<std::uint8_t *>(PlatformAllocZeroed(size));
        ASSERT_NE(dirty, nullptr) << "size " << size;
        for (std::size_t i = 0; i < size; ++i) dirty[i] = 0xA5;
        PlatformFree(dirty);

        auto *block = static_cast<std::uint8_t *>(PlatformAllocZeroed(size));
        ASSERT_NE(block, nullptr) << "size " << size;
        EXPECT_EQ(CountNonzero(block, size), 0u) << "size " << size;
        PlatformFree(block);
    }
}

TEST(ShippedPlatformMemory, LiveBlocksKeepTheirAddressAndBytesWhileOthersComeAndGo) {
    constexpr std::size_t kBlocks = 96;
    auto sizeOf = [](std::size_t serial) { return 6 + (serial % 8) * 4093; };
    std::vector<std::uint8_t *> blocks(kBlocks);
    for (std::size_t serial = 0; serial < kBlocks; ++serial) {
        blocks[serial] = static_cast<std::uint8_t *>(PlatformAllocZeroed(sizeOf(serial)));
        ASSERT_NE(blocks[serial], nullptr) << "block " << serial;
        for (std::size_t i = 0; i < sizeOf(serial); ++i) blocks[serial][i] = PatternByte(serial, i);
    }
    // Release every other block and fill its place with a new one, written
    // all over: a block that overlapped another or moved would show.
    for (std::size_t serial = 0; serial < kBlocks; serial += 2) {
        PlatformFree(blocks[serial]);
        blocks[serial] = static_cast<std::uint8_t *>(PlatformAllocZeroed(sizeOf(serial)));
        ASSERT_NE(blocks[serial], nullptr) << "block " << serial;
        EXPECT_EQ(CountNonzero(blocks[serial], sizeOf(serial)), 0u) << "block " << serial;
        for (std::size_t i = 0; i < sizeOf(serial); ++i) blocks[serial][i] = PatternByte(serial, i);
    }
    for (std::size_t serial = 0; serial < kBlocks; ++serial) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < sizeOf(serial); ++i)
            differing += blocks[serial][i] != PatternByte(serial, i);
        EXPECT_EQ(differing, 0u) << "block " << serial;
        PlatformFree(blocks[serial]);
    }
}

#ifdef _WIN32
// The block reference is the locked address of a movable block: the system
// finds the block's handle from it, and the block stays locked, so it cannot
// move, until it is released.
TEST(ShippedPlatformMemory, WindowsBlockIsMovableGlobalMemoryLockedOnceAndFoundFromItsAddress) {
    const std::size_t sizes[] = {6, 96, 32768, 65536};
    for (std::size_t size : sizes) {
        void *address = PlatformAllocZeroed(size);
        ASSERT_NE(address, nullptr) << "size " << size;
        HGLOBAL handle = GlobalHandle(address);
        ASSERT_NE(handle, nullptr) << "size " << size;
        EXPECT_NE(static_cast<void *>(handle), address)
            << "a movable block has a handle apart from its address";
        EXPECT_GE(GlobalSize(handle), size);
        EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u) << "size " << size;
        PlatformFree(address);
    }
}
#endif

}  // namespace
}  // namespace qz
