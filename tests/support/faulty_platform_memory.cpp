// SPDX-License-Identifier: Apache-2.0
// Platform memory for tests: the C allocator, with counters and chosen
// failures.
#include <cstdlib>

#include "core/memory/platform_memory.h"
#include "tests/support/alloc_control.h"

namespace qz::test {
namespace {

struct AllocControl {
    std::int64_t allocations = 0;
    std::int64_t live = 0;
    std::int64_t failAt = 0;  // allocation number that fails; 0 none
    bool failAllAfter = false;
};

// A function-local static is built on first use, so an allocation made while other globals are
// being initialised finds it ready.
AllocControl &Control() {
    static AllocControl control;
    return control;
}

}  // namespace

bool AllocControlAvailable() {
    return true;
}

std::int64_t AllocationCount() {
    return Control().allocations;
}
std::int64_t LiveBlocks() {
    return Control().live;
}

void FailAllocationNumber(std::int64_t n) {
    // Turns the relative n into an absolute number: after 5 allocations, n = 2 gives 7, so the
    // sixth succeeds and the seventh fails. Zero needs its own branch, since adding it would store
    // the current count instead of disarming.
    Control().failAt = n == 0 ? 0 : Control().allocations + n;
    Control().failAllAfter = false;
}

void FailAllocationsFrom(std::int64_t n) {
    FailAllocationNumber(n);
    // Must follow the call above, which clears this flag.
    Control().failAllAfter = n != 0;
}

void ResetAllocControl() {
    Control().allocations = 0;
    Control().failAt = 0;
    Control().failAllAfter = false;
}

ScopedAllocFailure::ScopedAllocFailure(std::int64_t n, bool andAllAfter) {
    if (andAllAfter) {
        FailAllocationsFrom(n);
    } else {
        FailAllocationNumber(n);
    }
}

// Disarms whatever is armed at that moment; a failure armed before this object is not restored.
ScopedAllocFailure::~ScopedAllocFailure() {
    FailAllocationNumber(0);
}

}  // namespace qz::test

namespace qz {

void *PlatformAllocZeroed(std::size_t size) {
    auto &control = test::Control();
    // Counted before the test, so the number includes this request, and refused requests count
    // too.
    ++control.allocations;
    const bool fails =
        control.failAt != 0 && (control.allocations == control.failAt ||
                                (control.failAllAfter && control.allocations > control.failAt));
    if (fails) return nullptr;
    void *address = std::calloc(1, size);
    // Refused requests and a failed calloc leave `live` unchanged.
    if (address != nullptr) ++control.live;
    return address;
}

void PlatformFree(void *address) {
    --test::Control().live;
    std::free(address);
}

}  // namespace qz
