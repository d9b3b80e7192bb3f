// SPDX-License-Identifier: Apache-2.0
// Where the next bytes of a call's command stream go. Every writer asks for
// room first (a margin that covers what it writes); when the current chunk
// cannot give it, writing moves on to the next chunk.
//
// A call that can run out of memory goes through its writing twice with
// the same code: once with a planning cursor, which follows the room tests
// through chunks that do not exist yet and counts them, and, once that many
// chunks are obtained, with a writing cursor, which writes into the chain
// and moves on to those chunks. So the plan and the writing cannot disagree.
#pragma once

#include <cstdint>

#include "core/output_context.h"

namespace qz {

// True when a chunk holding `fill` bytes still takes a write that asks for
// `margin` bytes of room: the fill limit is reached at most, never passed.
constexpr bool ChunkHasRoom(std::int32_t fill, std::int32_t margin) {
    return fill + margin <= kFillLimit;
}

class ChunkCursor {
public:
    // Follows the room tests from an empty head chunk without writing.
    static ChunkCursor Planning() { return ChunkCursor(nullptr); }

    // Writes into the chain from `head`, which must be empty and have every
    // chunk the planning pass counted linked behind it.
    static ChunkCursor Writing(OutputChunk &head) { return ChunkCursor(&head); }

    // Places `size` bytes (size <= margin <= kFillLimit) after a room test
    // for `margin` and, when writing, has `write` fill them in at their
    // address. `write` is not called when planning.
    template <typename Write>
    void Put(std::int32_t margin, std::int32_t size, Write write) {
        if (!ChunkHasRoom(fill_, margin)) {
            fill_ = 0;
            ++chunksAdded_;
            if (chunk_ != nullptr) chunk_ = chunk_->next;
        }
        if (chunk_ != nullptr) {
            write(chunk_->cursor);
            chunk_->cursor += size;
        }
        fill_ += size;
    }

    // True when the cursor writes; a planning cursor touches no byte.
    bool Writes() const { return chunk_ != nullptr; }

    // Chunks the room tests moved on to so far, beyond the head.
    std::int32_t ChunksAdded() const { return chunksAdded_; }

private:
    explicit ChunkCursor(OutputChunk *head) : chunk_(head) {}

    OutputChunk *chunk_;  // chunk being written; null when planning
    std::int32_t fill_ = 0;
    std::int32_t chunksAdded_ = 0;
};

}  // namespace qz
