// SPDX-License-Identifier: Apache-2.0
// The output of a call that may run out of memory, all or nothing: the
// chunks it will fill are counted by running its writing on a copy of the
// context with a planning cursor, obtained before anything changes, and
// only then is the writing run on the job itself, where it cannot fail. A
// call that cannot have its chunks leaves the job exactly as it was, so the
// host can repeat it and get what it would have got.
//
// `write` is a callable write(OutputContext &, ChunkCursor &) that does the
// call's whole work on the context it is given; it must change nothing but
// that context and, through a writing cursor, the chain.
#pragma once

#include <cstdint>

#include "core/output_context.h"
#include "stream/chunk_chain.h"
#include "stream/chunk_cursor.h"

namespace qz {

// The chunks beyond the head that `write` fills when run on the job as it
// is now. The job is not changed.
template <typename Write>
std::int32_t PlanChunks(const OutputContext &context, Write write) {
    OutputContext trial = context;
    ChunkCursor cursor = ChunkCursor::Planning();
    write(trial, cursor);
    return cursor.ChunksAdded();
}

// Runs `write` on the job into the emptied head chunk and the chunks of
// `reserve` (obtained for what PlanChunks counted), then lists the chain in
// the header and drops its cached addresses. The plane stores must be
// locked when `write` copies stored lines.
template <typename Write>
void WriteReserved(OutputContext &context, const ChunkReserve &reserve, Write write) {
    ResetChain(context);
    if (!reserve.Empty()) AdoptChunks(context, reserve);
    ChunkCursor cursor = ChunkCursor::Writing(context.bandChain);
    write(context, cursor);
    BuildChunkList(context, ListHeader(context));
    ReleaseChain(context.bandChain);
}

}  // namespace qz
