// The host's rendering of one page: rows from a page source are separated
// into the job's planes, halftoned to each plane's levels and packed into
// the job's bits per pixel, line by line, as the library wants them. Only
// one row is held at a time.
//
// A row goes through two stages: SeparateRow reads it and writes every
// plane's ink amounts; then RenderPlane halftones and packs one plane. Each
// plane's halftoning state and buffers are its own (PlaneRaster), so the
// planes of a row may be rendered in parallel, each plane's rows in order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/sources/page_source.h"

namespace qzout {

// One plane's part of a page's rendering.
class PlaneRaster {
public:
    PlaneRaster(int width, int levels, int bitsPerPixel, DitherMethod method, int planeIndex);

    // The current row's ink amounts (width entries, 0 .. 1), which the
    // separation writes.
    float *Amounts() { return amounts_.data(); }

    // Halftones row `y` (rows in order 0, 1, 2, ...) from Amounts() and packs
    // it. The line points into this plane's buffer, valid until the next
    // call; a line that is all level 0 comes back with null data.
    PlaneLineView Render(int y);

    // The levels of the row last rendered.
    const std::vector<std::uint8_t> &Levels() const { return levels_; }

private:
    int width_;
    int bitsPerPixel_;
    PlaneHalftoner halftoner_;
    std::vector<float> amounts_;
    std::vector<std::uint8_t> levels_;
    std::vector<std::uint8_t> packed_;
};

class PageRasterizer final : public PageLines {
public:
    // Keeps a reference to `source`, which must outlive the rasterizer.
    PageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method);
    PageRasterizer(const PageRasterizer &) = delete;
    PageRasterizer &operator=(const PageRasterizer &) = delete;

    PageSize Size() const override;
    // SeparateRow, then RenderPlane for each plane.
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override;

    // Reads row `y` from the source and separates it into every plane's
    // amounts. False with the source's message when the row cannot be read.
    bool SeparateRow(int y, std::string &error);
    // Halftones and packs plane `plane` of the row last separated; touches
    // only that plane's state.
    PlaneLineView RenderPlane(int plane, int y) { return planes_[static_cast<std::size_t>(plane)].Render(y); }

    // The levels of plane `plane` of the line last made.
    const std::vector<std::uint8_t> &Levels(int plane) const {
        return planes_[static_cast<std::size_t>(plane)].Levels();
    }

private:
    PageSource &source_;
    SourceFormat sourceFormat_;
    int planeCount_;
    std::vector<std::uint16_t> samples_;  // one row of the source
    std::vector<PlaneRaster> planes_;
    std::vector<float *> amountRows_;  // each plane's Amounts(), for the separation
};

}  // namespace qzout
