// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <optional>
#include <string>

#include "tools/apps/qzout/commands.h"
#include "tools/modes/print_modes.h"

namespace qzout {

int ListModes() {
    for (const NamedMode &named : NamedModes()) {
        const std::optional<JobFormat> format = LookUpJobFormat(named.mode);
        // Compares addresses, not contents: the mark appears only if DefaultMode() returns a
        // reference to an element of NamedModes() itself, not to a copy.
        std::printf("%-9s %s%s\n          %s\n          %s\n", std::string(named.name).c_str(),
                    std::string(named.description).c_str(), &named == &DefaultMode() ? " (default)" : "",
                    DescribeCodes(named.mode).c_str(),
                    format ? DescribeFormat(*format).c_str() : "no planes");
    }
    return kExitDone;
}

}  // namespace qzout
