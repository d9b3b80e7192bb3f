// SPDX-License-Identifier: Apache-2.0
#include "tools/render/page_raster.h"

#include <algorithm>
#include <array>

#include "tools/render/raster_pack.h"

namespace qzout {
namespace {

// Levels are read a whole packed byte at a time: up to 8 pixels past the width.
constexpr int kLevelsPadding = 8;

}  // namespace

PlaneRaster::PlaneRaster(int width, int levels, int bitsPerPixel, DitherMethod method, int planeIndex)
    : width_(width),
      bitsPerPixel_(bitsPerPixel),
      halftoner_(width, levels, method, planeIndex),
      levels_(static_cast<std::size_t>(width + kLevelsPadding), 0) {}

bool PlaneRaster::Render(int y, const float *amounts, PixelSpan span, std::uint8_t *packed) {
    ClearLevels();
    return Pack(halftoner_.Row(y, amounts, span, levels_.data()), packed);
}

void PlaneRaster::RenderTogether(int y, std::span<PlaneRaster *const> planes, const float *const *amounts,
                                 const PixelSpan *spans, std::uint8_t *const *packed, bool *inked) {
    RenderTogetherOf(y, planes, amounts, spans, packed, inked);
}

void PlaneRaster::RenderTogether(int y, std::span<PlaneRaster *const> planes, const TabledBytes *amounts,
                                 const PixelSpan *spans, std::uint8_t *const *packed, bool *inked) {
    RenderTogetherOf(y, planes, amounts, spans, packed, inked);
}

template <typename Amounts>
void PlaneRaster::RenderTogetherOf(int y, std::span<PlaneRaster *const> planes, const Amounts *amounts,
                                   const PixelSpan *spans, std::uint8_t *const *packed, bool *inked) {
    if (planes.size() == 1) {
        // One plane (a grey job): nothing to set up for a pass of several.
        PlaneRaster &plane = *planes[0];
        plane.ClearLevels();
        inked[0] = plane.Pack(plane.halftoner_.Row(y, amounts[0], spans[0], plane.levels_.data()), packed[0]);
        return;
    }
    for (std::size_t first = 0; first < planes.size(); first += kMaxPlanes) {
        const std::size_t count = std::min<std::size_t>(kMaxPlanes, planes.size() - first);
        std::array<PlaneHalftoner *, kMaxPlanes> halftoners{};
        std::array<std::uint8_t *, kMaxPlanes> levels{};
        std::array<PixelSpan, kMaxPlanes> inkedSpans{};
        for (std::size_t i = 0; i < count; ++i) {
            PlaneRaster &plane = *planes[first + i];
            plane.ClearLevels();
            halftoners[i] = &plane.halftoner_;
            levels[i] = plane.levels_.data();
        }
        PlaneHalftoner::Rows(y, std::span(halftoners.data(), count), amounts + first, spans + first,
                             levels.data(), inkedSpans.data());
        for (std::size_t i = 0; i < count; ++i) {
            inked[first + i] = planes[first + i]->Pack(inkedSpans[i], packed[first + i]);
        }
    }
}

void PlaneRaster::ClearLevels() {
    if (!levelsSpan_.Empty()) {
        std::fill(levels_.begin() + levelsSpan_.begin, levels_.begin() + levelsSpan_.end, std::uint8_t{0});
    }
}

bool PlaneRaster::Pack(PixelSpan inked, std::uint8_t *packed) {
    levelsSpan_ = inked;
    if (levelsSpan_.Empty()) return false;
    return PackLevelsInSpan(levels_.data(), levelsSpan_, width_, bitsPerPixel_, packed);
}

bool SeparatesFromBytes(const PageSource &source, const RowSeparator &separator) {
    return separator.SeparatesCmykBytes() && source.HasCmykByteRows();
}

// separator_ is built from sourceFormat_ and fromBytes_ asks separator_, so the class must declare
// them in that order.
PageRasterizer::PageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method)
    : source_(source),
      sourceFormat_(source.Format()),
      planeCount_(format.planeCount),
      separator_(sourceFormat_.space, sourceFormat_.MaxSample(), format.planeCount),
      fromBytes_(SeparatesFromBytes(source, separator_)) {
    const auto width = static_cast<std::size_t>(sourceFormat_.width);
    if (!fromBytes_) samples_.resize(width * static_cast<std::size_t>(ChannelsOf(sourceFormat_.space)));
    planes_.reserve(static_cast<std::size_t>(planeCount_));
    for (int plane = 0; plane < planeCount_; ++plane) {
        planes_.emplace_back(sourceFormat_.width, format.planes[static_cast<std::size_t>(plane)].levels,
                             format.bitsPerPixel, method, plane);
    }
    amounts_.assign(static_cast<std::size_t>(planeCount_), std::vector<float>(width));
    // These pointers lead into the vectors of amounts_, which must not be resized afterwards.
    for (std::vector<float> &amounts : amounts_) amountRows_.push_back(amounts.data());
    packed_.assign(static_cast<std::size_t>(planeCount_),
                   std::vector<std::uint8_t>(
                       static_cast<std::size_t>(PackedLineBytes(sourceFormat_.width, format.bitsPerPixel))));
}

