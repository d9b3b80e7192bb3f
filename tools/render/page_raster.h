// SPDX-License-Identifier: Apache-2.0
// The host's rendering of one page: rows from a page source are separated
// into the job's planes, halftoned to each plane's levels and packed into
// the job's bits per pixel, line by line, as the library wants them. Only
// one row is held at a time.
//
// A row goes through two stages: SeparateRow reads it and writes every
// plane's ink amounts; then RenderPlane halftones and packs one plane. Each
// plane's halftoning state and buffers are its own (PlaneRaster), so the
// planes of a row may be rendered in parallel, each plane's rows in order,
// or together in one pass (PlaneRaster::RenderTogether), which Line does:
// there a row of 8-bit CMYK bytes is not separated into amounts first, the
// halftoning reads each plane's byte through its table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/render/pixel_span.h"
#include "tools/render/separation.h"
#include "tools/sources/page_source.h"

namespace qzout {

// One plane's part of a page's rendering: its halftoning state and its
// levels (kept 0 outside the stretch last rendered, and readable to a whole
// packed byte past the width, so that packing reads whole bytes).
class PlaneRaster {
public:
    PlaneRaster(int width, int levels, int bitsPerPixel, DitherMethod method, int planeIndex);

    // Halftones row `y` (rows in order 0, 1, 2, ...) from amounts (read only
    // inside `span`, 0 outside it) and packs it into `packed`
    // (PackedLineBytes bytes). Returns whether any level is not 0; packed
    // is written only then.
    bool Render(int y, const float *amounts, PixelSpan span, std::uint8_t *packed);

    // Row y of several planes at once, their error diffusion interleaved
    // (PlaneHalftoner::Rows): for each i, inked[i] and packed[i] exactly as
    // planes[i]->Render(y, amounts[i], spans[i], packed[i]) gives them.
    static void RenderTogether(int y, std::span<PlaneRaster *const> planes, const float *const *amounts,
                               const PixelSpan *spans, std::uint8_t *const *packed, bool *inked);
    // The same with each plane's amounts read from bytes through its table.
    static void RenderTogether(int y, std::span<PlaneRaster *const> planes, const TabledBytes *amounts,
                               const PixelSpan *spans, std::uint8_t *const *packed, bool *inked);

    // The levels of the row last rendered, width entries.
    std::span<const std::uint8_t> Levels() const {
        return {levels_.data(), static_cast<std::size_t>(width_)};
    }

private:
    template <typename Amounts>
    static void RenderTogetherOf(int y, std::span<PlaneRaster *const> planes, const Amounts *amounts,
                                 const PixelSpan *spans, std::uint8_t *const *packed, bool *inked);
    // Clears the levels of the row last rendered.
    void ClearLevels();
    // Packs the levels of the row just halftoned over `inked`.
    bool Pack(PixelSpan inked, std::uint8_t *packed);

    int width_;
    int bitsPerPixel_;
    PlaneHalftoner halftoner_;
    std::vector<std::uint8_t> levels_;
    PixelSpan levelsSpan_;  // where levels_ may be other than 0
};

// Whether rows of `source` are separated by `separator` straight from the
// source's 8-bit CMYK bytes (PageSource::CmykByteRow), with no samples.
bool SeparatesFromBytes(const PageSource &source, const RowSeparator &separator);

class PageRasterizer final : public PageLines {
public:
    // Keeps a reference to `source`, which must outlive the rasterizer.
    PageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method);
    PageRasterizer(const PageRasterizer &) = delete;
    PageRasterizer &operator=(const PageRasterizer &) = delete;

    PageSize Size() const override;
    // SeparateRow, then RenderPlane for each plane (all planes together;
    // 8-bit CMYK bytes are separated as the planes are halftoned, in the
    // same pass).
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override;

    // Reads row `y` from the source and separates it into every plane's
    // amounts. False with the source's message when the row cannot be read.
    bool SeparateRow(int y, std::string &error);
    // Halftones and packs plane `plane` of the row last separated; touches
    // only that plane's state.
    PlaneLineView RenderPlane(int plane, int y);

    // The levels of plane `plane` of the line last made.
    std::span<const std::uint8_t> Levels(int plane) const {
        return planes_[static_cast<std::size_t>(plane)].Levels();
    }

private:
    // Halftones and packs every plane of row y from `amounts` into the
    // planes' lines.
    template <typename Amounts>
    void RenderRow(int y, const Amounts *amounts, std::span<PlaneLineView> planes);

    PageSource &source_;
    SourceFormat sourceFormat_;
    int planeCount_;
    RowSeparator separator_;
    bool fromBytes_;                      // SeparatesFromBytes
    std::vector<std::uint16_t> samples_;  // one row of the source (unused where fromBytes_)
    std::vector<PlaneRaster> planes_;
    std::vector<std::vector<float>> amounts_;  // per plane, the row's ink amounts within spans_
    std::vector<float *> amountRows_;
    std::vector<std::vector<std::uint8_t>> packed_;  // per plane, the row's line
    PlaneSpans spans_;                               // per plane, where the row's ink may be
};

}  // namespace qzout
