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

#include <cstdint>
#include <cstring>

#include "encode/pack_runs_rules.h"

namespace qz {
namespace {

inline int LowestSetBit(std::uint64_t mask) { return __builtin_ctzll(mask); }
inline int HighestSetBit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }

// Copies 1 to 64 bytes with fixed-size moves (two that overlap where the
// count is not a size).
inline void CopyShort(std::uint8_t *out, const std::uint8_t *from, int bytes) {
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

// Takes into the open literal the longest stretch from `next` that holds
// only runs of one and two bytes, ends where a run ends, and keeps the
// literal's control byte at kLastBulkControl or below; returns at the first
// obstacle (a run of three or more, the literal's cap, the input's last
// kWidth bytes, or Room). `next` starts a run on entry and on return.
template <class Lanes, class Room>
inline void ExtendLiteral(RunCode &code, const std::uint8_t *&next, const std::uint8_t *end, const Room &room) {
    constexpr int kWidth = Lanes::kWidth;
    while (end - next > kWidth) {
        const std::uint64_t equal = Lanes::EqualNeighbours(next);
        // Bit i: a run of three or more starts at i. The first such i is a
        // run start, since no earlier bit is set. Bit kWidth - 1 is unknown
        // (it needs bytes[kWidth + 1]), so the stretch stops before it.
        const std::uint64_t longRuns = equal & (equal >> 1);
        int limit = kWidth - 1;
        if (longRuns != 0 && LowestSetBit(longRuns) < limit) limit = LowestSetBit(longRuns);
        const int literalRoom = kLastBulkControl - *code.literal;
        if (literalRoom < limit) limit = literalRoom;
        if (limit <= 0) return;
        // Bit j (0..limit): a run starts at j, that is bytes[j - 1] differs
        // from bytes[j]; take up to the last such j.
        const std::uint64_t runStarts = ((~equal << 1) | 1) & ((std::uint64_t{2} << limit) - 1);
        const int take = HighestSetBit(runStarts);
        if (take == 0 || !room.Fits(code.out, take)) return;
        CopyShort(code.out, next, take);
        code.out += take;
        next += take;
        *code.literal = static_cast<std::uint8_t>(*code.literal + take);
        if (take < kWidth - 2) return;
    }
}

// The end of the run of ch that continues at `from`: the first byte from
// there on that is not ch, or end.
template <class Lanes>
inline const std::uint8_t *RunEnd(const std::uint8_t *from, const std::uint8_t *end, std::uint8_t ch) {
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

// The encoder: runs found and appended one by one, literals extended in
// bulk. Invariant of the loop: `next` starts a run. Returns the bytes
// written, or -1 as soon as Room refuses.
template <class Lanes, class Room>
std::int32_t EncodeRunsVector(std::uint8_t *destination, const std::uint8_t *source, int count,
                              const Room &room) {
    RunCode code{destination, nullptr};
    const std::uint8_t *next = source;
    const std::uint8_t *const end = source + count;
    while (next < end) {
        if (code.literal != nullptr) {
            ExtendLiteral<Lanes>(code, next, end, room);
            if (next == end) break;
        }
        const std::uint8_t ch = *next;
        const std::uint8_t *runEnd = RunEnd<Lanes>(next + 1, end, ch);
        const int runLength = static_cast<int>(runEnd - next);
        next = runEnd;
        if (!AppendRun(code, ch, runLength, room)) return -1;
    }
    return static_cast<std::int32_t>(code.out - destination);
}

}  // namespace
}  // namespace qz
