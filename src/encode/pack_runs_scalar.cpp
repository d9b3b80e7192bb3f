// SPDX-License-Identifier: Apache-2.0
// The portable body of the run-length encoder, the reference of the others.
#include <cstring>

#include "encode/encode_kernels.h"
#include "encode/pack_runs_rules.h"

namespace qz {
namespace {

// True when any byte of word is 0.
constexpr bool HasZeroByte(std::uint64_t word) {
    return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}
static_assert(HasZeroByte(0x1122330044556677ULL) && !HasZeroByte(0x0102030405060708ULL));

inline std::uint64_t LoadWord(const std::uint8_t *bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Extends the open literal by whole words of single bytes: where none of
// the next 9 bytes equals its neighbour, the next 8 are runs of one, each of
// which the literal takes. Stops short of the literal's last free places, so
// that closing it at 128 bytes stays with the byte-wise path.
template <class Room>
void ExtendLiteralByWords(RunCode &code, const std::uint8_t *&next, const std::uint8_t *end,
                          const Room &room) {
    constexpr int kWord = 8;
    while (end - next > kWord && *code.literal < kFullLiteral - kWord && room.Fits(code.out, kWord)) {
        if (HasZeroByte(LoadWord(next) ^ LoadWord(next + 1))) return;
        std::memcpy(code.out, next, kWord);
        code.out += kWord;
        next += kWord;
        *code.literal = static_cast<std::uint8_t>(*code.literal + kWord);
    }
}

// Invariant of the loop: `next` starts a run (the byte before it, if any,
// differs). Returns the bytes written, or -1 as soon as Room refuses.
template <class Room>
std::int32_t EncodeRuns(std::uint8_t *destination, const std::uint8_t *source, int count, const Room &room) {
    RunCode code{destination, nullptr};
    const std::uint8_t *next = source;
    const std::uint8_t *const end = source + count;
    while (next < end) {
        if (code.literal != nullptr) {
            ExtendLiteralByWords(code, next, end, room);
            if (next == end) break;
        }
        const std::uint8_t ch = *next;
        const std::uint8_t *runEnd = next + 1;
        while (runEnd < end && *runEnd == ch) ++runEnd;
        const int runLength = static_cast<int>(runEnd - next);
        next = runEnd;
        if (!AppendRun(code, ch, runLength, room)) return -1;
    }
    return static_cast<std::int32_t>(code.out - destination);
}

}  // namespace

std::int32_t PackRunsScalar(std::uint8_t *destination, const std::uint8_t *source, int count) {
    return EncodeRuns(destination, source, count, UnlimitedRoom{});
}

std::int32_t PackRunsBoundedScalar(std::uint8_t *destination, const std::uint8_t *limit,
                                   const std::uint8_t *source, int count) {
    return EncodeRuns(destination, source, count, LimitedRoom{limit});
}

}  // namespace qz
