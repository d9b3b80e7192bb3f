// SPDX-License-Identifier: Apache-2.0
// The page end: the band still being filled goes out, and the host gets the
// page's last chunk list.
#pragma once

#include <cstdint>

#include "core/output_context.h"

namespace qz {

// What the page end hands back to the host.
enum class PageEndHandback { kChunkListHeader, kHandoffRecord };

// Writes the band still being filled (FinishBands) and stores in *out the
// reference of the ChunkListHeader or of the HandoffRecord. Returns 0, or
// kOutputNoMemory with the job as it was and *out untouched, so that the
// host can repeat the page end.
std::int16_t EndPage(OutputContext &context, PageEndHandback handback, std::uintptr_t *out);

}  // namespace qz
