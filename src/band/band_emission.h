// Band emission: turn the buffered lines of a complete band into commands,
// count bands without data, and finish a page.
#pragma once

#include <cstdint>

#include "core/output_context.h"

namespace qz {

// Writes the current band when any plane has data in it: the skip commands
// for the blank bands before it, the plane list before the page's first band
// with data, then one band data command per active plane. A band without
// data is only counted. Resets the band afterwards. Returns the chunk
// writing ended in, or null when memory ran out (the band is then not reset).
OutputChunk *EmitBand(OutputContext &context, OutputChunk *chunk);

// Writes `blankBands` (1 or more) as skip commands of at most 32767 each.
OutputChunk *EmitBlankSkip(OutputContext &context, std::int32_t blankBands, OutputChunk *chunk);

// Writes the plane list for planeCount.
OutputChunk *EmitPlaneList(OutputContext &context, std::int16_t planeCount, OutputChunk *chunk);

// Writes one plane's band data command for the first `lines` slots of store;
// its lines may continue in appended chunks, the length field staying with
// the command's head.
OutputChunk *EmitBandData(OutputContext &context, std::int16_t lines, const PlaneBandStore &store,
                          OutputChunk *chunk);

// Moves the band position over gap - 1 blank lines (gap >= 2) behind the
// line at bandLine - 1: the band being filled is emitted when they reach past
// it, every further band they cover is counted blank without being visited,
// and bandLine becomes the position after them. Constant time for any gap.
// Returns the chunk, or null when memory ran out.
OutputChunk *PassBlankLines(OutputContext &context, std::int32_t gap, OutputChunk *chunk);

// Recomputes every store's slot addresses from its block.
void LockPlaneStores(OutputContext &context);

// Drops the stores' cached addresses.
void UnlockPlaneStores(OutputContext &context);

// Page end: accounts for the blank lines after the last line with ink,
// writes the band still being filled, and lists the output in the header.
// Returns 0, or kOutputNoMemory; then the header's count is 0.
std::int16_t FinishBands(OutputContext &context);

}  // namespace qz
