// SPDX-License-Identifier: Apache-2.0
// The run-length encoder's body that writes whole segments from a
// window's masks (AVX-512, and AVX2 with windows of two vectors). Lanes
// gives, besides kWidth, kAllLanes, EqualNeighbours and EqualTo as
// pack_runs_vector.h describes them,
//   CopyBytes(out, from, count)           a copy of 0 to kWidth bytes;
//   CopyPairs(out, from, count, control)  the same with every byte at an
//                                         even offset replaced by control;
// both touching no byte outside the ones they copy;
//   EqualNeighboursWithin(bytes, count, first)  EqualNeighbours for the
//                                         last count bytes of the input,
//                                         reading only bytes of [first,
//                                         bytes + count);
// and, where the stores cannot be masked, Overwriting: lanes with the same
// comparisons whose copies may write up to Overwriting::kOverrun bytes
// beyond their count (see EncodeRunsMasked).
// Internal linkage throughout, for the reason pack_runs_vector.h gives.
//
// The body writes what the run rules write, byte for byte. Most of the
// code of an error-diffused or text line is segments that the rules settle
// without a choice: with no literal open, some pairs (each a repeat record
// of two), then from the first single byte a literal of the singles and
// pairs that follow, then a run of three or more (a repeat record, which
// closes the literal). Where a window of kWidth bytes shows a whole such
// segment, the body writes it from the window's masks in a few stores and
// no data-dependent branch: the pairs, the literal's control byte and
// bytes, the repeat record. A literal in such a segment holds fewer than
// kWidth bytes, far below the places where the pair rule and the 128-byte
// cap decide. Everything else goes as in pack_runs_vector.h: an open
// literal takes the stretch of singles and pairs clear of those places in
// one copy, and any other run goes through AppendRun.
#pragma once

// Compiled for the instruction set of the lanes it is used with: the lanes
// header included before this one defines QZ_LANES_TARGET.
#if !defined(QZ_LANES_TARGET)
#error "include the lanes header of an instruction set before this header"
#endif

#include <cstdint>
#include <cstring>

#include "encode/pack_runs_rules.h"
#include "encode/pack_runs_vector.h"

