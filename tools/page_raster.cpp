/*
 * Renders a page line by line, from RGB samples to packed plane data. Each line is read from the
 * source, separated into ink amounts, halftoned plane by plane to levels and packed to the job's
 * bits per pixel. The buffers are sized once in the constructor and reused for each line, so a
 * line's views hold only until the next one is made.
 */
#include "tools/page_raster.h"

#include "tools/raster_pack.h"
#include "tools/separation.h"

namespace qzout {

PageRasterizer::PageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method)
    : source_(source), format_(format), width_(source.Width()), height_(source.Height()) {
    const auto planes = static_cast<std::size_t>(format.planeCount);
    const auto width = static_cast<std::size_t>(width_);
    rgb_.resize(width * 3);
    amounts_.assign(planes, std::vector<float>(width));
    levels_.assign(planes, std::vector<std::uint8_t>(width));
    packed_.assign(planes, std::vector<std::uint8_t>(static_cast<std::size_t>(PackedLineBytes(width_, format.bitsPerPixel))));
    for (int plane = 0; plane < format.planeCount; ++plane) {
        // One halftoner per plane, in plane order, because Line picks it by the same index as the
        // plane's buffers.
        halftoners_.emplace_back(width_, format.planes[static_cast<std::size_t>(plane)].levels, method, plane);
    }
}

void PageRasterizer::Line(int y, std::span<PlaneLineView> planes) {
    source_.Row(y, rgb_.data());
    for (int x = 0; x < width_; ++x) {
        const std::uint16_t *pixel = rgb_.data() + static_cast<std::size_t>(x) * 3;
        const InkAmounts inks = SeparatePixel(pixel[0], pixel[1], pixel[2], format_.planeCount);
        for (int plane = 0; plane < format_.planeCount; ++plane) {
            amounts_[static_cast<std::size_t>(plane)][static_cast<std::size_t>(x)] = inks[static_cast<std::size_t>(plane)];
        }
    }
    // Stops at the shorter of the job's planes and the caller's span; planes past the span are not
    // halftoned for this line.
    for (int plane = 0; plane < format_.planeCount && plane < static_cast<int>(planes.size()); ++plane) {
        const auto index = static_cast<std::size_t>(plane);
        halftoners_[index].Row(y, amounts_[index].data(), levels_[index].data());
        const bool inked = PackLevels(levels_[index].data(), width_, format_.bitsPerPixel, packed_[index].data());
        planes[index] = PlaneLineView{inked ? packed_[index].data() : nullptr, width_, 0, 0};
    }
}

}  // namespace qzout
