// SPDX-License-Identifier: Apache-2.0
// A page placed on the printable area: every placed pixel is the source
// pixel the placement puts there or paper, the source's rows are read in
// order, once each, and no further than the placed page needs.
#include "tools/sources/placed_page.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

// Sample c of source pixel (x, y): distinct for every pixel and channel;
// of an 8-bit source, never 0 (paper).
std::uint16_t SourceSample(int x, int y, int c, int bits = 16) {
    if (bits == 8) return static_cast<std::uint16_t>(1 + (x * 7 + y * 31 + c * 61) % 255);
    return static_cast<std::uint16_t>(1 + x + 100 * y + 10000 * c);
}

// Counts what it is asked for and fails when asked out of order or twice.
// With `bytes`, an 8-bit CMYK page that gives its rows as bytes too.
class CountingSource final : public PageSource {
public:
    CountingSource(int width, int height, ColourSpace space, std::vector<int> &rowsRead, bool bytes = false)
        : rowsRead_(rowsRead), bytes_(bytes) {
        format_.width = width;
        format_.height = height;
        format_.space = space;
        if (bytes_) {
            format_.bitsPerSample = 8;
            byteRow_.resize(static_cast<std::size_t>(width) * 4);
        }
    }
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        const int expected = rowsRead_.empty() ? 0 : rowsRead_.back() + 1;
        rowsRead_.push_back(y);
        if (y != expected || y >= format_.height) {
            error = "row " + std::to_string(y) + " asked out of order";
            return false;
        }
        const int channels = ChannelsOf(format_.space);
        for (int x = 0; x < format_.width; ++x) {
            for (int c = 0; c < channels; ++c)
                samples[x * channels + c] = SourceSample(x, y, c, format_.bitsPerSample);
        }
        return true;
    }
    bool HasCmykByteRows() const override { return bytes_; }
    const std::uint8_t *CmykByteRow(int y, std::string &error) override {
        std::vector<std::uint16_t> samples(byteRow_.size());
        if (!bytes_ || !Row(y, samples.data(), error)) return nullptr;
        std::copy(samples.begin(), samples.end(), byteRow_.begin());
        return byteRow_.data();
    }

private:
    SourceFormat format_;
    std::vector<int> &rowsRead_;
    bool bytes_;
    std::vector<std::uint8_t> byteRow_;
};

TEST(PlacedPage, EveryPixelIsTheSourcePixelPlacedThereOrPaper) {
    struct Row {
        const char *shows;
        int sourceWidth, sourceHeight;
        ColourSpace space;
        Placement placement;
        int rowsRead;  // source rows the placed page needs
    };
    // clang-format off
    const Row rows[] = {
        {"the source is the printable area",   20, 10, ColourSpace::kCmyk, {0, 0, 20, 10}, 10},
        {"a full-page source: margins cut",    20, 10, ColourSpace::kRgb,  {-3, -2, 14, 6}, 8},
        {"wider margins: paper around it",     20, 10, ColourSpace::kGrey, {4, 3, 30, 16}, 10},
        {"cut on the left, paper on the right", 20, 10, ColourSpace::kCmyk, {-5, 0, 25, 10}, 10},
        {"paper on the left, cut on the right", 20, 10, ColourSpace::kRgb,  {6, 0, 12, 10}, 10},
        {"only the top rows are needed",       20, 10, ColourSpace::kCmyk, {0, 0, 20, 4}, 4},
        {"the source misses the page",         20, 10, ColourSpace::kGrey, {25, 0, 5, 10}, 10},
        {"the source lies below the page",     20, 10, ColourSpace::kRgb,  {0, 12, 20, 10}, 0},
    };
    // clang-format on
    for (const Row &row : rows) {
        std::vector<int> rowsRead;
        PlacedPage page(
            std::make_unique<CountingSource>(row.sourceWidth, row.sourceHeight, row.space, rowsRead),
            row.placement);
        const SourceFormat &format = page.Format();
        ASSERT_EQ(format.width, row.placement.width) << row.shows;
        ASSERT_EQ(format.height, row.placement.height) << row.shows;
        ASSERT_EQ(format.space, row.space) << row.shows;
        const int channels = ChannelsOf(row.space);
        const std::uint16_t paper = row.space == ColourSpace::kCmyk ? 0 : 65535;
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(format.width * channels));
        for (int y = 0; y < format.height; ++y) {
            std::string error;
            ASSERT_TRUE(page.Row(y, samples.data(), error)) << row.shows << ": " << error;
            for (int x = 0; x < format.width; ++x) {
                const int sx = x - row.placement.left;
                const int sy = y - row.placement.top;
                const bool covered = sx >= 0 && sx < row.sourceWidth && sy >= 0 && sy < row.sourceHeight;
                for (int c = 0; c < channels; ++c) {
                    const std::uint16_t expected = covered ? SourceSample(sx, sy, c) : paper;
                    ASSERT_EQ(samples[static_cast<std::size_t>(x * channels + c)], expected)
                        << row.shows << ": pixel " << x << ", " << y << " channel " << c;
                }
            }
        }
        EXPECT_EQ(static_cast<int>(rowsRead.size()), row.rowsRead) << row.shows;
    }
}

