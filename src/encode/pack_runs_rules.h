// SPDX-License-Identifier: Apache-2.0
// The run rules of the run-length encoder, shared by its bodies: the room
// policies and the step that appends one run to the code.
//
// Everything here has internal linkage and no target attribute: each
// body's translation unit has its own copy, which the vector bodies inline
// into their functions compiled for AVX2 or AVX-512 (baseline code may be
// inlined into such a function, not the other way round). It uses no
// inline function of another header, so that none of it is emitted as a
// symbol that objects share (tests/encode/check_body_objects.cmake).
#pragma once

#include <cstdint>

namespace qz {
namespace {

inline constexpr int kLongestRecord = 128;         // bytes one record stands for
inline constexpr std::uint8_t kFullRepeat = 0x81;  // repeat of 128 bytes
inline constexpr std::uint8_t kFullLiteral = 127;  // control byte of a 128-byte literal
// A pair extends an open literal only while its control byte is at most
// this (it holds 125 bytes or fewer); a longer literal is not extended by a
// pair even where 128 bytes would fit, and the pair starts a new literal.
inline constexpr std::uint8_t kLastPairExtendable = 124;
// The highest control byte an open literal may reach through a stretch of
// single bytes and pairs taken in one piece: below it, every pair of the
// stretch finds the literal at kLastPairExtendable or less and no single
// closes it.
inline constexpr int kLastBulkControl = kLastPairExtendable + 2;

// Room policies of the encoder bodies: whether n more bytes fit at out.
struct UnlimitedRoom {
    static bool Fits(const std::uint8_t *, int) { return true; }
};

struct LimitedRoom {
    const std::uint8_t *limit;  // one past the last byte that may be written
    bool Fits(const std::uint8_t *out, int bytes) const { return limit - out >= bytes; }
};

constexpr std::uint8_t RepeatControl(int runLength) {
    return static_cast<std::uint8_t>(1 - runLength);
}
static_assert(RepeatControl(2) == 0xFF && RepeatControl(128) == kFullRepeat);

// The state of one encoder call. Invariant between runs: [destination,
// out) is a complete code of the input taken so far, and `literal` points
// at the control byte of the literal that may still grow (nullptr when none
// is open).
struct RunCode {
    std::uint8_t *out;
    std::uint8_t *literal;
};

// Appends the run of runLength (>= 1) bytes ch by the run rules. False,
// with the code unchanged, when Room refuses the bytes it needs.
template <class Room>
inline bool AppendRun(RunCode &code, std::uint8_t ch, int runLength, const Room &room) {
    if (code.literal != nullptr) {
        if (runLength == 1) {
            if (!room.Fits(code.out, 1)) return false;
            *code.out++ = ch;
            if (++*code.literal == kFullLiteral) code.literal = nullptr;
            return true;
        }
        if (runLength == 2) {
            if (*code.literal <= kLastPairExtendable) {
                if (!room.Fits(code.out, 2)) return false;
                *code.literal = static_cast<std::uint8_t>(*code.literal + 2);
            } else {
                if (!room.Fits(code.out, 3)) return false;
                code.literal = code.out;
                *code.out++ = 0x01;
            }
            *code.out++ = ch;
            *code.out++ = ch;
            return true;
        }
        code.literal = nullptr;
    }
    // A run longer than a record: repeats of 128 from the front, the rest
    // (1 to 128) last.
    const int fullRecords = (runLength - 1) / kLongestRecord;
    if (!room.Fits(code.out, 2 * fullRecords + 2)) return false;
    for (int record = 0; record < fullRecords; ++record) {
        *code.out++ = kFullRepeat;
        *code.out++ = ch;
    }
    const int rest = runLength - fullRecords * kLongestRecord;
    if (rest == 1) {
        code.literal = code.out;
        *code.out++ = 0x00;
    } else {
        *code.out++ = RepeatControl(rest);
    }
    *code.out++ = ch;
    return true;
}

// Codes the bytes from at to end one run at a time: the byte path that the
// vector bodies end a line with. False as soon as Room refuses.
template <class Room>
inline bool AppendRunsBytewise(RunCode &code, const std::uint8_t *at, const std::uint8_t *end,
                               const Room &room) {
    while (at < end) {
        const std::uint8_t ch = *at;
        const std::uint8_t *runEnd = at + 1;
        while (runEnd < end && *runEnd == ch) ++runEnd;
        if (!AppendRun(code, ch, static_cast<int>(runEnd - at), room)) return false;
        at = runEnd;
    }
    return true;
}

}  // namespace
}  // namespace qz
