// SPDX-License-Identifier: Apache-2.0
// Job set-up: the job's settings copy, band height, planes and formats, and
// the memory that producing bands needs.
#pragma once

#include <cstdint>

#include "core/output_context.h"

namespace qz {

// Sets the job up from the host's record once the call order allowed it:
// checks the variant, copies the settings (variantCode in field 0), obtains
// the work area, prepares the single-entry chunk list, takes band height,
// planes, bits per pixel and conversion kinds from the print mode, and
// obtains the band stores and the first band chunk. False refuses; what the
// steps before the refusal changed stays, for OutputClose to release. A
// set-up repeated after a refusal releases what the refused one obtained
// before obtaining its own, so nothing leaks. Only the normal call order
// lets a set-up be repeated: OutputInitTwo selects the alternate table
// before calling this, and the alternate table's opened state takes no
// second set-up, so there a refusal leaves OutputClose alone.
bool SetUpJob(OutputContext &context, const OutputSettings &hostSettings, std::int16_t variantCode);

}  // namespace qz
