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

// Empties the head chunk and makes it the whole chain. Chunks still linked
// behind it are released first (none are, once the host has completed the
// previous call: a call that fails leaves no chunk behind).
void ResetChain(OutputContext &context);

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
// holds no byte gives count 0.
void BuildChunkList(OutputContext &context, ChunkListHeader &header);

// Drops the chain's cached data addresses; the chain stays linked by block
// references so that OutputComplete can release it.
void ReleaseChain(OutputChunk &head);

// Releases every chunk behind the head (data and record blocks) and cuts the
// chain back to the head.
void FreeChunksAfterHead(OutputContext &context);

// OutputComplete's work: the host is done with the chunks it was handed, so
// every chunk behind the head goes and the head's cached address is dropped.
// Nothing to do before job set-up has made a chain.
void ReleaseHandedBackChunks(OutputContext &context);

// The ChunkListHeader of the job's HandoffRecord.
ChunkListHeader &ListHeader(OutputContext &context);

// Obtains the HandoffRecord into handoffPtr and re-derives its header and
// entry addresses from their blocks, as every producing call does first.
HandoffRecord &LockHandoff(OutputContext &context);

}  // namespace qz
