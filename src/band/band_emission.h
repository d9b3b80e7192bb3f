// SPDX-License-Identifier: Apache-2.0
// Band emission: turn the buffered lines of a complete band into commands,
// count bands without data, and finish a page.
//
// The writers place their commands through a ChunkCursor and cannot fail:
// a planning cursor only counts the chunks they would fill, a writing
// cursor finds those chunks obtained and linked already.
#pragma once

#include <cstdint>

#include "core/output_context.h"
#include "stream/chunk_cursor.h"

namespace qz {

// Writes the current band when any plane has data in it: the skip commands
// for the blank bands before it, the plane list before the page's first band
// with data, then one band data command per active plane. A band without
// data is only counted. Resets the band afterwards.
void EmitBand(OutputContext &context, ChunkCursor &cursor);

// Writes `blankBands` as skip commands of at most 32767 each (a count that
// wrapped negative asks for room but writes nothing).
void EmitBlankSkip(std::int32_t blankBands, ChunkCursor &cursor);

// Writes the plane list for planeCount.
void EmitPlaneList(std::int16_t planeCount, ChunkCursor &cursor);

// Writes one plane's band data command for the first `lines` slots of store;
// its lines may continue in the next chunks, the length field staying with
// the command's head.
void EmitBandData(std::int16_t lines, const PlaneBandStore &store, ChunkCursor &cursor);

// The slot, counted from the current band's first slot, that the line after
// gap - 1 blank lines (gap >= 2) behind the line at bandLine - 1 lands in;
// bandLine itself for a smaller gap. At bandHeight or beyond, the blank lines
// reach past the band being filled. Exact for any 32-bit gap.
inline std::int64_t SlotAfterGap(const OutputContext &context, std::int32_t gap) {
    const std::int64_t slot = context.bandLine;
    return gap >= 2 ? slot + gap - 1 : slot;
}

// Moves the band position over gap - 1 blank lines (gap >= 2) behind the
// line at bandLine - 1: the band being filled is emitted when they reach past
// it, every further band they cover is counted blank without being visited,
// and bandLine becomes the position after them. Constant time for any gap.
void PassBlankLines(OutputContext &context, std::int32_t gap, ChunkCursor &cursor);

// Recomputes every store's slot addresses from its block.
void LockPlaneStores(OutputContext &context);

// Drops the stores' cached addresses.
void UnlockPlaneStores(OutputContext &context);

// Page end: accounts for the blank lines after the last line with ink,
// writes the band still being filled, and lists the output in the header.
// All or nothing: returns 0, or kOutputNoMemory when the chunks it needs
// cannot be had, and then the job and the header are as they were.
std::int16_t FinishBands(OutputContext &context);

}  // namespace qz
