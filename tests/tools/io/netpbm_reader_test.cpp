// SPDX-License-Identifier: Apache-2.0
// The netpbm reader on pictures held in memory: every format P1 to P6,
// comments, maxval and both sample widths, compared with the samples
// meant. (Files, pipes and hostile sizes go through LoadImage in
// image_io_test.cpp.)
#include "tools/io/netpbm_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/io/picture_checks.h"

namespace qzout {
namespace {

using testing::ExpectPixels;
using testing::Rgb;

TEST(NetpbmReader, DecodesNetpbm) {
    const auto bytes = [](const std::string &text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    struct Row {
        const char *shows;
        std::vector<std::uint8_t> file;
        int width, height;
        Rgb expected;
    };
    const Row rows[] = {
        {"P1 with a comment and packed digits",
         bytes("P1\n# two pixels\n2 1\n10"),
         2,
         1,
         {0, 0, 0, 65535, 65535, 65535}},
        {"P2 maxval 4", bytes("P2 2 1 4 0 4"), 2, 1, {0, 0, 0, 65535, 65535, 65535}},
        {"P3", bytes("P3\n1 1\n255\n255 0 128\n"), 1, 1, {65535, 0, 0x8080}},
        {"P4 row padding",
         {'P', '4', '\n', '9', ' ', '1', '\n', 0x80, 0x80},
         9,
         1,
         {0,     0,     0,     65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
          65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 0,     0,     0}},
        {"P5 8 bits",
         {'P', '5', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 0x00, 0xFF},
         2,
         1,
         {0, 0, 0, 65535, 65535, 65535}},
        {"P5 16 bits, high byte first",
         {'P', '5', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n', 0x12, 0x34},
         1,
         1,
         {0x1234, 0x1234, 0x1234}},
        {"P6",
         {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0x00, 0x80, 0xFF},
         1,
         1,
         {0, 0x8080, 65535}},
    };
    for (const Row &row : rows) {
        Image image;
        std::string error;
        ASSERT_TRUE(DecodePnm(row.file, image, error)) << row.shows << ": " << error;
        ExpectPixels(image, row.width, row.height, row.expected, row.shows);
    }
}

}  // namespace
}  // namespace qzout
