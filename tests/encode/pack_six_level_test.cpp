// SPDX-License-Identifier: Apache-2.0
// Six-level packing: the known results, the code tables against their
// definitions, the placement of one source byte, the handling of a byte
// with a level above 5, and random stretches against a per-pixel
// formulation.
#include "encode/pack_six_level.h"
#include "encode/six_level_codes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "encode/dispatch.h"
#include "tests/encode/packer_test_support.h"
#include "tests/encode/reference_formulations.h"

namespace qz {
namespace {

// Pins the six-level packer down from several independent sides. The literal rows and the random
// stretches both go through test::RunPacker, which packs an exact-size copy of the source into a
// guarded buffer, so they check the reported length and stray writes as well as the bytes. The
// code tables and the placement of one byte are checked directly, which narrows down a failure in
// the whole packer. The random trials share one generator seeded here, so a trial's stretch
// depends on all draws before it: replaying it means running the loop from trial 0.
constexpr std::uint32_t kSeed = 6061;

TEST(PackSixLevel, GivesTheKnownResults) {
    // Columns: label, source in hex, its byte count, edges[0], edges[1], start, packed result in
    // hex. edges[0] always replaces the first source byte, while an edges[1] of 0 leaves the last
    // one alone. Only start mod 3 matters: start 4 puts one zero byte before 05 30, giving levels
    // 0 0 0 and 5 3 0, the latter coded as flags C0 plus digits 9 * 2 = 0x12, so D2.
    const test::PackerRow rows[] = {
        {"levels 5 4 3 / 2 1 0", "54 32 10", 3, 0x54, 0x00, 0, "F5 15"},
        {"all level 5: flags E0 or digits 1A", "55 55 55", 3, 0x55, 0x00, 0, "FA FA"},
        {"levels 1 2 3 / 4 5 0", "12 34 50", 3, 0x12, 0x00, 0, "2F CF"},
        {"first group whole although its second byte is 0", "01", 1, 0x01, 0x00, 0, "03 00"},
        {"alignment 2: pixel lands in the second byte", "10", 1, 0x10, 0x00, 2, "00 03"},
        {"alignment 1: one zero byte in front", "05 30", 2, 0x05, 0x30, 4, "00 D2"},
        {"one byte left: a single output byte", "11 11 11 20", 4, 0x11, 0x00, 0, "0D 0D 12"},
        {"two left, second output byte 0 and left out", "11 11 11 20 40", 5, 0x11, 0x40, 0, "0D 0D 33"},
        {"two left, both output bytes written", "11 11 11 20 43", 5, 0x11, 0x00, 0, "0D 0D 33 80"},
        {"two left: first output byte written although 0", "11 11 11 00 03", 5, 0x11, 0x00, 0, "0D 0D 00 80"},
        {"both edge bytes replace the stretch's ends", "55 55 55 55 55 55", 6, 0x05, 0x50, 0, "68 FA FA D8"},
        {"level above 5 at position 1: its pixels 0", "56 55 55", 3, 0x56, 0x00, 0, "22 FA"},
        {"level above 5 at position 2: its pixels 0", "55 F5 55", 3, 0x55, 0x00, 0, "D8 68"},
        {"level above 5 at position 3: its pixels 0", "55 55 65", 3, 0x55, 0x00, 0, "FA 92"},
        {"level above 5 in a tail: still written, as 0", "11 11 11 77", 4, 0x11, 0x00, 0, "0D 0D 00"},
    };
    // The helper's Packer parameter selects the overload that takes no bodies.
    test::ExpectKnownResults(PackSixLevel, rows, std::size(rows));
}

TEST(PackSixLevel, CodeTablesHoldFlagAndDigits) {
    for (int level = 0; level <= 5; ++level) {
        // % binds tighter than |, so this is the flag in bit 2 over the digit: level 4 gives 4 | 1
        // = 5.
        EXPECT_EQ(LevelCodeTable[level], (level >= 3 ? 4 : 0) | level % 3) << "level " << level;
    }
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            for (int c = 0; c < 3; ++c) {
                // The index holds two bits per digit, so indices with a digit of 3 are skipped
                // here. Digits 2 1 0 give index 0x24 and value 21.
                EXPECT_EQ(TernaryTable[a << 4 | b << 2 | c], 9 * a + 3 * b + c) << "digits " << a << b << c;
            }
        }
    }
}

