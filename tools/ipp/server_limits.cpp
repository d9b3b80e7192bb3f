// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/server_limits.h"

namespace qzout {
namespace {

// Written once at start, before any job thread exists, and only read after:
// the threads PAPPL starts later see the value their creation published.
ServerLimits &Limits() {
    static ServerLimits limits;
    return limits;
}

}  // namespace

void SetServerLimits(const ServerLimits &limits) {
    Limits() = limits;
}

const ServerLimits &CurrentServerLimits() {
    return Limits();
}

}  // namespace qzout
