// SPDX-License-Identifier: Apache-2.0
// What the host renders pages from. A document source hands its pages over
// one at a time (a picture file, the built-in test page, and later a
// document interpreted into pages or a raster stream read page by page);
// each page gives its rows in order, in a colour space and sample depth it
// declares, so that rendering separates only what is not yet in inks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qzout {

// How a page's samples describe a pixel, in sample order.
enum class ColourSpace {
    kRgb,   // red, green, blue light: 0 black, the top value white
    kCmyk,  // cyan, magenta, yellow, black ink: 0 none, the top value full
    kGrey,  // light: 0 black, the top value white
};

// Samples per pixel of `space`.
constexpr int ChannelsOf(ColourSpace space) {
    return space == ColourSpace::kCmyk ? 4 : space == ColourSpace::kRgb ? 3 : 1;
}

// A page as its source declares it.
struct SourceFormat {
    int width = 0;   // pixels at device resolution
    int height = 0;  // rows
    int dpiX = 0;    // resolution; 0: not stated
    int dpiY = 0;
    ColourSpace space = ColourSpace::kRgb;
    int bitsPerSample = 16;  // 1 to 16: every sample 0 .. 2^bitsPerSample - 1

    int MaxSample() const { return (1 << bitsPerSample) - 1; }
};

// The rows of one page, asked for in order 0, 1, 2, ...
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual const SourceFormat &Format() const = 0;
    // Fills width x ChannelsOf(space) samples of row y, a pixel's samples
    // together. False with a message in `error` when the row cannot be read
    // (the input ended or failed); no row is asked for after that.
    virtual bool Row(int y, std::uint16_t *samples, std::string &error) = 0;

    // Whether the page also gives its rows as CmykByteRow does: 8-bit CMYK
    // that the source holds as bytes, so that separation reads them without
    // widening them to samples first. The same for every row of the page.
    virtual bool HasCmykByteRows() const { return false; }
    // Row y as width x 4 bytes, a pixel's cyan, magenta, yellow and black
    // together (0 none, 255 full): the samples Row gives, as bytes. The
    // bytes are the source's own and stay valid until its next Row or
    // CmykByteRow. Null with a message in `error` when the row cannot be
    // read, as Row (or the page has no such rows). Rows are asked for in
    // order, each through one of the two.
    virtual const std::uint8_t *CmykByteRow(int y, std::string &error) {
        error = "row " + std::to_string(y) + ": the page has no 8-bit CMYK rows";
        return nullptr;
    }

    // Whether the page holds every row itself, read whole, and never again
    // touches its document or the document's input: its document may then
    // hand over later pages while this one is still being read (the pages
    // of several Ghostscript runs, read ahead). Otherwise the page must be
    // released before the next is asked for.
    virtual bool HoldsItsRows() const { return false; }
};

// The pages of a document, one at a time.
class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    // The next page; null at the end (error left empty) or when the next
    // page cannot be read (a message in `error`). The caller releases a page
    // before it asks for the next, unless the page HoldsItsRows.
    virtual std::unique_ptr<PageSource> NextPage(std::string &error) = 0;
};

}  // namespace qzout
