// Band production: one raster line per call, trimmed, packed, compressed
// and stored in its band slot; completed bands are written as commands.
#pragma once

#include <cstdint>

#include "interface/output_context.h"

namespace qz {

// The signed blank-line gap between the last line with ink and lineNumber,
// one larger at the page's first line with ink (its count starts one line
// before line 0). Two's-complement wrap-around, without undefined behaviour.
std::int32_t LineGap(const OutputContext &context, std::int32_t lineNumber);

}  // namespace qz
