// SPDX-License-Identifier: Apache-2.0
#include "stream/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/output_context.h"

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No expected command contains this value, so a byte the writer left out cannot pass for one it
// wrote.
constexpr std::uint8_t kSentinel = 0xEE;
constexpr std::size_t kLeadIn = 4;  // untouched bytes before the write position
// Lead-in plus command must fit, or the copy in ExpectWrites runs past the end. The longest
// command here is the eight-plane list: 4 + 13 = 17, which leaves 23 sentinel bytes behind it.
constexpr std::size_t kBufferSize = 40;

// Runs a writer at an offset inside a sentinel-filled buffer and checks that
// it wrote exactly `expected` there, reported that many bytes, and touched
// nothing before or after.
void ExpectWrites(const std::function<std::int16_t(std::uint8_t *)> &writer, const Bytes &expected,
                  const std::string &what) {
    Bytes buffer(kBufferSize, kSentinel);
    const std::int16_t written = writer(buffer.data() + kLeadIn);
    EXPECT_EQ(written, static_cast<std::int16_t>(expected.size())) << what;
    // With an empty `expected` this stays all sentinel, so the writer must return 0 and leave the
    // buffer alone.
    Bytes wanted(kBufferSize, kSentinel);
    std::copy(expected.begin(), expected.end(), wanted.begin() + kLeadIn);
    EXPECT_EQ(buffer, wanted) << what;
}

// The last two bytes are the count: 300 = 1 * 256 + 44 gives 01 2C. 255 and 256 have one zero byte
// each, on opposite sides, so swapped bytes show. Zero and negative counts must return 0.
TEST(Commands, SkipCountIsWrittenHighByteFirst) {
    struct Case {
        const char *what;
        std::int16_t count;
        Bytes bytes;
    } const cases[] = {
        {"one blank band", 1, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01}},
        {"300: high byte 01 first", 300, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x01, 0x2C}},
        {"the largest count", 32767, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x7F, 0xFF}},
        {"256: low byte 00", 256, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x01, 0x00}},
        {"255: high byte 00", 255, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0xFF}},
        {"zero writes nothing", 0, {}},
        {"a negative count writes nothing", -5, {}},
        {"the most negative count writes nothing", -32768, {}},
    };
    for (const Case &c : cases) {
        ExpectWrites([&](std::uint8_t *buffer) { return PutSkipCommand(c.count, buffer); }, c.bytes,
                     c.what);
    }
}

// The mode is translated, not copied: 2 goes out as 03. 0x0101 has the low byte of mode 1, so it
// catches a comparison made on that byte alone.
TEST(Commands, PageModeByteFollowsTheLetterB) {
    struct Case {
        const char *what;
        std::int16_t mode;
        std::uint8_t modeByte;
    } const cases[] = {
        {"mode 1", 1, 0x01},
        {"mode 2", 2, 0x03},
        {"mode 0", 0, 0x00},
        {"mode 3 is an other value", 3, 0x00},
        {"mode 255 is an other value", 255, 0x00},
        {"a negative mode is an other value", -1, 0x00},
        {"0x0101 is not mode 1", 0x0101, 0x00},
    };
    for (const Case &c : cases) {
        ExpectWrites([&](std::uint8_t *buffer) { return PutPageModeCommand(c.mode, buffer); },
                     {0x1B, 0x28, 0x72, 0x02, 0x00, 0x62, c.modeByte}, c.what);
    }
}

// One call writes two commands, twelve bytes together, and the height is the last of them. 0x0110
// is 272 lines, of which just 10 is sent.
TEST(Commands, BandHeaderCarriesTheLowByteOfTheBandHeight) {
    struct Case {
        const char *what;
        std::int16_t bandHeight;
        std::uint8_t heightByte;
    } const cases[] = {
        {"8-line bands", 8, 0x08},
        {"16-line bands", 16, 0x10},
        {"only the low byte is sent", 0x0110, 0x10},
    };
    for (const Case &c : cases) {
        OutputContext context{};
        context.bandHeight = c.bandHeight;
        ExpectWrites([&](std::uint8_t *buffer) { return EmitBandHeader(context, buffer); },
                     {0x1B, 0x28, 0x49, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x4A, 0x01, 0x00, c.heightByte},
                     c.what);
    }
}

// Byte four is the number of letters that follow. The counts 4, 6, 7 and 8 have lists of their
// own; the other counts tested send the single letter K with length 1, not the count passed in.
TEST(Commands, PlaneListNamesTheActivePlanes) {
    const Bytes singlePlane = {0x1B, 0x28, 0x4C, 0x01, 0x00, 'K'};
    struct Case {
        const char *what;
        std::int16_t planeCount;
        Bytes bytes;
    } const cases[] = {
        {"one plane", 1, singlePlane},
        {"four planes", 4, {0x1B, 0x28, 0x4C, 0x04, 0x00, 'C', 'M', 'Y', 'K'}},
        {"six planes", 6, {0x1B, 0x28, 0x4C, 0x06, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm'}},
        {"seven planes", 7, {0x1B, 0x28, 0x4C, 0x07, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm', 'R'}},
        {"eight planes", 8, {0x1B, 0x28, 0x4C, 0x08, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm', 'R', 'G'}},
        {"two planes fall back to K", 2, singlePlane},
        {"three planes fall back to K", 3, singlePlane},
        {"five planes fall back to K", 5, singlePlane},
        {"no planes fall back to K", 0, singlePlane},
        {"nine planes fall back to K", 9, singlePlane},
        {"a negative count falls back to K", -1, singlePlane},
        {"a large count falls back to K", 32767, singlePlane},
    };
    for (const Case &c : cases) {
        ExpectWrites([&](std::uint8_t *buffer) { return PutPlaneListCommand(c.planeCount, buffer); },
                     c.bytes, c.what);
        // The size function must agree with the writer for fallback counts too: five fixed bytes
        // plus the letters, so 13 for eight planes and 6 for five planes.
        EXPECT_EQ(PlaneListSize(c.planeCount), static_cast<std::int16_t>(c.bytes.size())) << c.what;
    }
}

// The length covers the data after this five-byte head. In the second case it is 10 stored bytes
// plus one end byte for each of 16 slots, 26 or 1A. Length 0 still writes the full head, unlike a
// zero skip count.
TEST(Commands, BandDataHeadCarriesTheLengthLowByteFirst) {
    struct Case {
        const char *what;
        std::uint16_t dataLength;
        std::uint8_t low;
        std::uint8_t high;
    } const cases[] = {
        {"a plane without data in the band", 0, 0x00, 0x00},
        {"one 10-byte line in slot 3 of a 16-line band", 26, 0x1A, 0x00},
        {"length 256", 256, 0x00, 0x01},
        {"one full slot plus its line end", 4097, 0x01, 0x10},
        {"the largest length", 65535, 0xFF, 0xFF},
    };
    for (const Case &c : cases) {
        ExpectWrites([&](std::uint8_t *buffer) { return PutBandDataHead(c.dataLength, buffer); },
                     {0x1B, 0x28, 0x46, c.low, c.high}, c.what);
    }
}

}  // namespace
}  // namespace qz