namespace qz {
namespace {

inline constexpr std::uint8_t kPairRepeat = 0xFF;  // RepeatControl(2)

// Bits at and above `position` (0 to 63).
QZ_LANES_TARGET inline std::uint64_t BitsFrom(int position) {
    return ~std::uint64_t{0} << position;
}

// Bits above `position` (0 to 63).
QZ_LANES_TARGET inline std::uint64_t BitsAbove(int position) {
    return ~std::uint64_t{1} << position;
}

// Bits 0 .. last (0 to 63).
QZ_LANES_TARGET inline std::uint64_t BitsUpTo(int last) {
    return ~std::uint64_t{0} >> (63 - last);
}

// The run structure of one window of kWidth bytes, from one comparison of
// its kWidth + 1 bytes with their neighbours.
struct WindowRuns {
    std::uint64_t runStarts;  // bit j (1 .. kWidth - 1): a run starts at j
    std::uint64_t longRuns;   // bit i (0 .. kWidth - 2): bytes i .. i + 2 are equal
    std::uint64_t singles;    // bit i: runs start at i + 1 and, if i > 0, at i
    std::uint64_t longEnds;   // bit j: a run starts at j, and bytes j - 3 .. j - 1 are equal
};

// The run structure from the run starts and the bits of triples of equal
// bytes (see WindowRuns).
QZ_LANES_TARGET inline WindowRuns MakeWindowRuns(std::uint64_t runStarts, std::uint64_t longRuns) {
    return {runStarts, longRuns, (runStarts | 1) & (runStarts >> 1), runStarts & (longRuns << 3)};
}

template <class Lanes>
QZ_LANES_TARGET inline WindowRuns ReadWindow(const std::uint8_t *window) {
    const std::uint64_t equal = Lanes::EqualNeighbours(window);
    const std::uint64_t runStarts = (~equal << 1) & Lanes::kAllLanes & ~std::uint64_t{1};
    return MakeWindowRuns(runStarts, equal & (equal >> 1) & (Lanes::kAllLanes >> 1));
}

// Writes the segment that starts at run start `position` of the window
// with no literal open, when the window shows all of it: returns the
// position after its run of three or more, or 0 when the window shows no
// whole segment (or Room refuses it; the caller's run-by-run path then
// decides).
template <class Lanes, class Room>
QZ_LANES_TARGET inline int WriteSegment(RunCode &code, const std::uint8_t *window, const WindowRuns &runs,
                                        int position, const Room &room) {
    // The first run of three or more that starts at or after `position`
    // ends at the first such end above it; it starts at the last run start
    // before that end (position 0 included, which is no bit of runStarts).
    // Found so, the next position waits on one mask step only.
    const std::uint64_t endsAhead = runs.longEnds & BitsAbove(position);
    if (endsAhead == 0) return 0;
    const int repeatEnd = LowestSetBit(endsAhead);
    const int repeatStart = HighestSetBit((runs.runStarts | 1) & ~BitsFrom(repeatEnd));
    // The first single before the repeat opens the literal; the runs in
    // front of it are pairs.
    const int literalStart =
        LowestSetBit((runs.singles & BitsFrom(position)) | (std::uint64_t{1} << repeatStart));
    const int pairBytes = literalStart - position;
    const int literalBytes = repeatStart - literalStart;
    const int literalRecord = literalBytes > 0 ? literalBytes + 1 : 0;
    if (!room.Fits(code.out, pairBytes + literalRecord + 2)) return 0;
    std::uint8_t *out = code.out;
    Lanes::CopyPairs(out, window + position, pairBytes, kPairRepeat);
    out += pairBytes;
    // With no literal the control byte lands where the repeat record goes.
    out[0] = static_cast<std::uint8_t>(literalBytes - 1);
    Lanes::CopyBytes(out + 1, window + literalStart, literalBytes);
    out += literalRecord;
    out[0] = RepeatControl(repeatEnd - repeatStart);
    out[1] = window[repeatStart];
    code.out = out + 2;
    return repeatEnd;
}

inline constexpr int kRoomRefused = -1;

// Walks the window from its first byte, which starts a run: segments while
// no literal is open; an open literal's stretch of singles and pairs in
// one copy; any other run through AppendRun. `control` holds the open
// literal's control byte. Returns the position where the walk ended (the
// first run whose end the window does not show, or where no literal is
// open and no whole segment is left), 0 when it took nothing, or
// kRoomRefused when Room refused a write.
template <class Lanes, class Room>
QZ_LANES_TARGET inline int WalkWindow(RunCode &code, int &control, const std::uint8_t *window,
                                      const WindowRuns &runs, const Room &limits) {
    constexpr int kWidth = Lanes::kWidth;
    int position = 0;
    for (;;) {
        if (code.literal == nullptr) {
            const int next = WriteSegment<Lanes>(code, window, runs, position, limits);
            if (next > 0) {
                position = next;
                continue;
            }
            if (position > 0) break;
        } else {
            // The stretch of singles and pairs from `position`: up to
            // the next run of three or more, the last place where the
            // literal's control stays at kLastBulkControl, and the
            // window's last byte; cut back to the last run start.
            const std::uint64_t longAhead = runs.longRuns & BitsFrom(position);
            int limit = longAhead != 0 ? LowestSetBit(longAhead) : kWidth - 1;
            if (position + kLastBulkControl - control < limit) limit = position + kLastBulkControl - control;
            const std::uint64_t stretchEnds = runs.runStarts & BitsAbove(position) & BitsUpTo(limit);
            if (stretchEnds != 0) {
                const int take = HighestSetBit(stretchEnds) - position;
                if (!limits.Fits(code.out, take)) return kRoomRefused;
                Lanes::CopyBytes(code.out, window + position, take);
                code.out += take;
                position += take;
                control += take;
                *code.literal = static_cast<std::uint8_t>(control);
            }
        }
        // The run at `position`, where the window shows its end.
        const std::uint64_t laterStarts = runs.runStarts & BitsAbove(position);
        if (laterStarts == 0) break;
        const int runEnd = LowestSetBit(laterStarts);
        if (!AppendRun(code, window[position], runEnd - position, limits)) return kRoomRefused;
        if (code.literal != nullptr) control = *code.literal;
        position = runEnd;
    }
    return position;
}

// The run structure of the last `count` bytes of the input (1 to kWidth -
// 1), as ReadWindow gives it with the input's end as a run start: every
// run of these bytes ends where the window shows it.
template <class Lanes>
QZ_LANES_TARGET inline WindowRuns ReadLastWindow(const std::uint8_t *window, int count,
                                                 const std::uint8_t *source) {
    const std::uint64_t equal = Lanes::EqualNeighboursWithin(window, count, source);
    const std::uint64_t runStarts = (~equal << 1) & ((std::uint64_t{2} << count) - 1) & ~std::uint64_t{1};
    return MakeWindowRuns(runStarts, equal & (equal >> 1));
}

// Codes the window at `at` (whose kWidth + 1 bytes the input holds, and
// the copies of CopyLanes may read beyond them where the caller says so)
// and returns the position after what it took, at least one run, or
// nullptr when Room refused. Long literals of noise-like bytes first, with
// a fixed step so that the next turn's loads need not wait for this turn's
// masks: a window of single bytes only (and a run starting after it) fills
// the open literal up to 128 bytes, where it closes, and opens the next
// with the byte after. Otherwise the window is walked; where the walk took
// nothing, its first run fills the whole window and is searched to its end.
template <class CopyLanes, class Room>
QZ_LANES_TARGET inline const std::uint8_t *TakeWindow(RunCode &code, int &control, const std::uint8_t *at,
                                                      const std::uint8_t *end, const Room &limits) {
    constexpr int kWidth = CopyLanes::kWidth;
    const std::uint8_t *const window = at;
    const WindowRuns runs = ReadWindow<CopyLanes>(window);
    if (code.literal != nullptr && runs.longRuns == 0 && window[kWidth - 1] != window[kWidth] &&
        control <= kLastBulkControl - kWidth && limits.Fits(code.out, kWidth)) {
        std::memcpy(code.out, window, kWidth);
        code.out += kWidth;
        control += kWidth;
        *code.literal = static_cast<std::uint8_t>(control);
        return window + kWidth;
    }
    if (code.literal != nullptr && runs.runStarts == (CopyLanes::kAllLanes & ~std::uint64_t{1}) &&
        window[kWidth - 1] != window[kWidth] && limits.Fits(code.out, kWidth + 1)) {
        const int literalRoom = kFullLiteral - control;
        if (literalRoom >= kWidth) {
            std::memcpy(code.out, window, kWidth);
            code.out += kWidth;
            control += kWidth;
            *code.literal = static_cast<std::uint8_t>(control);
            if (control == kFullLiteral) code.literal = nullptr;
        } else {
            CopyLanes::CopyBytes(code.out, window, literalRoom);
            *code.literal = kFullLiteral;
            code.literal = code.out + literalRoom;
            control = kWidth - literalRoom - 1;
            *code.literal = static_cast<std::uint8_t>(control);
            CopyLanes::CopyBytes(code.literal + 1, window + literalRoom, kWidth - literalRoom);
            code.out += kWidth + 1;
        }
        return window + kWidth;
    }
    const int position = WalkWindow<CopyLanes>(code, control, window, runs, limits);
    if (position == kRoomRefused) return nullptr;
    if (position > 0) return window + position;
    const std::uint8_t ch = *at;
    const std::uint8_t *runEnd = RunEnd<CopyLanes>(at + 1, end, ch);
    if (!AppendRun(code, ch, static_cast<int>(runEnd - at), limits)) return nullptr;
    if (code.literal != nullptr) control = *code.literal;
    return runEnd;
}

// The number of bits set in mask (with no instruction beyond the base set).
constexpr int CountBits(std::uint64_t mask) {
    mask -= (mask >> 1) & 0x5555555555555555ULL;
    mask = (mask & 0x3333333333333333ULL) + ((mask >> 2) & 0x3333333333333333ULL);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((mask * 0x0101010101010101ULL) >> 56);
}
static_assert(CountBits(0) == 0 && CountBits(0xF0F0000000000001ULL) == 9);

// Where the copies of Lanes::Overwriting may go on: a position after which
// the runs that start before end cost the code at least the kOverrun bytes
// those copies may write beyond their count, at least one for a single
// byte and two for any longer run. From any run start at or before it,
// the code still to come then overwrites what they wrote beyond the code
// so far. source when the input has no such position. Counted a window at
// a time from the end; the window's last byte counts as a single, its
// neighbour unread.
template <class Lanes>
QZ_LANES_TARGET inline const std::uint8_t *OverwritingEnd(const std::uint8_t *source,
                                                          const std::uint8_t *end) {
    constexpr int kWidth = Lanes::kWidth;
    int cost = 0;
    for (const std::uint8_t *window = end - kWidth; window - source >= 1; window -= kWidth) {
        // Bit i of equal: window[i - 1] == window[i].
        const std::uint64_t equal = Lanes::EqualNeighbours(window - 1);
        const std::uint64_t starts = ~equal & Lanes::kAllLanes;
        cost += CountBits(starts) + CountBits(starts & (equal >> 1));
        if (cost >= Lanes::Overwriting::kOverrun) return window - 1;
    }
    return source;
}

// The room one window's walk with overwriting copies needs: its code
// (below twice the window) and what they write beyond it.
template <class Lanes>
inline constexpr int kOverwritingRoom = 4 * Lanes::kWidth;

// Invariant of the loops: `at` starts a run, [destination, out) codes the
// input before it, and `literal` is the open literal's control byte
// (nullptr when none), whose value `control` also holds. Each turn takes
// the window at `at` (see TakeWindow). The walk ends at the first run
// whose end lies beyond the window, or where no literal is open and no
// whole segment is left in the window (the next window, read from there,
// shows more). Lanes without masked stores have Overwriting lanes, whose
// copies write beyond their count: they take the windows that lie before
// OverwritingEnd, where the code still to come overwrites what they wrote
// beyond the code; the windows after go with the exact copies. The last
// kWidth bytes or fewer are walked in windows that end with the input,
// read through EqualNeighboursWithin, so that they too go in bulk and no
// byte beyond the input is read.
template <class Lanes, class Room>
QZ_LANES_TARGET std::int32_t EncodeRunsMasked(std::uint8_t *destination, const std::uint8_t *source,
                                              int count, const Room &room) {
    constexpr int kWidth = Lanes::kWidth;
    const Room limits = room;
    RunCode code{destination, nullptr};
    int control = 0;
    const std::uint8_t *at = source;
    const std::uint8_t *const end = source + count;
    if constexpr (requires { typename Lanes::Overwriting; }) {
        // A window read from at most kWidth - 1 bytes before the end takes
        // runs that start before it only, and its copies read at most
        // 2 * kWidth - 1 bytes from its start, all before end.
        const std::uint8_t *const overwritingEnd = OverwritingEnd<Lanes>(source, end);
        while (overwritingEnd - at >= kWidth - 1 && limits.Fits(code.out, kOverwritingRoom<Lanes>)) {
            at = TakeWindow<typename Lanes::Overwriting>(code, control, at, end, limits);
            if (at == nullptr) return -1;
        }
    }
    while (end - at > kWidth) {
        at = TakeWindow<Lanes>(code, control, at, end, limits);
        if (at == nullptr) return -1;
    }
    // The last bytes: a window of exactly kWidth cannot show the input's
    // end as a run start, so its first run goes alone; then windows of
    // what is left, each showing every run to its end.
    if (end - at == kWidth) {
        const std::uint8_t ch = *at;
        const std::uint8_t *runEnd = at + 1;
        while (runEnd < end && *runEnd == ch) ++runEnd;
        if (!AppendRun(code, ch, static_cast<int>(runEnd - at), limits)) return -1;
        if (code.literal != nullptr) control = *code.literal;
        at = runEnd;
    }
    while (at < end) {
        const int left = static_cast<int>(end - at);
        const int position =
            WalkWindow<Lanes>(code, control, at, ReadLastWindow<Lanes>(at, left, source), limits);
        if (position == kRoomRefused) return -1;
        if (position == 0) break;
        at += position;
    }
    if (!AppendRunsBytewise(code, at, end, limits)) return -1;
    return static_cast<std::int32_t>(code.out - destination);
}

}  // namespace
}  // namespace qz
