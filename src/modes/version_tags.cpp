// SPDX-License-Identifier: Apache-2.0
#include "modes/print_mode_table.h"

namespace qz {

// The version texts of the library's components. No code reads them; they
// are kept in the image for whoever inspects the binary.
[[gnu::used]] extern const char kOutputModuleVersion[] = "VORTANIX_QZOUTPUT_1,00,01,003";
[[gnu::used]] extern const char kVsVersion[] = "VORTANIX_QZVS_1,31,01,001";
[[gnu::used]] extern const char kParmVersion[] = "VORTANIX_QZPARM_2,70,01,010";

}  // namespace qz
