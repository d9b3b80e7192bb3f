// SPDX-License-Identifier: Apache-2.0
// What a printer driver of the printer application offers for one named
// print mode: the resolutions and paper sizes whose every combination the
// mode can print (the widest-line rule of tools/modes/line_limits.h, which
// the PPD's constraints follow too), and whether the mode is one-bit.
//
// IPP states resolutions and sizes as independent lists, with no
// constraints between them: a size is offered when the mode prints it at
// the lowest resolution, and a resolution when the mode prints every
// offered size at it (ModePrintsPaper, the rule of the PPD's constraints). So the one-bit modes offer 300,
// 600 and 1200 dpi with every size; a mode whose 1200 dpi lines cannot carry the widest sizes offers 300 and
// 600 dpi.
#pragma once

#include <vector>

#include "tools/ipp/media_sizes.h"
#include "tools/modes/mode_fit.h"
#include "tools/modes/print_modes.h"

namespace qzout {

struct DriverOffer {
    JobFormat format;
    std::vector<int> resolutions;          // rising
    std::vector<const MediaSize *> sizes;  // in MediaSizes() order
    bool oneBit = false;                   // every plane one bit per pixel
    bool colour = false;                   // more than one plane
};

// The offer of `mode` in bands of `bandHeight` lines; empty lists when the
// mode has no format.
DriverOffer OfferOf(const PrintMode &mode, int bandHeight);

}  // namespace qzout
