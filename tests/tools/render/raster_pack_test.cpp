// SPDX-License-Identifier: Apache-2.0
// Packing halftoned levels into raster bytes.
#include "tools/render/raster_pack.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

// Packs rows of levels at one, two or four bits a pixel into a buffer already filled, and checks
// the byte count, the bytes and whether ink was reported.
TEST(RasterPack, PacksLevelsLeftPixelHigh) {
    struct Row {
        const char *shows;
        std::vector<std::uint8_t> levels;
        int bits;
        std::vector<std::uint8_t> bytes;
    };
    // Two bits: 3, 0, 1, 2 pack as 11 00 01 10, 0xC6, and the last 1 opens a second byte, 0x40.
    const Row rows[] = {
        {"one bit, nine pixels: the last byte padded with 0", {1, 0, 0, 0, 0, 0, 0, 1, 1}, 1, {0x81, 0x80}},
        {"four bits, odd count", {5, 3, 15}, 4, {0x53, 0xF0}},
        {"two bits", {3, 0, 1, 2, 1}, 2, {0xC6, 0x40}},
        {"blank line", {0, 0, 0}, 4, {0x00, 0x00}},
    };
    for (const Row &row : rows) {
        const int width = static_cast<int>(row.levels.size());
        ASSERT_EQ(PackedLineBytes(width, row.bits), static_cast<int>(row.bytes.size())) << row.shows;
        // Padding or blank bytes left unwritten would keep 0xEE and fail.
        std::vector<std::uint8_t> out(row.bytes.size(), 0xEE);
        const bool inked = PackLevels(row.levels.data(), width, row.bits, out.data());
        EXPECT_EQ(out, row.bytes) << row.shows;
        EXPECT_EQ(inked,
                  std::any_of(row.levels.begin(), row.levels.end(), [](std::uint8_t v) { return v != 0; }))
            << row.shows;
    }
}

}  // namespace
}  // namespace qzout
