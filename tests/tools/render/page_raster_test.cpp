// SPDX-License-Identifier: Apache-2.0
// Rendering a page: each plane's part stands alone (planes rendered in any
// order give the same lines), input already in inks is halftoned as it is,
// and a source that fails stops the page with its message.
#include "tools/render/page_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/render/raster_pack.h"
#include "tools/sources/test_page.h"

namespace qzout {
namespace {

// Rows of constant samples in any colour space; fails at row `failAt`.
class FlatSource final : public PageSource {
public:
    // failAt defaults to -1, which no row of the page equals, so such a source never fails. pixel
    // must hold one sample for each channel of the format's colour space, since its size is the
    // step from pixel to pixel in Row.
    FlatSource(SourceFormat format, std::vector<std::uint16_t> pixel, int failAt = -1)
        : format_(format), pixel_(std::move(pixel)), failAt_(failAt) {}
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        if (y == failAt_) {
            error = "pipe closed";
            return false;
        }
        for (int x = 0; x < format_.width; ++x) {
            for (std::size_t c = 0; c < pixel_.size(); ++c)
                samples[static_cast<std::size_t>(x) * pixel_.size() + c] = pixel_[c];
        }
        return true;
    }

private:
    SourceFormat format_;
    std::vector<std::uint16_t> pixel_;
    int failAt_;
};

// A plane with no ink on the line has a null data pointer; it becomes an empty vector, so it does
// not compare equal to a line of packed zero bytes.
std::vector<std::uint8_t> Bytes(const PlaneLineView &view, int bitsPerPixel) {
    if (view.data == nullptr) return {};
    return {view.data, view.data + PackedLineBytes(view.width, bitsPerPixel)};
}

TEST(PageRaster, PlanesRenderedInAnyOrderGiveTheSameLines) {
    for (const char *name : {"standard", "ink8", "cmyk1"}) {
        const JobFormat format = *LookUpJobFormat(FindNamedMode(name)->mode);
        // Each rasterizer gets a source of its own with the same content, so both read every row
        // once and the plane order is what differs between them.
        TestPage wholeSource(150, 180, "ORDER"), planeSource(150, 180, "ORDER");
        PageRasterizer whole(wholeSource, format, DitherMethod::kErrorDiffusion);
        PageRasterizer byPlane(planeSource, format, DitherMethod::kErrorDiffusion);
        std::vector<PlaneLineView> lines(static_cast<std::size_t>(format.planeCount));
        std::string error;
        int inkedLines = 0;
        for (int y = 0; y < whole.Size().height; ++y) {
            ASSERT_TRUE(whole.Line(y, lines, error)) << error;
            // SeparateRow has to come before the planes of the row: it fetches the row and splits
            // it into inks, and RenderPlane then works on that result.
            ASSERT_TRUE(byPlane.SeparateRow(y, error)) << error;
            // Planes in reverse order, and on odd rows the even planes first.
            std::vector<int> order;
            for (int plane = format.planeCount - 1; plane >= 0; --plane) order.push_back(plane);
            // The partition keeps the descending order within each half: four planes go 3, 2, 1, 0
            // on even rows and 2, 0, 3, 1 on odd ones.
            if (y % 2 == 1)
                std::stable_partition(order.begin(), order.end(), [](int plane) { return plane % 2 == 0; });
            for (const int plane : order) {
                const PlaneLineView line = byPlane.RenderPlane(plane, y);
                const std::size_t index = static_cast<std::size_t>(plane);
                ASSERT_EQ(Bytes(line, format.bitsPerPixel), Bytes(lines[index], format.bitsPerPixel))
                    << name << ": line " << y << " plane " << plane;
                // Counts inked lines per plane, so one row can add several; the check on the total
                // keeps the test from passing on blank lines alone.
                inkedLines += line.data != nullptr;
            }
        }
        EXPECT_GT(inkedLines, 100) << name;
    }
}

TEST(PageRaster, CmykInputIsHalftonedAsItIs) {
    // A four-plane job halftones a CMYK page's amounts unchanged: the same
    // levels as a halftoner fed those amounts directly.
    const JobFormat format = *LookUpJobFormat(FindNamedMode("cmyk6")->mode);
    // The amounts, the direct halftoners and the line views below are all set up for four planes,
    // so any other count must stop the test here.
    ASSERT_EQ(format.planeCount, 4);
    const std::vector<std::uint16_t> pixel{51, 204, 0, 128};  // 8-bit amounts
    FlatSource source(SourceFormat{29, 12, 0, 0, ColourSpace::kCmyk, 8}, pixel);
    PageRasterizer raster(source, format, DitherMethod::kOrdered);
    std::vector<PlaneHalftoner> direct;
    for (int plane = 0; plane < 4; ++plane) {
        direct.emplace_back(29, format.planes[static_cast<std::size_t>(plane)].levels, DitherMethod::kOrdered,
                            plane);
    }
    std::vector<PlaneLineView> lines(4);
    std::string error;
    for (int y = 0; y < 12; ++y) {
        ASSERT_TRUE(raster.Line(y, lines, error)) << error;
        for (int plane = 0; plane < 4; ++plane) {
            const std::size_t index = static_cast<std::size_t>(plane);
            // Eight-bit samples are divided by 255, so 51 becomes 0.2 and 204 becomes 0.8. In CMYK
            // a larger sample means more ink, and 0 leaves the plane blank.
            const std::vector<float> amounts(29, static_cast<float>(pixel[index]) / 255.0f);
            std::vector<std::uint8_t> levels(29);
            direct[index].Row(y, amounts.data(), levels.data());
            const std::span<const std::uint8_t> made = raster.Levels(plane);
            EXPECT_EQ(std::vector<std::uint8_t>(made.begin(), made.end()), levels)
                << "line " << y << " plane " << plane;
        }
        EXPECT_EQ(lines[2].data, nullptr) << "no yellow: the plane is blank";
        EXPECT_NE(lines[3].data, nullptr) << "half black";
    }
}

TEST(PageRaster, ASourceThatFailsStopsThePage) {
    const JobFormat format = *LookUpJobFormat(FindNamedMode("mono")->mode);
    // Rows 0 to 2 are good and row 3 fails, so the test sees both that earlier lines still come
    // out and that the source's own message reaches the caller of Line unchanged.
    FlatSource source(SourceFormat{16, 8, 300, 300, ColourSpace::kGrey, 8}, {0}, 3);
    PageRasterizer raster(source, format, DitherMethod::kErrorDiffusion);
    EXPECT_EQ(raster.Size().dpiX, 300);
    std::vector<PlaneLineView> lines(1);
    std::string error;
    for (int y = 0; y < 3; ++y) ASSERT_TRUE(raster.Line(y, lines, error)) << error;
    EXPECT_FALSE(raster.Line(3, lines, error));
    EXPECT_EQ(error, "pipe closed");
}

}  // namespace
}  // namespace qzout
