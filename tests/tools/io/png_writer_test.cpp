// SPDX-License-Identifier: Apache-2.0
// The PNG writer: what it writes reads back through libpng (LoadImage) as
// the rows given, kept rows among written ones included; a picture gets
// exactly its rows; a write that fails is reported with the system's
// reason.
#include "tools/io/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/io/picture_checks.h"
#include "tools/io/image_io.h"

namespace qzout {
namespace {

using testing::ExpectPixels;
using testing::Rgb;

std::string TempPath(const std::string &name) {
    return testing::TempPicturePath("png_writer", name);
}

TEST(PngWriter, WritesPngThatReadsBack) {
    const std::vector<std::uint8_t> samples{0, 10, 20, 30, 40, 50, 255, 128, 1, 2, 3, 4};
    const std::string path = TempPath("written.png");
    std::string error;
    ASSERT_TRUE(WritePng(path, 2, 2, 3, samples, error)) << error;
    Image image;
    ASSERT_TRUE(LoadImage(path, image, error)) << error;
    Rgb expected;
    for (const std::uint8_t sample : samples) expected.push_back(static_cast<std::uint16_t>(sample * 257));
    ExpectPixels(image, 2, 2, expected, "written RGB");
    std::filesystem::remove(path);
}

// Kept rows are copied into the picture as compressed bytes of their own:
// a random mix of written rows, single kept rows and runs of them (shorter
// and longer than the writer's runs of 64), each written row filtered
// against a kept row above it, reads back through libpng as the rows given.
TEST(PngWriter, KeptRowsReadBackAmongWrittenRows) {
    std::mt19937 random(20261219);
    for (const auto &[width, channels] : {std::pair{14033, 1}, std::pair{701, 3}}) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
        const std::vector<std::uint8_t> paper(rowBytes, 255);
        std::vector<std::uint8_t> grey(rowBytes, 0xE0);
        grey[rowBytes / 2] = 0;
        std::vector<std::vector<std::uint8_t>> rows;  // what each picture row should hold
        std::vector<int> kinds;                       // -1: written; else the kept row
        while (rows.size() < 600) {
            const int kind = static_cast<int>(random() % 3) - 1;
            const std::size_t count = kind < 0 ? 1 + random() % 3 : 1 + random() % 150;
            for (std::size_t n = 0; n < count; ++n) {
                std::vector<std::uint8_t> row = kind == 0 ? paper : grey;
                if (kind < 0) {
                    for (std::uint8_t &sample : row)
                        sample = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 255);
                }
                rows.push_back(row);
                kinds.push_back(kind);
            }
        }
        const std::string path = TempPath("kept.png");
        PngWriter writer;
        ASSERT_TRUE(writer.Open(path, width, static_cast<int>(rows.size()), channels)) << writer.Error();
        const int kept[2] = {writer.KeepRow(paper.data()), writer.KeepRow(grey.data())};
        for (std::size_t y = 0; y < rows.size(); ++y) {
            const bool written =
                kinds[y] < 0 ? writer.WriteRow(rows[y].data()) : writer.WriteKeptRow(kept[kinds[y]]);
            ASSERT_TRUE(written) << "row " << y << ": " << writer.Error();
        }
        ASSERT_TRUE(writer.Close()) << writer.Error();
        Image image;
        std::string error;
        ASSERT_TRUE(LoadImage(path, image, error)) << error;
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, static_cast<int>(rows.size()));
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                for (std::size_t c = 0; c < 3; ++c) {
                    const std::uint8_t sample =
                        rows[y][x * static_cast<std::size_t>(channels) + (channels == 1 ? 0 : c)];
                    ASSERT_EQ(image.rgb[(y * static_cast<std::size_t>(width) + x) * 3 + c], sample * 257)
                        << "width " << width << " row " << y << " pixel " << x << " (kind " << kinds[y]
                        << ")";
                }
            }
        }
        std::filesystem::remove(path);
    }
}

// A picture must get exactly its rows: one short or one more is refused,
// and a short one is not left looking whole.
TEST(PngWriter, APngWriterTakesExactlyItsRows) {
    const std::string path = TempPath("rows.png");
    const std::vector<std::uint8_t> row(4, 9);
    PngWriter writer;
    ASSERT_TRUE(writer.Open(path, 4, 2, 1));
    const int paper = writer.KeepRow(row.data());
    ASSERT_TRUE(writer.WriteKeptRow(paper));
    EXPECT_FALSE(writer.Close());
    EXPECT_NE(writer.Error().find("closed before its last row"), std::string::npos) << writer.Error();
    ASSERT_TRUE(writer.Open(path, 4, 1, 1));
    ASSERT_TRUE(writer.WriteRow(row.data()));
    EXPECT_FALSE(writer.WriteRow(row.data()));
    EXPECT_NE(writer.Error().find("a row beyond the picture's height"), std::string::npos) << writer.Error();
    std::filesystem::remove(path);
}

// A device that takes no byte: the write fails inside libpng's chunk
// writing, and the writer reports the system's reason and stays failed.
TEST(PngWriter, APngWriterReportsAFullDevice) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::vector<std::uint8_t> row(3 * 512);
    for (std::size_t at = 0; at < row.size(); ++at) row[at] = static_cast<std::uint8_t>(at * 7919 >> 3);
    PngWriter writer;
    bool written = writer.Open("/dev/full", 512, 512, 3);
    for (int y = 0; written && y < 512; ++y) written = writer.WriteRow(row.data());
    if (written) written = writer.Close();
    EXPECT_FALSE(written);
    EXPECT_NE(writer.Error().find("No space left on device"), std::string::npos) << writer.Error();
    EXPECT_FALSE(writer.WriteRow(row.data()));
}

}  // namespace
}  // namespace qzout
