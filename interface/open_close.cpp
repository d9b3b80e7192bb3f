// Opening and closing a job, and the older set-up entry point that always
// refuses.
#include "band/chunk_chain.h"
#include "interface/call_state.h"
#include "interface/output_context.h"

namespace qz {
namespace {

inline constexpr auto kContextSize = static_cast<std::int32_t>(sizeof(OutputContext));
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

// Obtains every block of an opened job; on the first failure releases what
// it obtained, last first, and returns false. The two 6-byte blocks are
// held in locals until all is obtained: the HandoffRecord's fields are
// packed and cannot be bound by reference.
bool ObtainOpenBlocks(OutputContext &context) {
    OpenedBlocks blocks;
    BlockRef headerBlock = 0;
    BlockRef entryBlock = 0;
    const bool obtained = blocks.Obtain(context.outBlock, kChunkSize) &&
                          blocks.Obtain(context.handoffBlock, kHandoffSize) &&
                          blocks.Obtain(headerBlock, kHeaderSize) && blocks.Obtain(entryBlock, kEntrySize) &&
                          blocks.Obtain(context.listBlock, kInitialListEntries * kEntrySize) &&
                          CreateCallState(&context.stateBlock) == 0;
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

// Releases every block the job holds. Blocks never obtained are null and
// skipped, so a job whose set-up failed part-way releases exactly what it
// has; all eight stores are visited whatever planeCount says, and chunks
// that a call appended before its OutputComplete go too.
void ReleaseJob(OutputContext &context) {
    FreeCallState(&context.stateBlock);
    FreeBlock(&context.scratchBlock);
    FreeBlock(&context.listBlock);
    ReleaseHandoff(context);
    FreeBlock(&context.outBlock);
    FreeChunksAfterHead(context);
    FreeBlock(&context.bandChain.block);
    context.bandChain.start = nullptr;
    for (PlaneBandStore &store : context.planeStore) {
        FreeBlock(&store.block);
        store.base = nullptr;
    }
}

}  // namespace
}  // namespace qz

extern "C" std::int16_t OutputOpen(std::uintptr_t *contextVar) {
    using namespace qz;
    if (contextVar == nullptr) return kOutputNotOpened;
    *contextVar = 0;
    BlockRef contextBlock = AllocBlock(kContextSize);
    if (contextBlock == 0) return kOutputNotOpened;
    OutputContext &context = *LockRecord<OutputContext>(contextBlock);
    if (!ObtainOpenBlocks(context)) {
        FreeBlock(&contextBlock);
        return kOutputNotOpened;
    }
    context.interfaceLevel = 0;
    *contextVar = contextBlock;
    return kOutputOpened;
}

extern "C" std::int16_t OutputInit(std::uintptr_t *, std::uint32_t) {
    return kOutputRefused;
}

extern "C" std::int16_t OutputClose(std::uintptr_t *contextVar) {
    using namespace qz;
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputDone;
    ReleaseJob(*context);
    FreeBlock(contextVar);
    return kOutputDone;
}
