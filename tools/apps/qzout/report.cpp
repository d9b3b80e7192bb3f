// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "tools/apps/qzout/commands.h"

namespace qzout {

int Usage(const std::string &error) {
    std::fprintf(stderr, "qzout: %s\n(qzout --help tells the commands and options)\n", error.c_str());
    return kExitUsage;
}

int Fail(const std::string &error) {
    std::fprintf(stderr, "qzout: %s\n", error.c_str());
    return kExitFault;
}

}  // namespace qzout
