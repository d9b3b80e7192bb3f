// SPDX-License-Identifier: Apache-2.0
// The run-length encoders of band data. PackRuns and PackRunsBounded run
// the bodies they are handed, or those dispatch.h chose; every body writes
// the same code.
#include "encode/pack_runs.h"

#include <algorithm>

#include "encode/dispatch.h"
#include "encode/pack_runs_rules.h"

namespace qz {
namespace {

// The most bytes PackRuns writes for count input bytes.
constexpr std::int32_t WorstPackedLength(std::int32_t count) {
    return count <= 0 ? 0 : count + std::max(1, (count + 124) / 126);
}
static_assert(WorstPackedLength(0) == 0);
static_assert(WorstPackedLength(1) == 2);
static_assert(WorstPackedLength(127) == 128);
static_assert(WorstPackedLength(128) == 130);
static_assert(WorstPackedLength(32767) == 33028);

// Inputs of at most this many bytes are coded here, one run at a time:
// band production hands over the edge bytes of every line one by one, and
// for a few bytes the set-up of a vector body and the call through the
// table cost more than the runs themselves.
inline constexpr int kLongestShortInput = 8;

// The code of a short input (1 to kLongestShortInput bytes) by the run
// rules, -1 when Room refuses a byte of it.
template <class Room>
std::int32_t PackShortRuns(std::uint8_t *destination, const std::uint8_t *source, int count,
                           const Room &room) {
    RunCode code{destination, nullptr};
    if (!AppendRunsBytewise(code, source, source + count, room)) return -1;
    return static_cast<std::int32_t>(code.out - destination);
}

}  // namespace

std::int32_t PackRuns(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count) {
    return PackRuns(ActiveKernels(), destination, source, count);
}

std::int32_t PackRunsBounded(std::uint8_t *destination, std::int32_t capacity, const std::uint8_t *source,
                             std::int16_t count) {
    return PackRunsBounded(ActiveKernels(), destination, capacity, source, count);
}

std::int32_t PackRuns(const EncodeKernels &kernels, std::uint8_t *destination, const std::uint8_t *source,
                      std::int16_t count) {
    if (count <= 0) return 0;
    if (count <= kLongestShortInput) return PackShortRuns(destination, source, count, UnlimitedRoom{});
    return kernels.packRuns(destination, source, count);
}

std::int32_t PackRunsBounded(const EncodeKernels &kernels, std::uint8_t *destination, std::int32_t capacity,
                             const std::uint8_t *source, std::int16_t count) {
    if (count <= 0) return 0;
    if (count <= kLongestShortInput) {
        const std::uint8_t *const limit = destination + std::max<std::int32_t>(capacity, 0);
        return PackShortRuns(destination, source, count, LimitedRoom{limit});
    }
    // Where even the worst case fits, the room tests cannot fail: skip them.
    if (capacity >= WorstPackedLength(count)) return kernels.packRuns(destination, source, count);
    const std::int32_t room = std::max<std::int32_t>(capacity, 0);
    return kernels.packRunsBounded(destination, destination + room, source, count);
}

std::int16_t PackZeroRuns(std::uint8_t *destination, std::int16_t count) {
    std::uint8_t *out = destination;
    int remaining = count;
    while (remaining > kLongestRecord) {
        *out++ = kFullRepeat;
        *out++ = 0x00;
        remaining -= kLongestRecord;
    }
    if (remaining > 0) {
        // For one byte the control is 0x00, a literal of one; else a repeat.
        *out++ = RepeatControl(remaining);
        *out++ = 0x00;
    }
    return static_cast<std::int16_t>(out - destination);
}

}  // namespace qz
