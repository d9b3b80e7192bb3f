// SPDX-License-Identifier: Apache-2.0
// Six-level pixel packing.
#include "encode/pack_six_level.h"
#include "encode/six_level_codes.h"

#include "encode/dispatch.h"
#include "encode/encode_kernels.h"
#include "encode/packed_groups.h"
#include "encode/six_level_shares.h"

namespace qz {

// Level to code: bit 2 the upper-half flag (level >= 3), bits 1..0 the
// digit (level mod 3). Levels 6 and 7 never reach the table.
extern constexpr std::uint8_t LevelCodeTable[8] = {
    0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0xFF, 0xFF,
};
static_assert(LevelCodeTable[0] == 0x00 && LevelCodeTable[2] == 0x02);
static_assert(LevelCodeTable[3] == 0x04 && LevelCodeTable[5] == 0x06);

// Digit fields a (bits 5-4), b (3-2), c (1-0) to 9a + 3b + c; an index with
// a field of 3 never occurs.
extern constexpr std::uint8_t TernaryTable[48] = {
    0x00, 0x01, 0x02, 0xFF, 0x03, 0x04, 0x05, 0xFF,  // a 0, b 0..1
    0x06, 0x07, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // a 0, b 2..3
    0x09, 0x0A, 0x0B, 0xFF, 0x0C, 0x0D, 0x0E, 0xFF,  // a 1, b 0..1
    0x0F, 0x10, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // a 1, b 2..3
    0x12, 0x13, 0x14, 0xFF, 0x15, 0x16, 0x17, 0xFF,  // a 2, b 0..1
    0x18, 0x19, 0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // a 2, b 2..3
};
static_assert(TernaryTable[0x00] == 0 && TernaryTable[0x06] == 5);
static_assert(TernaryTable[0x24] == 21 && TernaryTable[0x2A] == 26);

namespace {

inline constexpr int kHighestLevel = 5;

// One pixel's place in the accumulator: its flag bit and the shift of its
// 2-bit digit field, in the first (0) or second (1) output byte.
struct PixelField {
    int outputByte;
    int flagBit;
    int digitShift;
};

// Pixel fields of the high and low nibble of a source byte at positions 1..3.
constexpr PixelField kPixelFields[3][2] = {
    {{0, 7, 4}, {0, 6, 2}},
    {{0, 5, 0}, {1, 7, 4}},
    {{1, 6, 2}, {1, 5, 0}},
};

// The accumulator with one pixel's flag and digit replaced by those of `code`.
constexpr SixLevelAccumulator WithPixel(SixLevelAccumulator accumulator, PixelField field,
                                        std::uint8_t code) {
    std::uint8_t &flags = field.outputByte == 0 ? accumulator.flags0 : accumulator.flags1;
    std::uint8_t &digits = field.outputByte == 0 ? accumulator.digits0 : accumulator.digits1;
    const int flag = (code >> 2) & 1;
    const int digit = code & 3;
    flags = static_cast<std::uint8_t>((flags & ~(1 << field.flagBit)) | (flag << field.flagBit));
    digits = static_cast<std::uint8_t>((digits & ~(3 << field.digitShift)) | (digit << field.digitShift));
    return accumulator;
}

constexpr bool IsSixLevelByte(std::uint8_t sourceByte) {
    return (sourceByte >> 4) <= kHighestLevel && (sourceByte & 0x0F) <= kHighestLevel;
}

// The accumulator with the pixels of sourceByte placed at Position; the
// accumulator travels by value so that a group is coded in registers.
template <int Position>
constexpr SixLevelAccumulator WithPair(SixLevelAccumulator accumulator, std::uint8_t sourceByte) {
    static_assert(Position >= 1 && Position <= 3);
    if (!IsSixLevelByte(sourceByte)) {
        return accumulator;
    }
    const PixelField *fields = kPixelFields[Position - 1];
    accumulator = WithPixel(accumulator, fields[0], LevelCodeTable[sourceByte >> 4]);
    return WithPixel(accumulator, fields[1], LevelCodeTable[sourceByte & 0x0F]);
}

constexpr std::uint8_t OutputByte(std::uint8_t flags, std::uint8_t digits) {
    return static_cast<std::uint8_t>(TernaryTable[digits] | flags);
}

constexpr PackedGroup CodeSixLevelGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    SixLevelAccumulator accumulator{0, 0, 0, 0};
    accumulator = WithPair<1>(accumulator, b0);
    accumulator = WithPair<2>(accumulator, b1);
    accumulator = WithPair<3>(accumulator, b2);
    return {OutputByte(accumulator.flags0, accumulator.digits0),
            OutputByte(accumulator.flags1, accumulator.digits1)};
}
static_assert(CodeSixLevelGroup(0x54, 0x32, 0x10).first == 0xF5);
static_assert(CodeSixLevelGroup(0x54, 0x32, 0x10).second == 0x15);
static_assert(CodeSixLevelGroup(0x56, 0x55, 0x55).first == 0x22);

// What one source byte adds to the group's output bytes, by its position.
// An output byte's flags are disjoint bits above the ternary value, and the
// ternary value is a sum of one term per pixel, so each byte's share can be
// coded alone (the other bytes 0) and the shares added: the hot loop then
// codes a group with four lookups. A rejected byte adds nothing, as it
// places nothing.
struct SixLevelShares {
    std::uint8_t firstFromByte0[256];
    std::uint8_t firstFromByte1[256];
    std::uint8_t secondFromByte1[256];
    std::uint8_t secondFromByte2[256];
};

constexpr SixLevelShares BuildSixLevelShares() {
    SixLevelShares shares{};
    for (int value = 0; value < 256; ++value) {
        const auto sourceByte = static_cast<std::uint8_t>(value);
        shares.firstFromByte0[value] = CodeSixLevelGroup(sourceByte, 0, 0).first;
        shares.firstFromByte1[value] = CodeSixLevelGroup(0, sourceByte, 0).first;
        shares.secondFromByte1[value] = CodeSixLevelGroup(0, sourceByte, 0).second;
        shares.secondFromByte2[value] = CodeSixLevelGroup(0, 0, sourceByte).second;
    }
    return shares;
}

constexpr SixLevelShares kSixLevelShares = BuildSixLevelShares();

constexpr PackedGroup CodeSixLevelGroupByShares(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return {
        static_cast<std::uint8_t>(kSixLevelShares.firstFromByte0[b0] + kSixLevelShares.firstFromByte1[b1]),
        static_cast<std::uint8_t>(kSixLevelShares.secondFromByte1[b1] + kSixLevelShares.secondFromByte2[b2])};
}

// The shares give the accumulator's bytes on every group whose source bytes
// are drawn from this sample of valid and rejected values.
constexpr bool SharesMatchAccumulator() {
    constexpr std::uint8_t kSample[] = {0x00, 0x01, 0x05, 0x10, 0x23, 0x34, 0x45, 0x50,
                                        0x55, 0x06, 0x60, 0x7F, 0xF0, 0x5A, 0xFF, 0x42};
    for (std::uint8_t b0 : kSample) {
        for (std::uint8_t b1 : kSample) {
            for (std::uint8_t b2 : kSample) {
                const PackedGroup slow = CodeSixLevelGroup(b0, b1, b2);
                const PackedGroup fast = CodeSixLevelGroupByShares(b0, b1, b2);
                if (slow.first != fast.first || slow.second != fast.second) return false;
            }
        }
    }
    return true;
}
static_assert(SharesMatchAccumulator());

// The nibble shares of the vector body, masked by the byte's validity, add
// up to the byte shares on every byte.
constexpr bool NibbleSharesMatchByteShares() {
    for (int value = 0; value < 256; ++value) {
        const int high = value >> 4;
        const int low = value & 0x0F;
        const bool placed = high <= kSixLevelHighest && low <= kSixLevelHighest;
        const auto share = [placed](int sum) { return placed ? static_cast<std::uint8_t>(sum) : 0; };
        if (kSixLevelShares.firstFromByte0[value] !=
                share(kFirstFromHigh0.byLevel[high] + kFirstFromLow0.byLevel[low]) ||
            kSixLevelShares.firstFromByte1[value] != share(kFirstFromHigh1.byLevel[high]) ||
            kSixLevelShares.secondFromByte1[value] != share(kSecondFromLow1.byLevel[low]) ||
            kSixLevelShares.secondFromByte2[value] !=
                share(kSecondFromHigh2.byLevel[high] + kSecondFromLow2.byLevel[low])) {
            return false;
        }
    }
    return true;
}
static_assert(NibbleSharesMatchByteShares());

constexpr PackedGroup CodeByShares(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return CodeSixLevelGroupByShares(b0, b1, b2);
}

}  // namespace

