// SPDX-License-Identifier: Apache-2.0
// The read-ahead page buffers: a released buffer is kept, warm, for the
// next page while a reader runs that may take it, and unmapped otherwise;
// a buffer of another size makes room rather than adding to the memory; a
// reader that ends leaves no more buffers kept than readers still run.
#include "tools/documents/page_read_ahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qzout {
namespace {

constexpr std::size_t kPage = 3 * 4096 + 17;  // not a whole number of memory pages

TEST(PageBufferPool, BuffersAreKeptForRunningReadersOnly) {
    struct Case {
        int readers;         // readers running while the buffers are released
        int released;        // buffers released
        std::size_t kept;    // buffers the pool keeps then
        std::size_t reused;  // of the buffers taken again, those still holding what was written
        const char *shows;
    };
    const Case cases[] = {
        {0, 2, 0, 0, "no reader: every released buffer is unmapped"},
        {1, 2, 1, 1, "one reader: one buffer kept, the other unmapped"},
        {3, 2, 2, 2, "more readers than buffers: all kept and reused"},
    };
    for (const Case &row : cases) {
        auto pool = std::make_shared<PageBufferPool>();
        for (int reader = 0; reader < row.readers; ++reader) pool->ReaderStarts();
        std::vector<PageBuffer> taken;
        for (int buffer = 0; buffer < row.released; ++buffer) {
            taken.push_back(PageBufferPool::Take(pool, kPage));
            // Every byte of it is there to be written; a buffer mapped anew
            // reads 0, a kept one what it held.
            std::memset(taken.back().get(), 0xA5, kPage);
        }
        taken.clear();
        EXPECT_EQ(pool->Kept(), row.kept) << row.shows;
        std::size_t reused = 0;
        for (int buffer = 0; buffer < row.released; ++buffer) {
            taken.push_back(PageBufferPool::Take(pool, kPage));
            reused += taken.back().get()[kPage - 1] == 0xA5 ? 1 : 0;
        }
        EXPECT_EQ(reused, row.reused) << row.shows;
        EXPECT_EQ(pool->Kept(), 0U) << row.shows;
        taken.clear();
        for (int reader = 0; reader < row.readers; ++reader) pool->ReaderEnds();
        EXPECT_EQ(pool->Kept(), 0U) << row.shows << ": kept after every reader ended";
    }
}

TEST(PageBufferPool, ABufferOfAnotherSizeMakesRoom) {
    auto pool = std::make_shared<PageBufferPool>();
    pool->ReaderStarts();
    pool->ReaderStarts();
    PageBuffer small = PageBufferPool::Take(pool, kPage);
    small.reset();
    ASSERT_EQ(pool->Kept(), 1U);
    PageBuffer large = PageBufferPool::Take(pool, 2 * kPage);
    EXPECT_EQ(pool->Kept(), 0U) << "the smaller buffer was unmapped to make room";
    std::memset(large.get(), 0x5A, 2 * kPage);
    large.reset();
    EXPECT_EQ(pool->Kept(), 1U);
    pool->ReaderEnds();
    EXPECT_EQ(pool->Kept(), 1U) << "one reader still runs";
    pool->ReaderEnds();
    EXPECT_EQ(pool->Kept(), 0U);
}

TEST(PageBufferPool, ABufferOutlivesItsReaders) {
    // A page released after every reader ended (the job still printing it)
    // gives its buffer back to a pool that keeps nothing more.
    auto pool = std::make_shared<PageBufferPool>();
    const std::weak_ptr<PageBufferPool> watched = pool;
    {
        pool->ReaderStarts();
        const PageBuffer page = PageBufferPool::Take(pool, kPage);
        pool->ReaderEnds();
        pool.reset();
        EXPECT_FALSE(watched.expired()) << "the page keeps its pool";
    }
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace qzout
