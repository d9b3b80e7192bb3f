// SPDX-License-Identifier: Apache-2.0
// Band production: one raster line per call, trimmed, packed, compressed
// and stored in its band slot; completed bands are written as commands.
#pragma once

#include <cstdint>

#include "core/output_context.h"

namespace qz {

// One raster line: stages every plane's compressed line, refuses a line that
// does not fit its slot or the band data length field (nothing changed),
// then writes the page's opening commands if pending, passes the blank lines
// before it, stores it and writes the band it completes. On success
// *headerOut receives the ChunkListHeader's reference. Returns 0,
// kOutputRefused or kOutputNoMemory.
std::int16_t ProduceLine(OutputContext &context, const BandInput &input, std::uintptr_t *headerOut);

// The signed blank-line gap between the last line with ink and lineNumber,
// one larger at the page's first line with ink (its count starts one line
// before line 0). Two's-complement wrap-around, without undefined behaviour.
inline std::int32_t LineGap(const OutputContext &context, std::int32_t lineNumber) {
    std::uint32_t gap = static_cast<std::uint32_t>(lineNumber) - static_cast<std::uint32_t>(context.lastLine);
    if (context.pageStartPending == 1) gap += 1;
    return static_cast<std::int32_t>(gap);
}

}  // namespace qz
