// SPDX-License-Identifier: Apache-2.0
// A page placed on the printable area. A raster made for a page often
// covers another part of the paper than the printer prints: all of it, or
// an imageable area inside wider margins. The placed page is the printable
// area itself; the source's rows land on it shifted by the placement, what
// falls outside is cut, and what the source does not cover is paper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/sources/page_source.h"

namespace qzout {

// Where the source's pixel (0, 0) lands on the placed page, and the placed
// page's size.
struct Placement {
    int left = 0;    // negative: the source's first -left columns are cut
    int top = 0;     // negative: the source's first -top rows are cut
    int width = 0;   // pixels of the placed page, 1 or more
    int height = 0;  // lines of the placed page
};

// The sample value of paper (no ink) in `space`, samples 0 .. maxSample.
constexpr std::uint16_t PaperSample(ColourSpace space, int maxSample) {
    return space == ColourSpace::kCmyk ? 0 : static_cast<std::uint16_t>(maxSample);
}

class PlacedPage final : public PageSource {
public:
    // Owns `source`. Asks the source for its rows in order, each at most
    // once, and only as far as the placed page reaches: rows cut at the top
    // are read and dropped, rows below the placed page are never asked for.
    PlacedPage(std::unique_ptr<PageSource> source, const Placement &placement);

    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override;

    // Where the source gives 8-bit CMYK bytes, so does the placed page: the
    // source's own where its row lines up with the placed page's, else
    // placed into a line of the page's own.
    bool HasCmykByteRows() const override { return source_->HasCmykByteRows(); }
    const std::uint8_t *CmykByteRow(int y, std::string &error) override;

private:
    // The placed pixels [first, last) that source pixels land on.
    struct Covered {
        int first;
        int last;
    };
    Covered CoveredPixels() const;
    // Reads (and drops) the source rows above `sourceRow`, through
    // `scratch` (a source row's samples) where the source gives no bytes:
    // true when they could be read.
    bool SkipToSourceRow(int sourceRow, std::uint16_t *scratch, std::string &error);
    bool ReadSourceRow(int sourceRow, std::uint16_t *samples, std::string &error);
    void FillPaper(std::uint16_t *samples, int fromPixel, int toPixel) const;

    std::unique_ptr<PageSource> source_;
    Placement placement_;
    SourceFormat format_;
    int channels_;
    std::uint16_t paper_;
    int nextSourceRow_ = 0;
    std::vector<std::uint16_t> sourceRow_;  // one source row, when it cannot be read in place
    std::vector<std::uint8_t> byteRow_;     // one placed row of CMYK bytes, when the source gives them
};

}  // namespace qzout