TEST(PlacedPage, CmykBytesArePlacedAsTheSamplesAre) {
    // An 8-bit CMYK source that gives bytes: the placed page gives them too,
    // every byte the source byte placed there or paper (0), with the source's
    // rows read as far and as often as for samples. Rows alternate between
    // bytes and samples, which a page may mix.
    const Placement placements[] = {
        {0, 0, 20, 10},   // lined up: the source's own bytes
        {-3, -2, 14, 6},  // margins cut
        {4, 3, 30, 16},   // paper around it
        {-5, 0, 25, 10},  // cut on the left, paper on the right
        {25, 0, 5, 10},   // the source misses the page
        {0, 12, 20, 10},  // the source lies below the page
    };
    for (const Placement &placement : placements) {
        const std::string where = "placed at " + std::to_string(placement.left) + ", " +
                                  std::to_string(placement.top) + ", " + std::to_string(placement.width) +
                                  " x " + std::to_string(placement.height);
        std::vector<int> rowsRead, rowsReadForSamples;
        PlacedPage page(std::make_unique<CountingSource>(20, 10, ColourSpace::kCmyk, rowsRead, true),
                        placement);
        PlacedPage samplesPage(
            std::make_unique<CountingSource>(20, 10, ColourSpace::kCmyk, rowsReadForSamples), placement);
        ASSERT_TRUE(page.HasCmykByteRows()) << where;
        EXPECT_FALSE(samplesPage.HasCmykByteRows()) << where;
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(placement.width) * 4);
        for (int y = 0; y < placement.height; ++y) {
            std::string error;
            const std::uint8_t *bytes = nullptr;
            if (y % 3 != 2) {
                bytes = page.CmykByteRow(y, error);
                ASSERT_NE(bytes, nullptr) << where << ": " << error;
            } else {
                ASSERT_TRUE(page.Row(y, samples.data(), error)) << where << ": " << error;
            }
            for (int x = 0; x < placement.width; ++x) {
                const int sx = x - placement.left;
                const int sy = y - placement.top;
                const bool covered = sx >= 0 && sx < 20 && sy >= 0 && sy < 10;
                for (int c = 0; c < 4; ++c) {
                    const std::size_t at = static_cast<std::size_t>(x * 4 + c);
                    const unsigned expected = covered ? SourceSample(sx, sy, c, 8) : 0;
                    ASSERT_EQ(bytes != nullptr ? bytes[at] : samples[at], expected)
                        << where << ": pixel " << x << ", " << y << " channel " << c;
                }
            }
            ASSERT_TRUE(samplesPage.Row(y, samples.data(), error)) << where << ": " << error;
        }
        EXPECT_EQ(rowsRead, rowsReadForSamples) << where;
    }
}

TEST(PlacedPage, ASourceFailureStopsTheRowWithItsMessage) {
    std::vector<int> rowsRead{5};  // the source expects row 6 next: row 0 fails
    PlacedPage page(std::make_unique<CountingSource>(8, 8, ColourSpace::kRgb, rowsRead), {0, 0, 8, 8});
    std::vector<std::uint16_t> samples(8 * 3);
    std::string error;
    EXPECT_FALSE(page.Row(0, samples.data(), error));
    EXPECT_EQ(error, "row 0 asked out of order");
}

}  // namespace
}  // namespace qzout
