// SPDX-License-Identifier: Apache-2.0
// The band output chain: 32 KB chunks that the commands of one producing
// call are written into, and the chunk list that describes them to the host.
// The head chunk lives in the context for the whole job; the chunks after it
// live from the call that appends them to the host's OutputComplete.
#pragma once

#include <cstdint>

#include "core/output_context.h"

namespace qz {

// Bytes written into a chunk so far.
inline std::int32_t ChunkFill(const OutputChunk &chunk) {
    return static_cast<std::int32_t>(chunk.cursor - chunk.start);
}

// Releases a chain of chunk records from `first` on: each data block, then
// the record's own block.
void FreeChunksFrom(BlockRef first);

// Releases every chunk behind the head (data and record blocks) and cuts the
// chain back to the head.
inline void FreeChunksAfterHead(OutputContext &context) {
    OutputChunk &head = context.bandChain;
    if (head.nextBlock != 0) FreeChunksFrom(head.nextBlock);
    head.nextBlock = 0;
    head.next = nullptr;
}

// Empties the head chunk and makes it the whole chain. Chunks still linked
// behind it are released first (none are, once the host has completed the
// previous call: a call that fails leaves no chunk behind).
inline void ResetChain(OutputContext &context) {
    FreeChunksAfterHead(context);
    OutputChunk &head = context.bandChain;
    head.start = LockBlock(head.block);
    head.cursor = head.start;
    head.next = nullptr;
    head.nextBlock = 0;
}

// The blocks one call needs beyond the head chunk, obtained before the call
// changes anything: its chunks, each a record and a data block, linked one
// behind the other by their records, and a larger chunk list when the chain
// would outgrow the current one. Held outside the context until adopted.
struct ChunkReserve {
    BlockRef firstChunk = 0;  // record block of the first chunk; 0 for none
    BlockRef grownList = 0;   // the larger list, 0 when the current one will do
    std::int32_t grownCapacity = 0;

    // True when there is nothing to adopt (the call fits the head chunk).
    bool Empty() const { return firstChunk == 0 && grownList == 0; }
};

// Obtains `chunks` chunks and, when 1 + chunks entries exceed the list's
// capacity, a list of twice the capacity (as often as needed). Either all of
// it is obtained (true), or nothing is left allocated and *reserve stays
// empty (false). Reads the context, changes nothing in it.
bool ObtainChunks(const OutputContext &context, std::int32_t chunks, ChunkReserve &reserve);

// Links the reserved chunks behind the head (emptied by ResetChain) with
// their data addresses, and puts a grown list in place of the old one (the
// header then names it if it named the old one). Cannot fail.
void AdoptChunks(OutputContext &context, const ChunkReserve &reserve);

// Lists the chain in listBlock and points the header at it. A chain that
// holds no byte gives count 0. Inline, as every producing call ends with it.
inline void BuildChunkList(OutputContext &context, ChunkListHeader &header) {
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

// Drops the chain's cached data addresses; the chain stays linked by block
// references so that OutputComplete can release it.
inline void ReleaseChain(OutputChunk &head) {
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

// OutputComplete's work: the host is done with the chunks it was handed, so
// every chunk behind the head goes and the head's cached address is dropped.
// Nothing to do before job set-up has made a chain.
inline void ReleaseHandedBackChunks(OutputContext &context) {
    if (context.bandHeight == 0) return;
    FreeChunksAfterHead(context);
    UnlockBlock(context.bandChain.block);
    context.bandChain.start = nullptr;
}

// The ChunkListHeader of the job's HandoffRecord.
inline ChunkListHeader &ListHeader(OutputContext &context) {
    auto *handoff = LockRecord<HandoffRecord>(context.handoffBlock);
    return *LockRecord<ChunkListHeader>(handoff->headerBlock);
}

// Obtains the HandoffRecord into handoffPtr and re-derives its header and
// entry addresses from their blocks, as every producing call does first.
inline HandoffRecord &LockHandoff(OutputContext &context) {
    context.handoffPtr = LockRecord<HandoffRecord>(context.handoffBlock);
    context.handoffPtr->headerPtr = context.handoffPtr->headerBlock;
    context.handoffPtr->entryPtr = context.handoffPtr->entryBlock;
    return *context.handoffPtr;
}

}  // namespace qz
