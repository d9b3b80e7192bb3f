// SPDX-License-Identifier: Apache-2.0
// Five-level packing: the known results, the pair code table against its
// definition, and random stretches against a per-pixel formulation.
#include "encode/pack_five_level.h"
#include "encode/five_level_codes.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/encode/packer_test_support.h"
#include "tests/encode/reference_formulations.h"

namespace qz {
namespace {

// Checks the five-level packer, which turns three source bytes of two levels each into two output
// bytes, each holding a pair code above a third level. Fixed rows pin the edge bytes, alignment
// and tail rules, and a sweep checks the 256 table entries that supply the pair codes. Random
// stretches then go through both the packer and a slower per-pixel formulation, and the two
// results must agree byte for byte.
constexpr std::uint32_t kSeed = 5150;

TEST(PackFiveLevel, GivesTheKnownResults) {
    // The last row splits 12 BC 9A into levels 1 2 B and C 9 A. B keeps 3, giving 30 | 3 = 33; C 9
    // keeps 4 1, whose code is 88, and A keeps 2, giving 8A.
    const test::PackerRow rows[] = {
        {"one group: codes 30 | 3 and A0 | 0", "12 34 40", 3, 0x12, 0x00, 0, "33 A0"},
        {"alignment 1: one zero byte in front", "04 30", 2, 0x04, 0x30, 4, "00 98"},
        {"first group whole although its second byte is 0", "01", 1, 0x01, 0x00, 0, "08 00"},
        {"alignment 1", "10", 1, 0x10, 0x00, 1, "01 00"},
        {"alignment 2", "10", 1, 0x10, 0x00, 2, "00 08"},
        {"one byte left: a single output byte", "11 11 11 20", 4, 0x11, 0x00, 0, "29 29 40"},
        {"two left, second output byte 0 and left out", "11 11 11 20 40", 5, 0x11, 0x40, 0, "29 29 44"},
        {"two left, both output bytes written", "11 11 11 20 43", 5, 0x11, 0x00, 0, "29 29 44 60"},
        {"two left: first output byte written although 0", "11 11 11 00 03", 5, 0x11, 0x00, 0, "29 29 00 60"},
        {"both edge bytes replace the stretch's ends", "44 44 44 44 44 44", 6, 0x04, 0x40, 0, "C4 A4 A4 A0"},
        {"trailing edge 0: last byte used unchanged", "44 44 44 44 44 44", 6, 0x44, 0x00, 0, "A4 A4 A4 A4"},
        {"alignment 1 with a one-byte tail from edges[1]", "02 33 20", 3, 0x02, 0x20, 7, "00 5B 40"},
        {"source[0] is never used, edges[0] is", "FF 00 00", 3, 0x40, 0x00, 0, "80 00"},
        {"short blank first group writes nothing", "00", 1, 0x00, 0x00, 1, ""},
        {"level above 4 in the first pair codes as 0", "51 21 00", 3, 0x51, 0x00, 0, "02 20"},
        {"levels above 4 elsewhere keep their low 3 bits", "12 BC 9A", 3, 0x12, 0x00, 0, "33 8A"},
    };
    test::ExpectKnownResults(PackFiveLevel, rows, std::size(rows));
}

TEST(PackFiveLevel, PairCodeTableHoldsEveryPairCode) {
    for (int first = 0; first < 16; ++first) {
        for (int second = 0; second < 16; ++second) {
            // The index is a source byte with its two levels, so 12 looks up the pair 1,2. The
            // shift leaves the low three bits free for the third level.
            EXPECT_EQ(PairCodeTable[16 * first + second], reference::FiveLevelPairCode(first, second) << 3)
                << "pair " << first << "," << second;
        }
    }
}

TEST(PackFiveLevel, MatchesThePerPixelFormulation) {
    std::mt19937 random(kSeed);
    for (int trial = 0; trial < 20000; ++trial) {
        const test::RandomStretch stretch = test::MakeRandomStretch(random, 4);
        const int count = static_cast<int>(stretch.source.size());
        const test::PackedOutput output =
            test::RunPacker(PackFiveLevel, stretch.source, stretch.edges, stretch.start);
        const reference::Bytes expected =
            reference::PackFiveLevelPerPixel(stretch.source.data(), count, stretch.edges, stretch.start);
        // One generator feeds the whole loop, so replaying a failing trial means drawing the
        // earlier ones from the same seed first.
        ASSERT_EQ(test::ToHex(output.bytes), test::ToHex(expected)) << test::Describe(kSeed, trial, stretch);
        ASSERT_TRUE(output.guardKept) << test::Describe(kSeed, trial, stretch);
    }
}

}  // namespace
}  // namespace qz
