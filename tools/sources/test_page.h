// SPDX-License-Identifier: Apache-2.0
// The built-in test page: one page that shows every feature of the stream
// and of the host's rendering, drawn at device resolution so that its fine
// marks are single device pixels.
//
// From top to bottom: a title and caption in block letters; colour ramps
// from paper to full (cyan, magenta, yellow, grey to black, red, green,
// blue, orange); solid patches (cyan, magenta, yellow, black, red, green,
// blue, pale cyan and pale magenta for the light inks, mid grey); a blank
// stretch of many bands; one-pixel rules, combs and a diagonal; small text
// at one, two and three device pixels per font pixel; marks starting at
// every pixel and byte position (a staircase of dots and of small squares
// at odd positions); a second blank stretch; a photograph-like hue and
// lightness field with a shaded disc; and a closing bar whose last line
// falls five lines into its band, so the page ends in a partly filled band.
#pragma once

#include "tools/sources/page_source.h"

#include <string>

namespace qzout {

class TestPage final : public PageSource {
public:
    // A page of width x height pixels (at least 64 x 64) in 16-bit RGB, with
    // `caption` (block capitals, digits and - . : / ,) under the title.
    TestPage(int width, int height, std::string caption, int dpi = 0);
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *rgb, std::string &error) override;

    // The last line of the page that carries ink (a multiple of 16, plus 4).
    int LastInkedLine() const { return lastInkedLine_; }

private:
    struct Band {  // a horizontal stretch of the page, top inclusive, bottom exclusive
        int top;
        int bottom;
    };
    void DrawTitle(int y, std::uint16_t *rgb) const;
    void DrawRamps(int y, std::uint16_t *rgb) const;
    void DrawPatches(std::uint16_t *rgb) const;
    void DrawRules(int y, std::uint16_t *rgb) const;
    void DrawSmallText(int y, std::uint16_t *rgb) const;
    void DrawOffsets(int y, std::uint16_t *rgb) const;
    void DrawPhoto(int y, std::uint16_t *rgb) const;
    void DrawClosingBar(int y, std::uint16_t *rgb) const;
    Band At(double topFraction, double bottomFraction) const;

    int width_;
    int height_;
    SourceFormat format_;
    std::string caption_;
    int left_;   // left edge of the drawing area
    int right_;  // right edge, exclusive
    int lastInkedLine_;
    Band title_, ramps_, patches_, rules_, smallText_, offsets_, photo_;
};

}  // namespace qzout
