// SPDX-License-Identifier: Apache-2.0
// The blocks every opened job holds, obtained at open and released at close.
#pragma once

#include "core/output_context.h"

namespace qz {

// Obtains the primary chunk, the HandoffRecord with its header and entry
// blocks, and the chunk-list array, in that order. On the first failure
// releases what it obtained, last first, and returns false.
bool ObtainJobBlocks(OutputContext &context);

// Undoes a successful ObtainJobBlocks when the open fails after it: releases
// its blocks last obtained first.
void ReleaseOpenedBlocks(OutputContext &context);

// Releases every block the job holds but its call state and the chunks
// behind the band chain's head. Blocks never obtained are 0 and skipped, so
// a job whose set-up failed part-way releases exactly what it has; all eight
// band stores are visited whatever planeCount says.
void ReleaseJobBlocks(OutputContext &context);

}  // namespace qz
