// SPDX-License-Identifier: Apache-2.0
#include "stream/chunk_chain.h"

namespace qz {
namespace {

// The capacity a list needs for `entries`: the current one, doubled as often
// as needed.
std::int32_t CapacityFor(const OutputContext &context, std::int32_t entries) {
    std::int32_t capacity = context.listCapacity > 0 ? context.listCapacity : kInitialListEntries;
    while (capacity < entries) capacity *= 2;
    return capacity;
}

// Obtains `chunks` linked chunk records with their data blocks into
// *firstChunk; false when one cannot be had (what was obtained stays linked
// from *firstChunk for the caller to release).
bool ObtainChain(std::int32_t chunks, BlockRef *firstChunk) {
    BlockRef *link = firstChunk;
    for (std::int32_t added = 0; added < chunks; ++added) {
        *link = AllocBlock(static_cast<std::int32_t>(sizeof(OutputChunk)));
        if (*link == 0) return false;
        OutputChunk *chunk = LockRecord<OutputChunk>(*link);
        chunk->block = AllocBlock(kChunkSize);
        if (chunk->block == 0) return false;
        link = &chunk->nextBlock;
    }
    return true;
}

}  // namespace

void FreeChunksFrom(BlockRef first) {
    BlockRef link = first;
    while (link != 0) {
        auto *chunk = LockRecord<OutputChunk>(link);
        const BlockRef following = chunk->nextBlock;
        FreeBlock(&chunk->block);
        chunk->start = nullptr;
        FreeBlock(&link);
        link = following;
    }
}

bool ObtainChunks(const OutputContext &context, std::int32_t chunks, ChunkReserve &reserve) {
    reserve = ChunkReserve{};
    const std::int32_t entries = 1 + chunks;
    if (entries > context.listCapacity) {
        const std::int32_t capacity = CapacityFor(context, entries);
        reserve.grownList = AllocBlock(capacity * static_cast<std::int32_t>(sizeof(ChunkEntry)));
        if (reserve.grownList == 0) return false;
        reserve.grownCapacity = capacity;
    }
    if (!ObtainChain(chunks, &reserve.firstChunk)) {
        FreeChunksFrom(reserve.firstChunk);
        FreeBlock(&reserve.grownList);
        reserve = ChunkReserve{};
        return false;
    }
    return true;
}

// The old list is never in use by the host here (it has completed the
// previous call), but the header still names it: point the header at the
// new one.
void AdoptChunks(OutputContext &context, const ChunkReserve &reserve) {
    OutputChunk *previous = &context.bandChain;
    previous->nextBlock = reserve.firstChunk;
    for (BlockRef link = reserve.firstChunk; link != 0;) {
        OutputChunk *chunk = LockRecord<OutputChunk>(link);
        previous->next = chunk;
        chunk->start = LockBlock(chunk->block);
        chunk->cursor = chunk->start;
        chunk->next = nullptr;
        previous = chunk;
        link = chunk->nextBlock;
    }
    if (reserve.grownList == 0) return;
    ChunkListHeader &header = ListHeader(context);
    const bool headerNamesList = header.list == context.listBlock;
    FreeBlock(&context.listBlock);
    context.listBlock = reserve.grownList;
    context.listCapacity = reserve.grownCapacity;
    if (headerNamesList) header.list = reserve.grownList;
}

}  // namespace qz
