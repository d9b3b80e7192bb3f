// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/ppd_defaults.h"

// libcups marks its PPD interface deprecated in favour of IPP destinations,
// which a filter does not have; a filter reads its printer's PPD through it
// as CUPS's own filters do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace qzout {

bool ReadPpdDefaults(const char *path, PpdDefaults &defaults, std::string &error) {
    defaults = PpdDefaults{};
    ppd_file_t *ppd = ppdOpenFile(path);
    if (ppd == nullptr) {
        int line = 0;
        const ppd_status_t status = ppdLastError(&line);
        error = std::string(path) + ": not a readable PPD (" + ppdErrorString(status) + " on line " +
                std::to_string(line) + ")";
        return false;
    }
    for (int index = 0; index < kFilterOptionCount; ++index) {
        const FilterOptionKeys &keys = KeysOf(static_cast<FilterOption>(index));
        if (const ppd_option_t *option = ppdFindOption(ppd, std::string(keys.keyword).c_str())) {
            defaults[static_cast<std::size_t>(index)] = option->defchoice;
        }
    }
    ppdClose(ppd);
    return true;
}

}  // namespace qzout

#pragma GCC diagnostic pop
