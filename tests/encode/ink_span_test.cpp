// SPDX-License-Identifier: Apache-2.0
// Ink span trimming: the known results by situation, refusals, and both
// functions (the span also with each level's bodies handed in) against a
// pixel-by-pixel scan on random lines whose buffers end (and, under
// AddressSanitizer, begin) exactly at the readable bytes.
#include "encode/ink_span.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "encode/dispatch.h"
#include "tests/encode/hex_bytes.h"
#include "tests/encode/read_fence.h"
#include "tests/encode/reference_formulations.h"

namespace qz {
namespace {

using reference::Bytes;
using test::Hex;
using test::ToHex;

constexpr std::int16_t kDone = 0;
constexpr std::int16_t kRefused = -1;
constexpr std::uint32_t kSeed = 77001;
// A value the expected results do not use, so an edge byte the function failed to write, or wrote
// when it should not, is noticed.
constexpr std::uint8_t kUntouched = 0x5A;

// One call and its outcome. The span goes in as pixels; startAfter is the byte index of the first
// inked byte, and countAfter the number of whole bytes after it, not counting a trailing edge
// byte.
struct SpanRow {
    const char *shows;
    const char *line;
    int bits;
    int start, count;
    int result;
    int startAfter, countAfter;
    // The first inked byte, and the partly covered last byte if ink reaches it, both with pixels
    // outside the span cleared.
    std::uint8_t edge0, edge1;
};

// For FF 00 FF at 1 bit, start 4 and count 16, the span is bits 4 to 19. Byte 0 keeps its low
// half, 0x0F, byte 1 is the one whole byte, and byte 2 keeps its high half, 0xF0. Refused numbers
// leave start and count as they were but still clear both edges.
TEST(FindInkSpan, GivesTheKnownResults) {
    const SpanRow rows[] = {
        {"no ink", "00 00 00", 1, 0, 24, kDone, 0, 0, 0x00, 0x00},
        {"empty span", "FF FF", 1, 3, 0, kDone, 0, 0, 0x00, 0x00},
        {"ink in front of the span is ignored", "80 00 00", 1, 1, 23, kDone, 0, 0, 0x00, 0x00},
        {"two edge bytes, no whole byte", "0F F0", 1, 2, 10, kDone, 0, 0, 0x0F, 0xF0},
        {"span cuts both end bytes", "FF 00 FF", 1, 4, 16, kDone, 0, 1, 0x0F, 0xF0},
        {"ends on a byte boundary: no trailing edge", "FF FF", 1, 0, 16, kDone, 0, 1, 0xFF, 0x00},
        {"last byte whole: counted, no trailing edge", "80 00 01", 1, 0, 24, kDone, 0, 2, 0x80, 0x00},
        {"ink only in the last byte", "00 00 01", 1, 0, 24, kDone, 2, 0, 0x01, 0x00},
        {"inside one byte: one leading edge", "18", 1, 2, 3, kDone, 0, 0, 0x18, 0x00},
        {"inside one byte at 2 bits per pixel", "00 3C 00 00", 2, 1, 14, kDone, 1, 0, 0x3C, 0x00},
        {"4 bits per pixel, ends inside a byte", "0F FF F0", 4, 1, 4, kDone, 0, 1, 0x0F, 0xF0},
        {"4 bits per pixel, ends on a boundary", "0F FF F0", 4, 1, 3, kDone, 0, 1, 0x0F, 0x00},
        {"3 bits per pixel refused", "FF FF", 3, 0, 5, kRefused, 0, 5, 0x00, 0x00},
        {"negative start refused", "FF FF", 1, -1, 5, kRefused, -1, 5, 0x00, 0x00},
        {"negative count refused", "FF FF", 1, 0, -5, kRefused, 0, -5, 0x00, 0x00},
        {"end above 32767 refused", "FF FF", 1, 30000, 5000, kRefused, 30000, 5000, 0x00, 0x00},
        {"empty span at the largest start", "FF FF", 1, 32767, 0, kDone, 0, 0, 0x00, 0x00},
        {"8 bits per pixel", "00 07 00 09 00", 8, 0, 5, kDone, 1, 2, 0x07, 0x00},
        {"8 bits per pixel, span stops early", "00 07 00 09 00", 8, 0, 3, kDone, 1, 0, 0x07, 0x00},
    };
    for (const SpanRow &row : rows) {
        SCOPED_TRACE(row.shows);
        const Bytes line = Hex(row.line);
        std::int16_t start = static_cast<std::int16_t>(row.start);
        std::int16_t count = static_cast<std::int16_t>(row.count);
        // Filled beforehand so that the zeros expected for blank and refused spans must have been
        // written by the call.
        std::uint8_t edges[2] = {kUntouched, kUntouched};
        const std::int16_t result =
            FindInkSpan(line.data(), static_cast<std::int16_t>(row.bits), &start, &count, edges);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(start, row.startAfter);
        EXPECT_EQ(count, row.countAfter);
        EXPECT_EQ(edges[0], row.edge0);
        EXPECT_EQ(edges[1], row.edge1);
    }
}

// Unlike a refusal over bad numbers, a null argument leaves even the edges untouched. Each round
// nulls one of the four pointers, and the variables it does not pass keep their values too.
TEST(FindInkSpan, NullArgumentRefusedWithoutWriting) {
    const Bytes line = Hex("FF FF");
    for (int nulled = 0; nulled < 4; ++nulled) {
        SCOPED_TRACE(nulled);
        std::int16_t start = 0;
        std::int16_t count = 16;
        std::uint8_t edges[2] = {kUntouched, kUntouched};
        const std::int16_t result =
            FindInkSpan(nulled == 0 ? nullptr : line.data(), 1, nulled == 1 ? nullptr : &start,
                        nulled == 2 ? nullptr : &count, nulled == 3 ? nullptr : edges);
        EXPECT_EQ(result, kRefused);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(count, 16);
        EXPECT_EQ(edges[0], kUntouched);
        EXPECT_EQ(edges[1], kUntouched);
    }
}

// Here start and count stay in pixels. In 00 3C 00 00 at 2 bits, byte 1 holds pixels 4 to 7 with
// the values 0, 3, 3, 0, so the ink starts at pixel 5 and is 2 long. Without ink only count drops
// to 0, whereas FindInkSpan sets start to 0 as well.
TEST(FindInkPixels, WorksInPixelsAndKeepsStartWithoutInk) {
    const struct {
        const char *shows;
        const char *line;
        int bits, start, count, result, startAfter, countAfter;
    } rows[] = {
        {"no ink: start kept", "00 00 00", 1, 5, 19, kDone, 5, 0},
        {"empty span: start kept", "FF", 1, 3, 0, kDone, 3, 0},
        {"first and last inked pixel", "00 3C 00 00", 2, 1, 14, kDone, 5, 2},
        {"a pixel in front of the span is not ink of it", "C0 00 30", 2, 1, 11, kDone, 9, 1},
        {"one inked pixel at the span's end", "00 00 01", 1, 8, 16, kDone, 23, 1},
        {"null line refused", nullptr, 1, 0, 8, kRefused, 0, 8},
        {"bits per pixel 0 refused", "FF", 0, 0, 8, kRefused, 0, 8},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shows);
        // An empty vector's data() need not be null, so the null case passes nullptr explicitly
        // below.
        const Bytes line = row.line == nullptr ? Bytes{} : Hex(row.line);
        std::int16_t start = static_cast<std::int16_t>(row.start);
        std::int16_t count = static_cast<std::int16_t>(row.count);
        EXPECT_EQ(FindInkPixels(row.line == nullptr ? nullptr : line.data(),
                                static_cast<std::int16_t>(row.bits), &start, &count),
                  row.result);
        EXPECT_EQ(start, row.startAfter);
        EXPECT_EQ(count, row.countAfter);
    }
    // A null start has no place in the table, whose rows always pass both variables; count must
    // survive the refusal.
    std::int16_t count = 8;
    EXPECT_EQ(FindInkPixels(Hex("FF").data(), 1, nullptr, &count), kRefused);
    EXPECT_EQ(count, 8);
}

// A random line for the span [start, start + count): either dense random
// bytes or long blank stretches with a few inked bytes, so that the word-
// wide skipping meets blanks of every length and alignment.
void FillRandomLine(std::mt19937 &random, std::uint8_t *line, int bytes) {
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    // About three lines in ten are dense, with 60 percent of bytes drawn at random; the others get
    // 0 to 3 percent, and at 0 the whole line is blank.
    const int inkPercent = percent(random) < 30 ? 60 : percent(random) % 4;
    for (int index = 0; index < bytes; ++index) {
        line[index] = percent(random) < inkPercent ? static_cast<std::uint8_t>(byteValue(random)) : 0;
        if (line[index] != 0 && percent(random) < 50) {
            // A single set pixel bit somewhere exercises each position.
            line[index] = static_cast<std::uint8_t>(1 << (byteValue(random) % 8));
        }
    }
}

struct RandomSpan {
    int start;
    int count;
};

// Two trials in three take short spans, up to 40 pixels at a start up to 40, where both ends often
// fall in the same or neighbouring bytes. The rest draw both numbers up to 6000.
RandomSpan PickSpan(std::mt19937 &random, int trial) {
    std::uniform_int_distribution<int> small(0, 40);
    std::uniform_int_distribution<int> large(0, 6000);
    if (trial % 50 == 0) {
        // Spans touching the largest end the functions accept.
        const int count = large(random);
        // The end, start + count, comes out at 32767 or one less, and start stays positive because
        // count is at most 6000.
        return {32767 - count - small(random) % 2, count};
    }
    const bool isShort = trial % 3 != 0;
    // Braces evaluate their items from left to right, so start is drawn before count and a seed
    // gives the same spans again.
    return {isShort ? small(random) : large(random), isShort ? small(random) : large(random)};
}

// For each trial the line is filled, the expected answers are computed by the plain scan, the
// fence goes up, and only then do the tested functions read the line. An assertion stops at the
// first mismatch, with a context text sufficient to repeat the case by hand.
TEST(FindInkSpan, MatchesAPixelScanOnRandomLines) {
    std::mt19937 random(kSeed);
    const int bitsChoices[] = {1, 2, 4, 8};
    for (int trial = 0; trial < 20000; ++trial) {
        const int bits = bitsChoices[trial % 4];
        const int perByte = 8 / bits;
        const RandomSpan span = PickSpan(random, trial);
        const int firstAllowed = span.start / perByte;
        // The last byte holding a pixel of the span. At 2 bits, start 5 and count 14 cover pixels
        // 5 to 18, so bytes 1 to 4 may be read. An empty span gives a last byte before the first:
        // nothing may be read.
        const int lastAllowed = span.count == 0 ? firstAllowed - 1 : (span.start + span.count - 1) / perByte;
        test::FencedLine fenced(firstAllowed, lastAllowed);
        std::uint8_t *line = fenced.Line();
        // Filled from byte 0, so bytes in front of the span can hold ink as well; this has to
        // happen before the fence closes them off.
        FillRandomLine(random, line, lastAllowed + 1);
        const reference::InkedPixels ink = reference::ScanInkPixels(line, bits, span.start, span.count);
        const reference::InkSpan expected = reference::ExpectedInkSpan(line, bits, span.start, span.count);
        // From here on only the bytes from firstAllowed to lastAllowed may be read, which is also
        // why the context text prints just those.
        fenced.Fence();

        const std::string context =
            "seed " + std::to_string(kSeed) + " trial " + std::to_string(trial) + " bits " +
            std::to_string(bits) + " span " + std::to_string(span.start) + "+" + std::to_string(span.count) +
            " bytes " +
            (lastAllowed >= firstAllowed
                 ? ToHex(line + firstAllowed, static_cast<std::size_t>(lastAllowed - firstAllowed + 1))
                 : std::string("(none)"));

        std::int16_t start = static_cast<std::int16_t>(span.start);
        std::int16_t count = static_cast<std::int16_t>(span.count);
        ASSERT_EQ(FindInkPixels(line, static_cast<std::int16_t>(bits), &start, &count), kDone) << context;
        ASSERT_EQ(start, ink.Any() ? ink.first : span.start) << context;
        // Both ends are inked pixels, hence the + 1: ink from pixel 5 to pixel 6 is 2 long.
        ASSERT_EQ(count, ink.Any() ? ink.last - ink.first + 1 : 0) << context;

        // The call above has overwritten start and count with its results, so the span is set
        // again before each further call.
        start = static_cast<std::int16_t>(span.start);
        count = static_cast<std::int16_t>(span.count);
        std::uint8_t edges[2] = {kUntouched, kUntouched};
        ASSERT_EQ(FindInkSpan(line, static_cast<std::int16_t>(bits), &start, &count, edges), kDone)
            << context;
        ASSERT_EQ(start, expected.start) << context;
        ASSERT_EQ(count, expected.count) << context;
        ASSERT_EQ(edges[0], expected.edges[0]) << context;
        ASSERT_EQ(edges[1], expected.edges[1]) << context;

        // The same with each level's bodies handed in, as band production
        // does once per line.
        for (const InstructionSet level : kInstructionSets) {
            start = static_cast<std::int16_t>(span.start);
            count = static_cast<std::int16_t>(span.count);
            // Reset so that edges left by the previous level cannot pass for this one's result.
            edges[0] = edges[1] = kUntouched;
            ASSERT_EQ(
                FindInkSpan(KernelsFor(level), line, static_cast<std::int16_t>(bits), &start, &count, edges),
                kDone)
                << context << " body " << InstructionSetName(level);
            ASSERT_EQ(start, expected.start) << context << " body " << InstructionSetName(level);
            ASSERT_EQ(count, expected.count) << context << " body " << InstructionSetName(level);
            ASSERT_EQ(edges[0], expected.edges[0]) << context << " body " << InstructionSetName(level);
            ASSERT_EQ(edges[1], expected.edges[1]) << context << " body " << InstructionSetName(level);
        }
    }
}

}  // namespace
}  // namespace qz
