// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/pushed_page.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "tools/sources/placed_page.h"

namespace qzout {
namespace {

constexpr int kSampleMax8 = 255;

SourceFormat FormatOf(const CheckedRaster &raster, const PrintableArea &area) {
    SourceFormat format;
    format.width = area.width;
    format.height = area.height;
    format.dpiX = area.dpi;
    format.dpiY = area.dpi;
    format.space = raster.space;
    format.bitsPerSample = 8;
    return format;
}

}  // namespace

// The rasterizer gets *this as its source, so it is declared after format_ and samples_, which
// must exist before it can ask for them.
PushedPage::PushedPage(const CheckedRaster &raster, const PrintableArea &area, const JobFormat &format,
                       DitherMethod method)
    : raster_(raster),
      area_(area),
      format_(FormatOf(raster, area)),
      channels_(ChannelsOf(raster.space)),
      planeCount_(format.planeCount),
      samples_(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(channels_)),
      rasterizer_(*this, format, method) {}

// The row number is not needed: samples_ holds the row that Render is working on.
bool PushedPage::Row(int, std::uint16_t *samples, std::string &) {
    std::memcpy(samples, samples_.data(), samples_.size() * sizeof(std::uint16_t));
    return true;
}

void PushedPage::FillPaper() {
    std::fill(samples_.begin(), samples_.end(), PaperSample(format_.space, kSampleMax8));
}

// The row's pixels from the printable area's left edge on; paper beyond
// the raster's right edge.
void PushedPage::TakeRow(const std::uint8_t *line) {
    // With a left margin of 100 and an area 4700 wide, a raster of 4960 gives 4860, cut to 4700;
    // one of 3000 gives 2900, and the other 1800 pixels become paper.
    const int reach = std::clamp(raster_.width - area_.left, 0, area_.width);
    const std::size_t count = static_cast<std::size_t>(reach) * static_cast<std::size_t>(channels_);
    // A raster narrower than the left margin leaves the whole row paper.
    const std::size_t first = static_cast<std::size_t>(area_.left) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < count; ++i) samples_[i] = line[first + i];
    const std::uint16_t paper = PaperSample(format_.space, kSampleMax8);
    std::fill(samples_.begin() + static_cast<std::ptrdiff_t>(reach) * channels_, samples_.end(), paper);
}

bool PushedPage::Render(JobWriter &writer, std::string &error) {
    const std::span<PlaneLineView> planes(views_.data(), static_cast<std::size_t>(planeCount_));
    views_.fill(PlaneLineView{});
    if (!rasterizer_.Line(nextRow_, planes, error)) return false;
    if (!writer.Line(nextRow_, planes, error)) return false;
    // Moves on only once the line is both rendered and written.
    ++nextRow_;
    return true;
}

bool PushedPage::Row(int y, const std::uint8_t *line, JobWriter &writer, std::string &error) {
    const int row = y - area_.top;
    // Rows in the top and bottom margins are dropped, which counts as success.
    if (row < 0 || row >= area_.height) return true;
    while (nextRow_ < row) {
        FillPaper();
        if (!Render(writer, error)) return false;
    }
    TakeRow(line);
    return Render(writer, error);
}

bool PushedPage::Finish(JobWriter &writer, std::string &error) {
    // One fill serves the whole loop, since Render hands out copies of samples_ and leaves it
    // unchanged.
    FillPaper();
    while (nextRow_ < area_.height)
        if (!Render(writer, error)) return false;
    return true;
}

}  // namespace qzout
