// SPDX-License-Identifier: Apache-2.0
// Halftoning one plane to its format's number of levels, row by row.
//
// Error diffusion (the default): Floyd-Steinberg weights 7/16, 3/16, 5/16,
// 1/16, serpentine (rows alternate direction, which avoids the diagonal
// worms of one-way scanning), quantising to the nearest of the plane's
// levels. Paper stays paper and solid stays solid: an amount of exactly 0
// always gives level 0 and an amount of exactly 1 the top level, and
// neither passes error on, so blank areas remain blank lines (which the
// stream then skips) and one-pixel rules stay sharp.
//
// Ordered: a 16 x 16 Bayer matrix, multi-level (level = floor(amount x
// (levels - 1) + threshold)), its origin shifted per plane so that the
// inks' dots do not fall on each other. Faster and repeatable, coarser in
// smooth gradients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/render/pixel_span.h"
#include "tools/render/render_dispatch.h"

namespace qzout {

enum class DitherMethod { kErrorDiffusion, kOrdered };

// A plane's amounts of a row, read where the halftoning needs them: a row
// of amounts, or one channel of 8-bit CMYK pixels (a byte every 4) through
// the plane's table of the 256 values' amounts, so that the separation of
// such rows costs no pass of its own (RowSeparator::PlaneTable).
struct RowAmounts {
    const float *amounts;
    float operator[](int x) const { return amounts[x]; }
};
struct TabledBytes {
    const std::uint8_t *channel;  // the pixels' first byte of the plane's channel
    const float *table;           // 256 entries
    float operator[](int x) const { return table[channel[4 * static_cast<std::ptrdiff_t>(x)]]; }
};

class PlaneHalftoner {
public:
    // width: pixels per row (1 or more); levels: 2 .. 16; planeIndex picks
    // the ordered matrix's offset.
    PlaneHalftoner(int width, int levels, DitherMethod method, int planeIndex);

    // Halftones row `y` (rows come in order 0, 1, 2, ...): amounts[x] in
    // 0 .. 1 become levels[x] in 0 .. levels - 1, for the whole row.
    void Row(int y, const float *amounts, std::uint8_t *levels);

    // The same for a row whose amounts are 0 outside `span`: amounts are read
    // and levels written only inside the returned stretch, which holds every
    // level that is not 0 (empty: the row is all level 0). A row with no
    // ink costs a look at its amounts' ends, nothing per pixel: level 0
    // passes no error on, so it leaves only a clean error row behind.
    PixelSpan Row(int y, const float *amounts, PixelSpan span, std::uint8_t *levels);
    // The same with the amounts read from bytes through a table.
    PixelSpan Row(int y, TabledBytes amounts, PixelSpan span, std::uint8_t *levels);

    // Row y of several planes at once: for each i, exactly what
    // planes[i]->Row(y, amounts[i], spans[i], levels[i]) does (the same
    // levels, the same stretch in inked[i], the same state for the next
    // row), every halftoner a different one. Error diffusion advances every
    // inked plane a pixel at a time in one pass over the row, so that the
    // planes' chains from pixel to pixel, each waiting on the one before,
    // overlap in the processor instead of running one after another. The
    // pass is cut where a plane's stretch begins or ends, so that a pixel
    // costs only the planes with ink there. Allocates nothing. `body`: the
    // instruction set of the pass (every body gives the same levels; tests
    // compare them).
    static void Rows(int y, std::span<PlaneHalftoner *const> planes, const float *const *amounts,
                     const PixelSpan *spans, std::uint8_t *const *levels, PixelSpan *inked,
                     RenderBody body = ActiveRenderBody());
    // The same with each plane's amounts read from bytes through its table.
    static void Rows(int y, std::span<PlaneHalftoner *const> planes, const TabledBytes *amounts,
                     const PixelSpan *spans, std::uint8_t *const *levels, PixelSpan *inked,
                     RenderBody body = ActiveRenderBody());

private:
    template <typename Amounts>
    static void RowsOf(int y, std::span<PlaneHalftoner *const> planes, const Amounts *amounts,
                       const PixelSpan *spans, std::uint8_t *const *levels, PixelSpan *inked,
                       RenderBody body);
    // Row for either kind of amounts (RowAmounts, TabledBytes).
    template <typename Amounts>
    PixelSpan RowOf(int y, Amounts amounts, PixelSpan span, std::uint8_t *levels);
    // `span` within the row, without the amounts of 0 at its ends.
    template <typename Amounts>
    PixelSpan InkedPart(Amounts amounts, PixelSpan span) const;
    // The error state after a row with no ink: nothing passes on.
    void ForgetError();
    // The error state after a row diffused over `span`.
    void EndDiffusedRow(PixelSpan span);
    template <int Step, typename Amounts>
    void DiffuseStretch(Amounts amounts, PixelSpan span, std::uint8_t *levels);
    template <typename Amounts>
    void OrderedStretch(int y, Amounts amounts, PixelSpan span, std::uint8_t *levels) const;

    int width_;
    int levels_;
    DitherMethod method_;
    int offsetX_;
    int offsetY_;
    // The error pushed onto this row's and the next row's pixels: width + 2
    // entries, index x + 1. Both are 0 outside their dirty stretch (in
    // entry indices), which is all that is cleared between rows.
    std::vector<float> errorThisRow_;
    std::vector<float> errorNextRow_;
    PixelSpan thisDirty_;
    PixelSpan nextDirty_;
};

}  // namespace qzout
