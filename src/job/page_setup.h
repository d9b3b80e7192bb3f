// SPDX-License-Identifier: Apache-2.0
// Page set-up: a fresh page with the page's settings.
#pragma once

#include "core/output_context.h"

namespace qz {

// Starts a page: from interface level 259 on the job's settings copy takes
// the page's record (variantCode kept in field 0); the page's line and band
// position and its pending flags are cleared, and the page mode is read
// from the copy. No stored line is left from the page before: a page end
// either writes its last band or changes nothing.
void StartPage(OutputContext &context, const OutputSettings &pageSettings);

}  // namespace qz
