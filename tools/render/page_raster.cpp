#include "tools/render/page_raster.h"

#include "tools/render/raster_pack.h"
#include "tools/render/separation.h"

namespace qzout {

PlaneRaster::PlaneRaster(int width, int levels, int bitsPerPixel, DitherMethod method, int planeIndex)
    : width_(width),
      bitsPerPixel_(bitsPerPixel),
      halftoner_(width, levels, method, planeIndex),
      amounts_(static_cast<std::size_t>(width)),
      levels_(static_cast<std::size_t>(width)),
      packed_(static_cast<std::size_t>(PackedLineBytes(width, bitsPerPixel))) {}

PlaneLineView PlaneRaster::Render(int y) {
    halftoner_.Row(y, amounts_.data(), levels_.data());
    const bool inked = PackLevels(levels_.data(), width_, bitsPerPixel_, packed_.data());
    return PlaneLineView{inked ? packed_.data() : nullptr, width_, 0, 0};
}

PageRasterizer::PageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method)
    : source_(source), sourceFormat_(source.Format()), planeCount_(format.planeCount) {
    const int width = sourceFormat_.width;
    samples_.resize(static_cast<std::size_t>(width) *
                    static_cast<std::size_t>(ChannelsOf(sourceFormat_.space)));
    planes_.reserve(static_cast<std::size_t>(planeCount_));
    for (int plane = 0; plane < planeCount_; ++plane) {
        planes_.emplace_back(width, format.planes[static_cast<std::size_t>(plane)].levels,
                             format.bitsPerPixel, method, plane);
    }
    for (PlaneRaster &plane : planes_) amountRows_.push_back(plane.Amounts());
}

PageSize PageRasterizer::Size() const {
    return PageSize{sourceFormat_.width, sourceFormat_.height, sourceFormat_.dpiX, sourceFormat_.dpiY};
}

bool PageRasterizer::SeparateRow(int y, std::string &error) {
    if (!source_.Row(y, samples_.data(), error)) return false;
    qzout::SeparateRow(samples_.data(), sourceFormat_.space, sourceFormat_.MaxSample(), sourceFormat_.width,
                       planeCount_, amountRows_.data());
    return true;
}

bool PageRasterizer::Line(int y, std::span<PlaneLineView> planes, std::string &error) {
    if (!SeparateRow(y, error)) return false;
    for (int plane = 0; plane < planeCount_ && plane < static_cast<int>(planes.size()); ++plane) {
        planes[static_cast<std::size_t>(plane)] = RenderPlane(plane, y);
    }
    return true;
}

}  // namespace qzout
