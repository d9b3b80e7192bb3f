// SPDX-License-Identifier: Apache-2.0
#include "core/memory/memory_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/support/alloc_control.h"

namespace qz {
namespace {

class MemoryBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetAllocControl();
        liveAtStart = test::LiveBlocks();
    }
    void TearDown() override {
        // Disarms whatever failure a test may have left set, so it cannot reach the next test.
        test::ResetAllocControl();
        EXPECT_EQ(test::LiveBlocks(), liveAtStart) << "a test leaked a block";
    }
    // The baseline is the count at the start rather than zero, so blocks held elsewhere in the
    // process do not count as leaks.
    std::int64_t liveAtStart = 0;
};

TEST_F(MemoryBlockTest, NonPositiveSizeGivesNoBlockWithoutAskingThePlatform) {
    const std::int32_t sizes[] = {0, -1, -32768, std::numeric_limits<std::int32_t>::min()};
    for (std::int32_t size : sizes) {
        // Read again for each size: an unchanged count shows the refusal came before the platform
        // was asked.
        const std::int64_t asked = test::AllocationCount();
        EXPECT_EQ(AllocBlock(size), 0u) << "size " << size;
        EXPECT_EQ(test::AllocationCount(), asked) << "size " << size;
    }
}

TEST_F(MemoryBlockTest, BlocksArriveZeroFilledEvenWhereMemoryWasUsedBefore) {
    const std::int32_t sizes[] = {1, 7, 4096, 32768, 65536};
    for (std::int32_t size : sizes) {
        // Dirty a block of the same size and release it, so that a reuse of
        // that memory would show as nonzero bytes.
        BlockRef dirty = AllocBlock(size);
        ASSERT_NE(dirty, 0u);
        for (std::int32_t i = 0; i < size; ++i) LockBlock(dirty)[i] = 0xA5;
        FreeBlock(&dirty);

        BlockRef block = AllocBlock(size);
        ASSERT_NE(block, 0u) << "size " << size;
        const std::uint8_t *bytes = LockBlock(block);
        std::int32_t nonzero = 0;
        // Counting gives one failure per block instead of up to 65536.
        for (std::int32_t i = 0; i < size; ++i) nonzero += bytes[i] != 0;
        EXPECT_EQ(nonzero, 0) << "size " << size;
        UnlockBlock(block);
        FreeBlock(&block);
    }
}

TEST_F(MemoryBlockTest, EachAllocationAsksThePlatformOnceAndIsReleasedOnce) {
    const std::int64_t live = test::LiveBlocks();
    BlockRef first = AllocBlock(16);
    BlockRef second = AllocBlock(16);
    // The count is absolute because SetUp has just reset it; live blocks are compared with a
    // baseline instead.
    EXPECT_EQ(test::AllocationCount(), 2);
    EXPECT_EQ(test::LiveBlocks(), live + 2);
    EXPECT_NE(first, second);
    FreeBlock(&first);
    EXPECT_EQ(test::LiveBlocks(), live + 1);
    FreeBlock(&second);
    EXPECT_EQ(test::LiveBlocks(), live);
}

// A second release of the same block would show as live - 2 in the later checks.
TEST_F(MemoryBlockTest, FreeBlockReleasesClearsAndThenIgnoresTheVariable) {
    BlockRef block = AllocBlock(64);
    ASSERT_NE(block, 0u);
    const std::int64_t live = test::LiveBlocks();

    FreeBlock(&block);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(test::LiveBlocks(), live - 1);

    FreeBlock(&block);  // holds null now: nothing to release
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(test::LiveBlocks(), live - 1);

    FreeBlock(nullptr);  // no variable at all
    EXPECT_EQ(test::LiveBlocks(), live - 1);
}

TEST_F(MemoryBlockTest, LockBlockGivesTheReferenceItself) {
    EXPECT_EQ(LockBlock(0), nullptr);
    BlockRef block = AllocBlock(8);
    ASSERT_NE(block, 0u);
    std::uint8_t *address = LockBlock(block);
    EXPECT_EQ(reinterpret_cast<BlockRef>(address), block);
    // Offset 7 is the last byte of the 8-byte block.
    address[7] = 0x5A;
    UnlockBlock(block);
    // Unlocking does not end the block's addressability: it lasts until release.
    EXPECT_EQ(LockBlock(block), address);
    EXPECT_EQ(LockBlock(block)[7], 0x5A);
    FreeBlock(&block);
}

TEST_F(MemoryBlockTest, InjectedFailureGivesNullForExactlyTheChosenAllocation) {
    struct Case {
        const char *what;
        // Counted from 1 at the moment of arming: the later cases follow earlier allocations, yet
        // their own first call is still number 1.
        std::int64_t failAt;
        bool andAllAfter;
        bool expectGranted[4];
    } const cases[] = {
        {"the next allocation fails, later ones succeed", 1, false, {false, true, true, true}},
        {"only the third allocation fails", 3, false, {true, true, false, true}},
        {"every allocation from the second on fails", 2, true, {true, false, false, false}},
    };
    for (const Case &c : cases) {
        BlockRef blocks[4] = {};
        {
            test::ScopedAllocFailure failure(c.failAt, c.andAllAfter);
            for (int i = 0; i < 4; ++i) blocks[i] = AllocBlock(32);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(blocks[i] != 0, c.expectGranted[i]) << c.what << ", allocation " << i + 1;
            // Refused entries hold 0, which FreeBlock ignores, so all four can be passed.
            FreeBlock(&blocks[i]);
        }
        // The failure is disarmed once its scope ends.
        BlockRef after = AllocBlock(32);
        EXPECT_NE(after, 0u) << c.what;
        FreeBlock(&after);
    }
}

}  // namespace
}  // namespace qz
