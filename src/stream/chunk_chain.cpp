#include "stream/chunk_chain.h"

namespace qz {
namespace {

std::int32_t ChainLength(const OutputChunk &head) {
    std::int32_t chunks = 1;
    for (BlockRef link = head.nextBlock; link != 0; link = LockRecord<OutputChunk>(link)->nextBlock) {
        ++chunks;
    }
    return chunks;
}

// Makes listBlock hold at least `entries` entries. The old list is never in
// use by the host here (it has completed the previous call), but the header
// still names it: point the header at the new one.
bool ReserveListEntries(OutputContext &context, std::int32_t entries) {
    if (entries <= context.listCapacity) return true;
    std::int32_t capacity = context.listCapacity > 0 ? context.listCapacity : kInitialListEntries;
    while (capacity < entries) capacity *= 2;
    const BlockRef grown = AllocBlock(capacity * static_cast<std::int32_t>(sizeof(ChunkEntry)));
    if (grown == 0) return false;
    ChunkListHeader &header = ListHeader(context);
    const bool headerNamesList = header.list == context.listBlock;
    FreeBlock(&context.listBlock);
    context.listBlock = grown;
    context.listCapacity = capacity;
    if (headerNamesList) header.list = grown;
    return true;
}

}  // namespace

ChunkListHeader &ListHeader(OutputContext &context) {
    auto *handoff = LockRecord<HandoffRecord>(context.handoffBlock);
    return *LockRecord<ChunkListHeader>(handoff->headerBlock);
}

HandoffRecord &LockHandoff(OutputContext &context) {
    context.handoffPtr = LockRecord<HandoffRecord>(context.handoffBlock);
    context.handoffPtr->headerPtr = context.handoffPtr->headerBlock;
    context.handoffPtr->entryPtr = context.handoffPtr->entryBlock;
    return *context.handoffPtr;
}

void ResetChain(OutputContext &context) {
    FreeChunksAfterHead(context);
    OutputChunk &head = context.bandChain;
    head.start = LockBlock(head.block);
    head.cursor = head.start;
    head.next = nullptr;
    head.nextBlock = 0;
}

OutputChunk *AppendChunk(OutputContext &context, OutputChunk &current) {
    if (!ReserveListEntries(context, ChainLength(context.bandChain) + 1)) return nullptr;
    current.nextBlock = AllocBlock(static_cast<std::int32_t>(sizeof(OutputChunk)));
    if (current.nextBlock == 0) return nullptr;
    OutputChunk *added = LockRecord<OutputChunk>(current.nextBlock);
    current.next = added;
    added->block = AllocBlock(kChunkSize);
    if (added->block == 0) return nullptr;
    added->start = LockBlock(added->block);
    added->cursor = added->start;
    added->next = nullptr;
    return added;
}

OutputChunk *ChunkWithRoom(OutputContext &context, OutputChunk &chunk, std::int32_t margin) {
    if (ChunkFill(chunk) + margin <= kFillLimit) return &chunk;
    return AppendChunk(context, chunk);
}

void BuildChunkList(OutputContext &context, ChunkListHeader &header) {
    context.listPtr = LockRecord<ChunkEntry>(context.listBlock);
    const OutputChunk &head = context.bandChain;
    context.listPtr[0].chunk = head.block;
    context.listPtr[0].length = static_cast<std::uint16_t>(ChunkFill(head));
    std::uint16_t count = 0;
    if (ChunkFill(head) != 0) {
        count = 1;
        for (const OutputChunk *chunk = head.next; chunk != nullptr; chunk = chunk->next) {
            context.listPtr[count].chunk = chunk->block;
            context.listPtr[count].length = static_cast<std::uint16_t>(ChunkFill(*chunk));
            ++count;
        }
    }
    header.count = count;
    header.list = context.listBlock;
    UnlockBlock(context.listBlock);
}

void ReleaseChain(OutputChunk &head) {
    UnlockBlock(head.block);
    head.start = nullptr;
    OutputChunk *chunk = head.next;
    while (chunk != nullptr) {
        OutputChunk *following = chunk->next;
        UnlockBlock(chunk->block);
        chunk->start = nullptr;
        chunk->next = nullptr;
        chunk = following;
    }
}

void FreeChunksAfterHead(OutputContext &context) {
    OutputChunk &head = context.bandChain;
    BlockRef link = head.nextBlock;
    while (link != 0) {
        auto *chunk = LockRecord<OutputChunk>(link);
        const BlockRef following = chunk->nextBlock;
        FreeBlock(&chunk->block);
        chunk->start = nullptr;
        FreeBlock(&link);
        link = following;
    }
    head.nextBlock = 0;
    head.next = nullptr;
}

void ReleaseHandedBackChunks(OutputContext &context) {
    if (context.bandHeight == 0) return;
    FreeChunksAfterHead(context);
    UnlockBlock(context.bandChain.block);
    context.bandChain.start = nullptr;
}

}  // namespace qz
