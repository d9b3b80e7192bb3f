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
// behind it (left by a producing call that failed) are released first.
void ResetChain(OutputContext &context);

// Appends a fresh chunk behind `current` (the last chunk) and returns it, or
// null when memory is exhausted. Grows the chunk list so that every chunk
// of the chain can be listed.
OutputChunk *AppendChunk(OutputContext &context, OutputChunk &current);

// The chunk that takes the next `margin` bytes: `chunk` itself while its fill
// plus margin stays within the fill limit, else a newly appended one; null
// when memory is exhausted.
OutputChunk *ChunkWithRoom(OutputContext &context, OutputChunk &chunk, std::int32_t margin);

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
