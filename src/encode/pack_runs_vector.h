// SPDX-License-Identifier: Apache-2.0
// The run-length encoder's vector body, written once for every vector
// width. `Lanes` gives the width and the two comparisons the body needs:
//   kWidth                   16, 32 or 64 bytes;
//   kAllLanes                the mask with kWidth bits set;
//   EqualNeighbours(bytes)   bit i set when bytes[i] == bytes[i + 1], for
//                            i < kWidth (reads kWidth + 1 bytes);
//   EqualTo(bytes, ch)       bit i set when bytes[i] == ch, for i < kWidth.
// Each instruction set's source defines its Lanes and instantiates the body;
// like pack_runs_rules.h, everything here has internal linkage so that no
// code compiled for one instruction set is shared with another.
//
// The body writes what the run rules write, byte for byte; it only takes
// the stretches in which the rules cannot decide otherwise in one piece:
//   - an open literal followed by single bytes and pairs only, while the
//     literal stays below the places where the pair rule and the 128-byte
//     cap decide, takes the whole stretch;
//   - a run's end is searched kWidth bytes at a time.
// Everything else (runs of three or more, literals near their cap, the last
// kWidth bytes of the input) goes through AppendRun one run at a time.
#pragma once

// Compiled for the instruction set of the lanes it is used with: the lanes
// header included before this one defines QZ_LANES_TARGET.
#if !defined(QZ_LANES_TARGET)
#error "include the lanes header of an instruction set before this header"
#endif

#include <cstdint>
#include <cstring>

#include "encode/pack_runs_rules.h"

namespace qz {
namespace {

QZ_LANES_TARGET inline int LowestSetBit(std::uint64_t mask) {
    return __builtin_ctzll(mask);
}
QZ_LANES_TARGET inline int HighestSetBit(std::uint64_t mask) {
    return 63 - __builtin_clzll(mask);
}

// Copies 1 to 64 bytes with fixed-size moves (two that overlap where the
// count is not a size).
QZ_LANES_TARGET inline void CopyShort(std::uint8_t *out, const std::uint8_t *from, int bytes) {
    if (bytes >= 32) {
        std::memcpy(out, from, 32);
        std::memcpy(out + bytes - 32, from + bytes - 32, 32);
    } else if (bytes >= 16) {
        std::memcpy(out, from, 16);
        std::memcpy(out + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + bytes - 4, from + bytes - 4, 4);
    } else {
        for (int index = 0; index < bytes; ++index) out[index] = from[index];
    }
}

// The end of the run of ch that continues at `from`: the first byte from
// there on that is not ch, or end.
template <class Lanes>
QZ_LANES_TARGET inline const std::uint8_t *RunEnd(const std::uint8_t *from, const std::uint8_t *end,
                                                  std::uint8_t ch) {
    if (from == end || *from != ch) return from;
    ++from;
    while (end - from >= Lanes::kWidth) {
        const std::uint64_t different = ~Lanes::EqualTo(from, ch) & Lanes::kAllLanes;
        if (different != 0) return from + LowestSetBit(different);
        from += Lanes::kWidth;
    }
    while (from < end && *from == ch) ++from;
    return from;
}

// The encoder. Invariant of the loop: `at` starts a run (the byte before
// it, if any, differs), [destination, out) codes the input before it, and
// `literal` is the open literal's control byte (nullptr when none), whose
// value `control` also holds, so that the loop reads it from no memory the
// stores could touch. Each turn looks at the kWidth + 1 bytes from `at`:
//   - with a literal open, it takes the longest stretch that holds only
//     runs of one and two bytes, ends where a run ends, and keeps the
//     control byte at kLastBulkControl or below (the whole window where
//     that holds for it); where nothing stopped the stretch before the
//     window's end, the next turn goes on from there;
//   - otherwise the run at `at` (a run of three or more, or the run that
//     meets the literal's cap, or any run with no literal open) goes
//     through AppendRun, its end read from the same comparison or, for a
//     run that leaves the window, searched kWidth bytes at a time.
// The last kWidth bytes go through AppendRun one run at a time.
template <class Lanes, class Room>
QZ_LANES_TARGET std::int32_t EncodeRunsVector(std::uint8_t *destination, const std::uint8_t *source,
                                              int count, const Room &room) {
    constexpr int kWidth = Lanes::kWidth;
    // Bits 0..kWidth of a run-start mask are known (all 64 for kWidth 64).
    constexpr std::uint64_t kKnownStarts =
        kWidth >= 64 ? ~std::uint64_t{0} : (std::uint64_t{2} << kWidth) - 1;
    const Room limits = room;
    RunCode code{destination, nullptr};
    int control = 0;
    const std::uint8_t *at = source;
    const std::uint8_t *const end = source + count;
    while (end - at > kWidth) {
        const std::uint8_t *const window = at;
        const std::uint64_t equal = Lanes::EqualNeighbours(window);
        // Bit j: a run starts at j (bytes[j - 1] differs from bytes[j]).
        const std::uint64_t runStarts = ((~equal << 1) | 1) & kKnownStarts;
        if (code.literal != nullptr) {
            // Bit i: a run of three or more starts at i; the first such i
            // is a run start, since no earlier bit is set. Bit kWidth - 1
            // is unknown (it needs bytes[kWidth + 1]): stop before it.
            const std::uint64_t longRuns = equal & (equal >> 1);
            // The common case first, with a fixed step so that the next
            // turn's loads need not wait for this turn's masks: no long
            // run, and a run starts at kWidth.
            if ((longRuns | (equal >> (kWidth - 1))) == 0 && control <= kLastBulkControl - kWidth &&
                limits.Fits(code.out, kWidth)) {
                std::memcpy(code.out, at, kWidth);
                code.out += kWidth;
                at += kWidth;
                control += kWidth;
                *code.literal = static_cast<std::uint8_t>(control);
                continue;
            }
            int limit = kWidth - 1;
            if (longRuns != 0 && LowestSetBit(longRuns) < limit) limit = LowestSetBit(longRuns);
            if (kLastBulkControl - control < limit) limit = kLastBulkControl - control;
            const int take = limit <= 0 ? 0 : HighestSetBit(runStarts & ((std::uint64_t{2} << limit) - 1));
            if (take > 0 && limits.Fits(code.out, take)) {
                CopyShort(code.out, at, take);
                code.out += take;
                at += take;
                control += take;
                *code.literal = static_cast<std::uint8_t>(control);
                if (take >= kWidth - 2) continue;
                if (end - at <= kWidth) break;
            }
        }
        const std::uint8_t ch = *at;
        const std::uint8_t *runEnd = RunEnd<Lanes>(at + 1, end, ch);
        const int runLength = static_cast<int>(runEnd - at);
        at = runEnd;
        if (!AppendRun(code, ch, runLength, limits)) return -1;
        if (code.literal != nullptr) control = *code.literal;
    }
    if (!AppendRunsBytewise(code, at, end, limits)) return -1;
    return static_cast<std::int32_t>(code.out - destination);
}

}  // namespace
}  // namespace qz
