// Six-level pixel packing.
#include "encode/pack_six_level.h"

#include "encode/packed_groups.h"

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

// Replaces one pixel's flag bit and 2-bit digit field with those of `code`.
void PlacePixel(std::uint8_t code, std::uint8_t &flags, int flagBit, std::uint8_t &digits,
                int digitShift)
{
    const int flag = (code >> 2) & 1;
    const int digit = code & 3;
    flags = static_cast<std::uint8_t>((flags & ~(1 << flagBit)) | (flag << flagBit));
    digits = static_cast<std::uint8_t>((digits & ~(3 << digitShift)) | (digit << digitShift));
}

std::uint8_t OutputByte(std::uint8_t flags, std::uint8_t digits)
{
    return static_cast<std::uint8_t>(TernaryTable[digits] | flags);
}

PackedGroup CodeSixLevelGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    SixLevelAccumulator accumulator{0, 0, 0, 0};
    PlaceSixLevelPair(1, b0, accumulator);
    PlaceSixLevelPair(2, b1, accumulator);
    PlaceSixLevelPair(3, b2, accumulator);
    return {OutputByte(accumulator.flags0, accumulator.digits0),
            OutputByte(accumulator.flags1, accumulator.digits1)};
}

}  // namespace

void PlaceSixLevelPair(int position, std::uint8_t sourceByte, SixLevelAccumulator &accumulator)
{
    const int high = sourceByte >> 4;
    const int low = sourceByte & 0x0F;
    if (high > kHighestLevel || low > kHighestLevel) {
        return;
    }
    const std::uint8_t highCode = LevelCodeTable[high];
    const std::uint8_t lowCode = LevelCodeTable[low];
    switch (position) {
    case 1:
        PlacePixel(highCode, accumulator.flags0, 7, accumulator.digits0, 4);
        PlacePixel(lowCode, accumulator.flags0, 6, accumulator.digits0, 2);
        break;
    case 2:
        PlacePixel(highCode, accumulator.flags0, 5, accumulator.digits0, 0);
        PlacePixel(lowCode, accumulator.flags1, 7, accumulator.digits1, 4);
        break;
    case 3:
        PlacePixel(highCode, accumulator.flags1, 6, accumulator.digits1, 2);
        PlacePixel(lowCode, accumulator.flags1, 5, accumulator.digits1, 0);
        break;
    default:
        break;
    }
}

std::int32_t PackSixLevel(std::uint8_t *destination, const std::uint8_t *source,
                          std::int16_t count, const OutputContext * /*context*/,
                          const std::uint8_t *edges, std::int16_t start)
{
    return PackGroups(destination, source, count, edges, start, CodeSixLevelGroup);
}

}  // namespace qz
