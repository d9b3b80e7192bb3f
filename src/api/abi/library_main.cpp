// SPDX-License-Identifier: Apache-2.0
// The shared library's own translation unit. Loading and unloading the
// library does no work; the entry points come from the core library, linked
// whole. The version tags are kept here so that they stay in the binary.
#include "modes/print_mode_table.h"

namespace qz {

// Referenced from an exported-visibility-free but used object so that the
// linker keeps the tags in the image.
[[gnu::used]] const char *const kVersionTags[] = {kOutputModuleVersion, kVsVersion, kParmVersion};

}  // namespace qz
