// SPDX-License-Identifier: Apache-2.0
// Test control of the platform memory: count allocations and live blocks,
// and make a chosen allocation fail. Linked only into tests, never into the
// shared library.
//
// The job-level tests also run on the shipped platform memory, which can do
// none of this: there AllocControlAvailable() is false and every other
// function here stops the test program, so a test that counts or fails
// allocations must ask first and skip.
#pragma once

#include <cstdint>

namespace qz::test {

// True on the failure-injecting platform memory, false on the shipped one.
bool AllocControlAvailable();

// Allocations asked of the platform since the last ResetAllocControl.
std::int64_t AllocationCount();

// Blocks allocated and not yet released.
std::int64_t LiveBlocks();

// Makes the n-th allocation from now (1 = the next one) fail; 0 disarms.
void FailAllocationNumber(std::int64_t n);

// Makes every allocation from the n-th on fail (until disarmed with 0).
void FailAllocationsFrom(std::int64_t n);

// Clears the counters and disarms failures (live blocks keep counting).
void ResetAllocControl();

// Arms a failure for the scope of the object and disarms it at the end.
class ScopedAllocFailure {
public:
    explicit ScopedAllocFailure(std::int64_t n, bool andAllAfter = false);
    ~ScopedAllocFailure();
    ScopedAllocFailure(const ScopedAllocFailure &) = delete;
    ScopedAllocFailure &operator=(const ScopedAllocFailure &) = delete;
};

}  // namespace qz::test