PageSize PageRasterizer::Size() const {
    return PageSize{sourceFormat_.width, sourceFormat_.height, sourceFormat_.dpiX, sourceFormat_.dpiY};
}

bool PageRasterizer::SeparateRow(int y, std::string &error) {
    if (fromBytes_) {
        const std::uint8_t *pixels = source_.CmykByteRow(y, error);
        if (pixels == nullptr) return false;
        spans_ = separator_.SeparateCmykBytes(pixels, sourceFormat_.width, amountRows_.data());
        return true;
    }
    if (!source_.Row(y, samples_.data(), error)) return false;
    spans_ = separator_.Separate(samples_.data(), sourceFormat_.width, amountRows_.data());
    return true;
}

PlaneLineView PageRasterizer::RenderPlane(int plane, int y) {
    const auto index = static_cast<std::size_t>(plane);
    std::uint8_t *packed = packed_[index].data();
    const bool inked = planes_[index].Render(y, amountRows_[index], spans_[index], packed);
    // A null pointer marks a plane without ink on this row.
    return PlaneLineView{inked ? packed : nullptr, sourceFormat_.width, 0, 0};
}

bool PageRasterizer::Line(int y, std::span<PlaneLineView> planes, std::string &error) {
    if (!fromBytes_) {
        if (!SeparateRow(y, error)) return false;
        RenderRow(y, amountRows_.data(), planes);
        return true;
    }
    const std::uint8_t *pixels = source_.CmykByteRow(y, error);
    if (pixels == nullptr) return false;
    spans_ = separator_.CmykByteSpans(pixels, sourceFormat_.width);
    std::array<TabledBytes, kMaxPlanes> amounts{};
    for (int plane = 0; plane < planeCount_; ++plane) {
        amounts[static_cast<std::size_t>(plane)] =
            TabledBytes{pixels + separator_.PlaneChannel(plane), separator_.PlaneTable(plane)};
    }
    RenderRow(y, amounts.data(), planes);
    return true;
}

template <typename Amounts>
void PageRasterizer::RenderRow(int y, const Amounts *amounts, std::span<PlaneLineView> planes) {
    std::array<PlaneRaster *, kMaxPlanes> rasters{};
    std::array<std::uint8_t *, kMaxPlanes> packed{};
    std::array<bool, kMaxPlanes> inked{};
    const auto count = static_cast<std::size_t>(std::min(planeCount_, kMaxPlanes));
    for (std::size_t plane = 0; plane < count; ++plane) {
        rasters[plane] = &planes_[plane];
        packed[plane] = packed_[plane].data();
    }
    PlaneRaster::RenderTogether(y, std::span(rasters.data(), count), amounts, spans_.data(), packed.data(),
                                inked.data());
    for (int plane = 0; plane < planeCount_ && plane < static_cast<int>(planes.size()); ++plane) {
        const auto index = static_cast<std::size_t>(plane);
        planes[index] = PlaneLineView{inked[index] ? packed[index] : nullptr, sourceFormat_.width, 0, 0};
    }
}

}  // namespace qzout
