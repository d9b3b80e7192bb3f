// SPDX-License-Identifier: Apache-2.0
// The defaults a PPD gives the filter's options.
#pragma once

#include <string>

#include "tools/cups/filter_options.h"

namespace qzout {

// Reads the default choice of each filter option from the PPD at `path`
// (empty where the PPD lacks the option). False with a message when the
// file cannot be read as a PPD; `defaults` is then left empty.
bool ReadPpdDefaults(const char *path, PpdDefaults &defaults, std::string &error);

}  // namespace qzout