TEST(PlaceSixLevelPair, ReplacesOnlyItsOwnFields) {
    // Byte 0x53: levels 5 (flag 1, digit 2) and 3 (flag 1, digit 0), placed
    // over an accumulator of ones and over one of zeros.
    const struct {
        const char *shows;
        int position;
        std::uint8_t sourceByte;
        // Both backgrounds are needed: ones show that old field bits are cleared, zeros show which
        // flag bits are set.
        SixLevelAccumulator before;
        // Position 2 straddles the output bytes: its left pixel is the third of the first (flag
        // 0x20, digit in bits 1..0), its right pixel the first of the second (flag 0x80, digit in
        // bits 5..4).
        SixLevelAccumulator after;  // flags1, flags0, digits1, digits0
    } rows[] = {
        {"position 1 over ones", 1, 0x53, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xE3}},
        {"position 2 over ones", 2, 0x53, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xCF, 0xFE}},
        {"position 3 over ones", 3, 0x53, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xF8, 0xFF}},
        {"position 1 over zeros", 1, 0x53, {0, 0, 0, 0}, {0x00, 0xC0, 0x00, 0x20}},
        {"position 2 over zeros", 2, 0x53, {0, 0, 0, 0}, {0x80, 0x20, 0x00, 0x02}},
        {"position 3 over zeros", 3, 0x53, {0, 0, 0, 0}, {0x60, 0x00, 0x08, 0x00}},
        {"high nibble above 5: nothing placed", 1, 0x63, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}},
        {"low nibble above 5: nothing placed", 3, 0x2F, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}},
        {"position outside 1..3: nothing placed",
         4,
         0x53,
         {0x12, 0x34, 0x56, 0x78},
         {0x12, 0x34, 0x56, 0x78}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shows);
        SixLevelAccumulator accumulator = row.before;
        PlaceSixLevelPair(row.position, row.sourceByte, accumulator);
        EXPECT_EQ(accumulator.flags1, row.after.flags1);
        EXPECT_EQ(accumulator.flags0, row.after.flags0);
        EXPECT_EQ(accumulator.digits1, row.after.digits1);
        EXPECT_EQ(accumulator.digits0, row.after.digits0);
    }
}

// Through the dispatching call and through each level's bodies handed in,
// as band production hands them once per line.
TEST(PackSixLevel, MatchesThePerPixelFormulation) {
    std::mt19937 random(kSeed);
    for (int trial = 0; trial < 20000; ++trial) {
        // Levels go up to 5, but a few bytes take any value, so invalid nibbles turn up as well.
        const test::RandomStretch stretch = test::MakeRandomStretch(random, 5);
        const int count = static_cast<int>(stretch.source.size());
        const reference::Bytes expected =
            reference::PackSixLevelPerPixel(stretch.source.data(), count, stretch.edges, stretch.start);
        const std::string expectedHex = test::ToHex(expected);
        // The explicit Packer type is needed because RunPacker is a template and cannot deduce its
        // parameter from an overloaded name.
        const test::PackedOutput output =
            test::RunPacker(test::Packer{PackSixLevel}, stretch.source, stretch.edges, stretch.start);
        ASSERT_EQ(test::ToHex(output.bytes), expectedHex) << test::Describe(kSeed, trial, stretch);
        ASSERT_TRUE(output.guardKept) << test::Describe(kSeed, trial, stretch);
        for (const InstructionSet level : kInstructionSets) {
            const EncodeKernels &kernels = KernelsFor(level);
            // Binds the kernels so that the other overload can be called with a Packer's five
            // arguments.
            auto withBodies = [&kernels](std::uint8_t *destination, const std::uint8_t *source,
                                         std::int16_t bytes, const std::uint8_t *edges, std::int16_t start) {
                return PackSixLevel(kernels, destination, source, bytes, edges, start);
            };
            const test::PackedOutput handed =
                test::RunPacker(withBodies, stretch.source, stretch.edges, stretch.start);
            // Each level is compared with the per-pixel result, not with another body, so an error
            // common to all bodies still shows.
            ASSERT_EQ(test::ToHex(handed.bytes), expectedHex)
                << test::Describe(kSeed, trial, stretch) << " body " << InstructionSetName(level);
            ASSERT_TRUE(handed.guardKept) << test::Describe(kSeed, trial, stretch);
        }
    }
}

}  // namespace
}  // namespace qz
