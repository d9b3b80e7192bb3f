// The run-length encoders of band data.
#include "encode/pack_runs.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

inline constexpr int kLongestRecord = 128;         // bytes one record stands for
inline constexpr std::uint8_t kFullRepeat = 0x81;  // repeat of 128 bytes
inline constexpr std::uint8_t kFullLiteral = 127;  // control byte of a 128-byte literal
// A pair extends an open literal only while its control byte is at most
// this (it holds 125 bytes or fewer); a longer literal is not extended by a
// pair even where 128 bytes would fit, and the pair starts a new literal.
inline constexpr std::uint8_t kLastPairExtendable = 124;

// The most bytes PackRuns writes for count input bytes.
constexpr std::int32_t WorstPackedLength(std::int32_t count) {
    return count <= 0 ? 0 : count + std::max(1, (count + 124) / 126);
}
static_assert(WorstPackedLength(0) == 0);
static_assert(WorstPackedLength(1) == 2);
static_assert(WorstPackedLength(127) == 128);
static_assert(WorstPackedLength(128) == 130);
static_assert(WorstPackedLength(32767) == 33028);

// Room policies of the encoder core: whether n more bytes fit at out.
struct UnlimitedRoom {
    static bool Fits(const std::uint8_t *, int) { return true; }
};

struct LimitedRoom {
    const std::uint8_t *limit;  // one past the last byte that may be written
    bool Fits(const std::uint8_t *out, int bytes) const { return limit - out >= bytes; }
};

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
void ExtendLiteralByWords(std::uint8_t *&out, std::uint8_t *literal, const std::uint8_t *&next,
                          const std::uint8_t *end, const Room &room) {
    constexpr int kWord = 8;
    while (end - next > kWord && *literal < kFullLiteral - kWord && room.Fits(out, kWord)) {
        if (HasZeroByte(LoadWord(next) ^ LoadWord(next + 1))) {
            return;
        }
        std::memcpy(out, next, kWord);
        out += kWord;
        next += kWord;
        *literal = static_cast<std::uint8_t>(*literal + kWord);
    }
}

constexpr std::uint8_t RepeatControl(int runLength) {
    return static_cast<std::uint8_t>(1 - runLength);
}
static_assert(RepeatControl(2) == 0xFF && RepeatControl(128) == kFullRepeat);

// The one encoder: PackRuns with a room test before every record or byte
// it appends. Invariant of the loop: [destination, out) is a complete code
// of the input before `next`, `next` starts a run (the byte before it, if
// any, differs), and `literal` points at the control byte of the literal
// that may still grow (nullptr when none is open). Returns the
// bytes written, or -1 as soon as Room refuses.
template <class Room>
std::int32_t EncodeRuns(std::uint8_t *destination, const std::uint8_t *source, int count, const Room &room) {
    std::uint8_t *out = destination;
    std::uint8_t *literal = nullptr;
    const std::uint8_t *next = source;
    const std::uint8_t *const end = source + count;
    while (next < end) {
        if (literal != nullptr) {
            ExtendLiteralByWords(out, literal, next, end, room);
            if (next == end) {
                break;
            }
        }
        const std::uint8_t ch = *next;
        const std::uint8_t *runEnd = next + 1;
        while (runEnd < end && *runEnd == ch) {
            ++runEnd;
        }
        int runLength = static_cast<int>(runEnd - next);
        next = runEnd;

        if (literal != nullptr) {
            if (runLength == 1) {
                if (!room.Fits(out, 1)) {
                    return -1;
                }
                *out++ = ch;
                if (++*literal == kFullLiteral) {
                    literal = nullptr;
                }
                continue;
            }
            if (runLength == 2) {
                if (*literal <= kLastPairExtendable) {
                    if (!room.Fits(out, 2)) {
                        return -1;
                    }
                    *literal = static_cast<std::uint8_t>(*literal + 2);
                } else {
                    if (!room.Fits(out, 3)) {
                        return -1;
                    }
                    literal = out;
                    *out++ = 0x01;
                }
                *out++ = ch;
                *out++ = ch;
                continue;
            }
            literal = nullptr;
        }

        while (runLength > kLongestRecord) {
            if (!room.Fits(out, 2)) {
                return -1;
            }
            *out++ = kFullRepeat;
            *out++ = ch;
            runLength -= kLongestRecord;
        }
        if (!room.Fits(out, 2)) {
            return -1;
        }
        if (runLength == 1) {
            literal = out;
            *out++ = 0x00;
        } else {
            *out++ = RepeatControl(runLength);
        }
        *out++ = ch;
    }
    return static_cast<std::int32_t>(out - destination);
}

}  // namespace

std::int32_t PackRuns(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count) {
    if (count <= 0) {
        return 0;
    }
    return EncodeRuns(destination, source, count, UnlimitedRoom{});
}

std::int32_t PackRunsBounded(std::uint8_t *destination, std::int32_t capacity, const std::uint8_t *source,
                             std::int16_t count) {
    if (count <= 0) {
        return 0;
    }
    // Where even the worst case fits, the room tests cannot fail: skip them.
    if (capacity >= WorstPackedLength(count)) {
        return EncodeRuns(destination, source, count, UnlimitedRoom{});
    }
    const std::int32_t room = std::max<std::int32_t>(capacity, 0);
    return EncodeRuns(destination, source, count, LimitedRoom{destination + room});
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
