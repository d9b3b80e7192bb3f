// SPDX-License-Identifier: Apache-2.0
#include "job/job_blocks.h"

namespace qz {
namespace {

inline constexpr auto kHandoffSize = static_cast<std::int32_t>(sizeof(HandoffRecord));
inline constexpr auto kHeaderSize = static_cast<std::int32_t>(sizeof(ChunkListHeader));
inline constexpr auto kEntrySize = static_cast<std::int32_t>(sizeof(ChunkEntry));

// The blocks OutputOpen obtains, in order, so that a failure can release
// them last first.
class OpenedBlocks {
public:
    bool Obtain(BlockRef &slot, std::int32_t size) {
        slot = AllocBlock(size);
        if (slot == 0) return false;
        slots_[count_++] = &slot;
        return true;
    }
    void ReleaseAll() {
        while (count_ > 0) FreeBlock(slots_[--count_]);
    }

private:
    BlockRef *slots_[5] = {};
    int count_ = 0;
};

// The HandoffRecord's fields are packed, so its blocks are released
// through local copies of their references.
void ReleaseHandoff(OutputContext &context) {
    if (context.handoffBlock == 0) return;
    context.handoffPtr = LockRecord<HandoffRecord>(context.handoffBlock);
    BlockRef headerBlock = context.handoffPtr->headerBlock;
    BlockRef entryBlock = context.handoffPtr->entryBlock;
    FreeBlock(&headerBlock);
    FreeBlock(&entryBlock);
    FreeBlock(&context.handoffBlock);
    context.handoffPtr = nullptr;
}

}  // namespace

// The two 6-byte blocks are held in locals until all is obtained: the
// HandoffRecord's fields are packed and cannot be bound by reference.
bool ObtainJobBlocks(OutputContext &context) {
    OpenedBlocks blocks;
    BlockRef headerBlock = 0;
    BlockRef entryBlock = 0;
    const bool obtained = blocks.Obtain(context.outBlock, kChunkSize) &&
                          blocks.Obtain(context.handoffBlock, kHandoffSize) &&
                          blocks.Obtain(headerBlock, kHeaderSize) && blocks.Obtain(entryBlock, kEntrySize) &&
                          blocks.Obtain(context.listBlock, kInitialListEntries * kEntrySize);
    if (!obtained) {
        blocks.ReleaseAll();
        return false;
    }
    context.handoffPtr = LockRecord<HandoffRecord>(context.handoffBlock);
    context.handoffPtr->headerBlock = headerBlock;
    context.handoffPtr->entryBlock = entryBlock;
    context.listCapacity = kInitialListEntries;
    return true;
}

void ReleaseOpenedBlocks(OutputContext &context) {
    FreeBlock(&context.listBlock);
    BlockRef headerBlock = context.handoffPtr->headerBlock;
    BlockRef entryBlock = context.handoffPtr->entryBlock;
    FreeBlock(&entryBlock);
    FreeBlock(&headerBlock);
    FreeBlock(&context.handoffBlock);
    context.handoffPtr = nullptr;
    FreeBlock(&context.outBlock);
}

void ReleaseJobBlocks(OutputContext &context) {
    FreeBlock(&context.scratchBlock);
    FreeBlock(&context.listBlock);
    ReleaseHandoff(context);
    FreeBlock(&context.outBlock);
    FreeBlock(&context.bandChain.block);
    context.bandChain.start = nullptr;
    for (PlaneBandStore &store : context.planeStore) {
        FreeBlock(&store.block);
        store.base = nullptr;
    }
}

}  // namespace qz
