// SPDX-License-Identifier: Apache-2.0
// The search for nonzero bytes in the ink span trimmer, written once for
// every vector width. `Lanes` gives:
//   kWidth               16, 32 or 64 bytes;
//   kAllLanes            the mask with kWidth bits set;
//   ZeroBytes(bytes)     bit i set when bytes[i] == 0, for i < kWidth;
//   AllZero4(bytes)      true when the 4 x kWidth bytes there are all 0.
// Internal linkage throughout, for the reason pack_runs_vector.h gives.
#pragma once

// Compiled for the instruction set of the lanes it is used with: the lanes
// header included before this one defines QZ_LANES_TARGET.
#if !defined(QZ_LANES_TARGET)
#error "include the lanes header of an instruction set before this header"
#endif

#include <cstdint>

namespace qz {
namespace {

// The first byte of [begin, end) that is not 0, or end. Where the range
// holds at least kWidth bytes, its last part is read as the kWidth bytes
// that end at `end`, so that no byte outside the range is read.
template <class Lanes>
QZ_LANES_TARGET inline const std::uint8_t *FirstNonzero(const std::uint8_t *begin, const std::uint8_t *end) {
    constexpr int kWidth = Lanes::kWidth;
    constexpr std::uint64_t kAllZero = Lanes::kAllLanes;
    const std::uint8_t *at = begin;
    while (end - at >= 4 * kWidth && Lanes::AllZero4(at)) at += 4 * kWidth;
    if (at == end) return end;
    // A blank range is settled by one more block test: the 4 x kWidth bytes
    // that end at `end`, which overlap bytes already known to be 0.
    if (end - begin >= 4 * kWidth && end - at < 4 * kWidth && Lanes::AllZero4(end - 4 * kWidth)) return end;
    while (end - at >= kWidth) {
        const std::uint64_t zero = Lanes::ZeroBytes(at);
        if (zero != kAllZero) return at + __builtin_ctzll(~zero);
        at += kWidth;
    }
    if (at == end) return end;
    if (end - begin >= kWidth) {
        // The bytes before `at` in this last window are known to be 0.
        const std::uint8_t *window = end - kWidth;
        const std::uint64_t nonzero = ~Lanes::ZeroBytes(window) & kAllZero;
        return nonzero == 0 ? end : window + __builtin_ctzll(nonzero);
    }
    while (at < end && *at == 0) ++at;
    return at;
}

// The last byte of [lowest, last] that is not 0; *lowest is not 0. Searched
// from the top down.
template <class Lanes>
QZ_LANES_TARGET inline const std::uint8_t *LastNonzeroFromTop(const std::uint8_t *lowest,
                                                              const std::uint8_t *last) {
    constexpr int kWidth = Lanes::kWidth;
    constexpr std::uint64_t kAllZero = Lanes::kAllLanes;
    // `top` is one past the bytes still to search.
    const std::uint8_t *top = last + 1;
    while (top - lowest >= 4 * kWidth && Lanes::AllZero4(top - 4 * kWidth)) top -= 4 * kWidth;
    while (top - lowest >= kWidth) {
        const std::uint64_t nonzero = ~Lanes::ZeroBytes(top - kWidth) & kAllZero;
        if (nonzero != 0) return top - kWidth + (63 - __builtin_clzll(nonzero));
        top -= kWidth;
    }
    if (last + 1 - lowest >= kWidth) {
        // The window that starts at `lowest` holds it, which is not 0.
        // top - lowest is below kWidth here.
        const std::uint64_t nonzero = ~Lanes::ZeroBytes(lowest) & kAllZero;
        const std::uint64_t below = (std::uint64_t{1} << (top - lowest)) - 1;
        return lowest + (63 - __builtin_clzll(nonzero & below));
    }
    --top;
    while (*top == 0) --top;
    return top;
}

// The last byte that is not 0 in the 4 x kWidth bytes at `block`, which
// hold one.
template <class Lanes>
QZ_LANES_TARGET inline const std::uint8_t *LastNonzeroInBlock(const std::uint8_t *block) {
    constexpr int kWidth = Lanes::kWidth;
    constexpr std::uint64_t kAllZero = Lanes::kAllLanes;
    const std::uint8_t *window = block + 3 * kWidth;
    std::uint64_t nonzero = ~Lanes::ZeroBytes(window) & kAllZero;
    while (nonzero == 0) {
        window -= kWidth;
        nonzero = ~Lanes::ZeroBytes(window) & kAllZero;
    }
    return window + (63 - __builtin_clzll(nonzero));
}

// The last byte of [lowest, last] that is not 0; *lowest is not 0. A range
// of at least 4 x kWidth bytes is read front to back, in the order the rest
// of the line is read, by whole blocks of 4 x kWidth bytes (the last one
// ending at last + 1): the last block that holds a nonzero byte holds the
// answer. Shorter ranges are searched from the top.
template <class Lanes>
QZ_LANES_TARGET inline const std::uint8_t *LastNonzero(const std::uint8_t *lowest, const std::uint8_t *last) {
    constexpr int kBlock = 4 * Lanes::kWidth;
    const std::uint8_t *end = last + 1;
    if (end - lowest < kBlock) return LastNonzeroFromTop<Lanes>(lowest, last);
    const std::uint8_t *inkedBlock = lowest;  // holds *lowest
    const std::uint8_t *at = lowest + kBlock;
    for (; end - at >= kBlock; at += kBlock) {
        if (!Lanes::AllZero4(at)) inkedBlock = at;
    }
    // The block that ends at `end` overlaps the one before it; when it holds
    // a nonzero byte, its last one is the range's last.
    if (at != end && !Lanes::AllZero4(end - kBlock)) inkedBlock = end - kBlock;
    return LastNonzeroInBlock<Lanes>(inkedBlock);
}

}  // namespace
}  // namespace qz
