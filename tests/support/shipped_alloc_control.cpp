// SPDX-License-Identifier: Apache-2.0
// The allocation control of the tests, for test programs linked with the
// shipped platform memory: nothing can be counted or failed there. Tests
// ask AllocControlAvailable() and skip; reaching any other function is a
// fault of the test, and stops the program rather than let a check pass
// that was never made.
#include <cstdio>
#include <cstdlib>

#include "tests/support/alloc_control.h"

namespace qz::test {
namespace {

[[noreturn]] void Unavailable(const char *what) {
    std::fprintf(
        stderr, "%s needs the failure-injecting platform memory; this test program runs on the shipped one\n",
        what);
    std::abort();
}

}  // namespace

bool AllocControlAvailable() {
    return false;
}
std::int64_t AllocationCount() {
    Unavailable("AllocationCount");
}
std::int64_t LiveBlocks() {
    Unavailable("LiveBlocks");
}
void FailAllocationNumber(std::int64_t) {
    Unavailable("FailAllocationNumber");
}
void FailAllocationsFrom(std::int64_t) {
    Unavailable("FailAllocationsFrom");
}
void ResetAllocControl() {
    Unavailable("ResetAllocControl");
}
ScopedAllocFailure::ScopedAllocFailure(std::int64_t, bool) {
    Unavailable("ScopedAllocFailure");
}
ScopedAllocFailure::~ScopedAllocFailure() = default;

}  // namespace qz::test