void PlaceSixLevelPair(int position, std::uint8_t sourceByte, SixLevelAccumulator &accumulator) {
    switch (position) {
        case 1:
            accumulator = WithPair<1>(accumulator, sourceByte);
            break;
        case 2:
            accumulator = WithPair<2>(accumulator, sourceByte);
            break;
        case 3:
            accumulator = WithPair<3>(accumulator, sourceByte);
            break;
        default:
            break;
    }
}

std::uint8_t *PackSixLevelGroupsScalar(std::uint8_t *out, const std::uint8_t *groups, int groupCount) {
    // A lambda, not a function pointer, so that the coder is inlined.
    auto code = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) { return CodeByShares(b0, b1, b2); };
    return CodeGroups(out, groups, groupCount, code);
}

std::int32_t PackSixLevel(std::uint8_t *destination, const std::uint8_t *source, std::int16_t count,
                          const std::uint8_t *edges, std::int16_t start) {
    return PackSixLevel(ActiveKernels(), destination, source, count, edges, start);
}

std::int32_t PackSixLevel(const EncodeKernels &kernels, std::uint8_t *destination, const std::uint8_t *source,
                          std::int16_t count, const std::uint8_t *edges, std::int16_t start) {
    auto code = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) { return CodeByShares(b0, b1, b2); };
    // The whole groups between the stretch's ends go to the given body.
    auto codeGroups = [&kernels](std::uint8_t *out, const std::uint8_t *groups, int groupCount) {
        return kernels.packSixLevelGroups(out, groups, groupCount);
    };
    return PackGroups(destination, source, count, edges, start, code, codeGroups);
}

}  // namespace qz
