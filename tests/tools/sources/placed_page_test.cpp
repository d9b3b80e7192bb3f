// A page placed on the printable area: every placed pixel is the source
// pixel the placement puts there or paper, the source's rows are read in
// order, once each, and no further than the placed page needs.
#include "tools/sources/placed_page.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

// Sample c of source pixel (x, y): distinct for every pixel and channel.
std::uint16_t SourceSample(int x, int y, int c) {
    return static_cast<std::uint16_t>(1 + x + 100 * y + 10000 * c);
}

// Counts what it is asked for and fails when asked out of order or twice.
class CountingSource final : public PageSource {
public:
    CountingSource(int width, int height, ColourSpace space, std::vector<int> &rowsRead)
        : rowsRead_(rowsRead) {
        format_.width = width;
        format_.height = height;
        format_.space = space;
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
            for (int c = 0; c < channels; ++c) samples[x * channels + c] = SourceSample(x, y, c);
        }
        return true;
    }

private:
    SourceFormat format_;
    std::vector<int> &rowsRead_;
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
