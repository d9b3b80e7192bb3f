// SPDX-License-Identifier: Apache-2.0
#include "tools/sources/test_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "modes/job_format.h"

namespace qzout {
namespace {

// One character of the built-in font, its seven rows from top to bottom.
struct Glyph {
    char letter;
    std::array<std::uint8_t, 7> rows;  // 5 pixels a row, bit 4 the leftmost
};

// Block letters, 5 x 7 pixels.
// clang-format off
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
};
// clang-format on
static_assert(kFont[0].letter == 'A' && kFont[0].rows[3] == 0x1F, "A has its bar on row 3");

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Five pixels of letter and one blank column.
constexpr int kGlyphAdvance = 6;

// Null for a character the font lacks, such as a space or a lower-case letter; DrawTextRow then
// leaves a blank of normal width.
const Glyph *FindGlyph(char letter) {
    for (const Glyph &glyph : kFont) {
        if (glyph.letter == letter) return &glyph;
    }
    return nullptr;
}

// Light rather than ink: 0 is none, 65535 full, so paper is 65535 in all three.
struct Colour {
    std::uint16_t r, g, b;
};

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kCyan{0, 65535, 65535};
constexpr Colour kMagenta{65535, 0, 65535};
constexpr Colour kYellow{65535, 65535, 0};
constexpr Colour kRed{65535, 0, 0};
constexpr Colour kGreen{0, 65535, 0};
constexpr Colour kBlue{0, 0, 65535};
constexpr Colour kOrange{65535, 32768, 0};

// The clamp matters to callers whose sums go above 1, such as the highlight in DrawPhoto.
std::uint16_t ToSample(double value) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0));
}

// `colour` mixed with paper: t 0 is paper, t 1 the colour.
Colour Tint(Colour colour, double t) {
    // Scales the distance from white: at t 0.5 a sample of 0 becomes 32768, while 65535 stays
    // 65535 at every t.
    const auto mix = [t](std::uint16_t sample) { return ToSample(1.0 - t * (1.0 - sample / 65535.0)); };
    return {mix(colour.r), mix(colour.g), mix(colour.b)};
}

// Pixels outside the row are dropped, so shapes may run over the edge without checks of their own.
void Put(std::uint16_t *rgb, int width, int x, Colour colour) {
    if (x < 0 || x >= width) return;
    rgb[x * 3] = colour.r;
    rgb[x * 3 + 1] = colour.g;
    rgb[x * 3 + 2] = colour.b;
}

// Fills from up to but not including to; an empty or reversed range draws nothing.
void Fill(std::uint16_t *rgb, int width, int from, int to, Colour colour) {
    for (int x = std::max(from, 0); x < std::min(to, width); ++x) Put(rgb, width, x, colour);
}

// Row `row` (0 .. 7 x scale - 1) of `text` drawn from x at `scale` device
// pixels per font pixel.
void DrawTextRow(std::uint16_t *rgb, int width, int x, int row, int scale, std::string_view text,
                 Colour colour) {
    const int fontRow = row / scale;
    // The row itself is tested for being negative, because division rounds towards zero: row -1 at
    // scale 3 would give font row 0 and draw a line above the text.
    if (row < 0 || fontRow >= kGlyphHeight) return;
    for (const char letter : text) {
        if (const Glyph *glyph = FindGlyph(letter)) {
            const std::uint8_t bits = glyph->rows[static_cast<std::size_t>(fontRow)];
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Column 0 tests bit 4, column 4 tests bit 0; each set bit becomes a run of scale
                // pixels.
                if (bits & (0x10 >> column))
                    Fill(rgb, width, x + column * scale, x + (column + 1) * scale, colour);
            }
        }
        // Moves on for characters without a glyph too, which is how spaces come about.
        x += kGlyphAdvance * scale;
    }
}

// Counts the blank column after the last letter as well: the 15 characters of the title are 90
// pixels wide at scale 1.
int TextWidth(std::string_view text, int scale) {
    return static_cast<int>(text.size()) * kGlyphAdvance * scale;
}

// Hue 0 .. 1 at full saturation and value.
Colour Hue(double hue) {
    // Wraps any hue into one turn and splits it into six sectors, with f the position inside the
    // sector. Hue 0.25 gives h 1.5, so sector 1 with f 0.5: half red, full green, no blue.
    // Rounding can bring h to exactly 6, which the remainder below turns back into sector 0.
    const double h = (hue - std::floor(hue)) * 6.0;
    const double f = h - std::floor(h);
    double r = 0, g = 0, b = 0;
    // clang-format off
    switch (static_cast<int>(h) % 6) {
        case 0: r = 1; g = f; break;
        case 1: r = 1 - f; g = 1; break;
        case 2: g = 1; b = f; break;
        case 3: g = 1 - f; b = 1; break;
        case 4: r = f; b = 1; break;
        default: r = 1; b = 1 - f; break;
    }
    // clang-format on
    return {ToSample(r), ToSample(g), ToSample(b)};
}

constexpr std::string_view kTitle = "QZOUT TEST PAGE";
constexpr std::string_view kPangram = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 -.:/,";
// Smaller pages are raised to this size, which keeps the divisors in the drawing methods above 0:
// 64 lines still leave the ramps 12 lines, a pitch of 1.
constexpr int kSmallestSide = 64;
constexpr int kClosingBarLines = 12;

}  // namespace

// The format reports the size after it has been raised, so callers must take width and height from
// Format and not from what they passed in.
TestPage::TestPage(int width, int height, std::string caption, int dpi)
    : width_(std::max(width, kSmallestSide)),
      height_(std::max(height, kSmallestSide)),
      format_{width_, height_, dpi, dpi, ColourSpace::kRgb, 16},
      caption_(std::move(caption)) {
    // A margin of a 24th of the width on both sides; right_ is the first pixel past the drawing.
    // 4808 pixels give 200 and 4608.
    left_ = width_ / 24;
    right_ = width_ - width_ / 24;
    // The last inked line lies 4 lines into a band (of 16 lines, and so of 8).
    constexpr int kBandLines = qz::kTallBandHeight;
    lastInkedLine_ = ((height_ - 1 - 4) / kBandLines) * kBandLines + 4;
    // The fractions rise without overlapping, so a line belongs to at most one of these bands; the
    // stretches between them stay white.
    title_ = At(0.010, 0.060);
    ramps_ = At(0.070, 0.250);
    patches_ = At(0.260, 0.300);
    rules_ = At(0.420, 0.500);
    smallText_ = At(0.505, 0.545);
    offsets_ = At(0.550, 0.600);
    photo_ = At(0.720, 0.960);
}

// Both ends are rounded down, and the bottom line is not part of the band. On 6867 lines the title
// runs from 68 up to 412.
TestPage::Band TestPage::At(double topFraction, double bottomFraction) const {
    return {static_cast<int>(topFraction * height_), static_cast<int>(bottomFraction * height_)};
}

bool TestPage::Row(int y, std::uint16_t *rgb, std::string &) {
    std::fill(rgb, rgb + static_cast<std::size_t>(width_) * 3, std::uint16_t{65535});
    const auto inside = [y](const Band &band) { return y >= band.top && y < band.bottom; };
    if (inside(title_)) DrawTitle(y, rgb);
    if (inside(ramps_)) DrawRamps(y, rgb);
    // Takes no y, as the patches look the same on every line of their band.
    if (inside(patches_)) DrawPatches(rgb);
    if (inside(rules_)) DrawRules(y, rgb);
    if (inside(smallText_)) DrawSmallText(y, rgb);
    if (inside(offsets_)) DrawOffsets(y, rgb);
    if (inside(photo_)) DrawPhoto(y, rgb);
    DrawClosingBar(y, rgb);
    return true;
}

void TestPage::DrawTitle(int y, std::uint16_t *rgb) const {
    const int height = title_.bottom - title_.top;
    // The largest whole scale at which the title takes at most 60 % of the band's height and fits
    // between the margins, but at least 1. A 344-line band gives 206 / 7 = 29; a width of 4408
    // would allow 48, so 29 is used.
    const int titleScale =
        std::max(1, std::min(height * 6 / 10 / kGlyphHeight, (right_ - left_) / TextWidth(kTitle, 1)));
    const int captionScale = std::max(1, titleScale / 3);
    DrawTextRow(rgb, width_, left_, y - title_.top, titleScale, kTitle, kBlack);
    // The caption starts 9 title font rows down, 2 of them a gap. Both texts are tried on every
    // line, as DrawTextRow ignores rows outside its letters.
    DrawTextRow(rgb, width_, left_, y - title_.top - (kGlyphHeight + 2) * titleScale, captionScale, caption_,
                kBlack);
}

void TestPage::DrawRamps(int y, std::uint16_t *rgb) const {
    static constexpr std::array<Colour, 8> kRampColours{kCyan, kMagenta, kYellow, kBlack,
                                                        kRed,  kGreen,   kBlue,   kOrange};
    // Rounded down, so a few lines may be left over: 1236 lines give a pitch of 154 and 4 spare
    // lines.
    const int pitch = (ramps_.bottom - ramps_.top) / static_cast<int>(kRampColours.size());
    const int local = y - ramps_.top;
    const int index = local / pitch;
    // The spare lines would give index 8, past the last colour, and stay white. The last fifth of
    // each pitch is the gap between two ramps.
    if (index >= static_cast<int>(kRampColours.size()) || local % pitch >= pitch * 4 / 5) return;
    const int span = right_ - left_;
    for (int x = left_; x < right_; ++x) {
        // Divided by span - 1 so that the first pixel is paper and the last the full colour.
        Put(rgb, width_, x,
            Tint(kRampColours[static_cast<std::size_t>(index)], static_cast<double>(x - left_) / (span - 1)));
    }
}

void TestPage::DrawPatches(std::uint16_t *rgb) const {
    // After the solid colours come a 30 % cyan, a 30 % magenta and a mid grey. SeparatePixel
    // prints the two tints with the light inks alone on jobs of six or more planes, as 0.3 is
    // below its limit of 0.40.
    static constexpr std::array<Colour, 10> kPatchColours{kCyan,
                                                          kMagenta,
                                                          kYellow,
                                                          kBlack,
                                                          kRed,
                                                          kGreen,
                                                          kBlue,
                                                          {45875, 65535, 65535},
                                                          {65535, 45875, 65535},
                                                          {32768, 32768, 32768}};
    const int pitch = (right_ - left_) / static_cast<int>(kPatchColours.size());
    for (std::size_t i = 0; i < kPatchColours.size(); ++i) {
        const int from = left_ + static_cast<int>(i) * pitch;
        // The last sixth of each pitch stays white and keeps neighbouring patches apart.
        Fill(rgb, width_, from, from + pitch * 5 / 6, kPatchColours[i]);
    }
}

void TestPage::DrawRules(int y, std::uint16_t *rgb) const {
    const int local = y - rules_.top;
    const int height = rules_.bottom - rules_.top;
    const int quarter = (right_ - left_) / 4;
    // A one-pixel frame round the whole stretch.
    if (local == 0 || local == height - 1) {
        Fill(rgb, width_, left_, right_, kBlack);
        // The top and bottom lines of the frame are solid, so nothing else needs drawing on them.
        return;
    }
    Put(rgb, width_, left_, kBlack);
    Put(rgb, width_, right_ - 1, kBlack);
    // Vertical combs: one-pixel lines 2, 3, 4 and 5 pixels apart.
    for (int spacing = 2; spacing <= 5; ++spacing) {
        // The combs start a quarter of this section apart and are a fifth of it wide, so they stay
        // clear of each other.
        const int from = left_ + 4 + (spacing - 2) * quarter / 4;
        for (int x = from; x < from + quarter / 5; x += spacing) Put(rgb, width_, x, kBlack);
    }
    // Horizontal rules 2, 3 and 4 lines apart, in black, cyan and magenta.
    static constexpr std::array<Colour, 3> kRuleColours{kBlack, kCyan, kMagenta};
    for (int spacing = 2; spacing <= 4; ++spacing) {
        const int from = left_ + quarter + (spacing - 2) * quarter / 3;
        // Leaves two white lines inside the frame at top and bottom, so that a rule does not merge
        // with it.
        if (local > 2 && local < height - 3 && local % spacing == 0) {
            Fill(rgb, width_, from, from + quarter / 4, kRuleColours[static_cast<std::size_t>(spacing - 2)]);
        }
    }
    // A one-pixel diagonal and its mirror.
    const int diagonalFrom = left_ + 2 * quarter;
    // One pixel further right for each line, so 45 degrees in pixels; the mirror moves left at the
    // same rate and crosses it half way down.
    Put(rgb, width_, diagonalFrom + local, kBlack);
    Put(rgb, width_, diagonalFrom + height - local, kBlack);
    // A ruler: ticks every 10 pixels, longer every 50 and 100.
    const int rulerFrom = left_ + 3 * quarter;
    // Ticks hang from the top of the frame. Offsets 0 and 100 reach half the height, 50 and 150 a
    // third, the other tens a sixth.
    for (int x = rulerFrom; x < right_ - 2; x += 10) {
        const int tick = (x - rulerFrom) % 100 == 0  ? height / 2
                         : (x - rulerFrom) % 50 == 0 ? height / 3
                                                     : height / 6;
        if (local < tick) Put(rgb, width_, x, kBlack);
    }
}

void TestPage::DrawSmallText(int y, std::uint16_t *rgb) const {
    const int local = y - smallText_.top;
    int top = 0;
    for (int scale = 1; scale <= 3; ++scale) {
        DrawTextRow(rgb, width_, left_ + scale, local - top, scale, kPangram, scale == 2 ? kBlue : kBlack);
        top += (kGlyphHeight + 3) * scale;
    }
}

void TestPage::DrawOffsets(int y, std::uint16_t *rgb) const {
    const int local = y - offsets_.top;
    // A staircase of single dots: on line k a dot at pixel k, so the marks
    // begin at every bit of a byte and at every byte of a run.
    static constexpr std::array<Colour, 3> kDotColours{kBlack, kCyan, kMagenta};
    // The colour changes from line to line, so the black, cyan and magenta dots are each three
    // lines apart.
    if (local < 64) Put(rgb, width_, left_ + 1 + local, kDotColours[static_cast<std::size_t>(local % 3)]);
    // Squares of 3 x 3 pixels at odd positions 1, 4, 9, 16, ... pixels apart.
    const int squaresTop = 70;
    if (local >= squaresTop && local < squaresTop + 3) {
        int x = left_ + 1;
        for (int k = 1; x < right_ - 3; ++k) {
            Fill(rgb, width_, x, x + 3, k % 2 ? kBlack : kRed);
            // The step grows by 2 each time: the squares start 0, 6, 14 and 24 pixels from the
            // first, with white gaps of 3, 5 and 7 between them.
            x += 3 + 2 * k + 1;
        }
    }
    // Runs of 1 to 24 pixels, each starting one pixel further in.
    const int runsTop = squaresTop + 8;
    if (local >= runsTop && local < runsTop + 24) {
        const int length = local - runsTop + 1;
        // The start moves 7 pixels per line. As 7 and 8 have no common factor, any eight lines in
        // a row start at all eight bit positions of a byte.
        const int from = left_ + 1 + 7 * (local - runsTop);
        Fill(rgb, width_, from, from + length, kBlack);
        // The same run in yellow. The longest black run ends 186 pixels from the left margin, so
        // the two do not meet.
        Fill(rgb, width_, from + 300, from + 300 + length, kYellow);
    }
}

void TestPage::DrawPhoto(int y, std::uint16_t *rgb) const {
    const int local = y - photo_.top;
    const int height = photo_.bottom - photo_.top;
    // The lower limit of 1 avoids a division by 0 in a band of a single line.
    const double v = static_cast<double>(local) / std::max(height - 1, 1);  // 0 top .. 1 bottom
    const int span = right_ - left_;
    const int fieldRight = left_ + span * 2 / 3;
    for (int x = left_; x < fieldRight; ++x) {
        // Divided by the full width and not by one less, so the hue stops just short of 1, which
        // would be the red of the left edge again.
        const Colour hue = Hue(static_cast<double>(x - left_) / (fieldRight - left_));
        // Pastel at the top, full colour in the middle, dark at the bottom.
        const double tint = v < 0.5 ? 0.2 + 1.6 * v : 1.0;
        // Tint and shade meet at the middle, where both are 1: the tint rises from 0.2 at the top,
        // the shade falls to 0.3 at the bottom.
        const double shade = v < 0.5 ? 1.0 : 1.0 - 1.4 * (v - 0.5);
        const Colour tinted = Tint(hue, tint);
        Put(rgb, width_, x,
            {ToSample(tinted.r / 65535.0 * shade), ToSample(tinted.g / 65535.0 * shade),
             ToSample(tinted.b / 65535.0 * shade)});
    }
    // A shaded disc lit from the upper left, like a photographed ball.
    const double radius = std::min(height, right_ - fieldRight) * 0.45;
    // centreX counts from the page's edge, centreY from the top of the band, to match x and local
    // below.
    const double centreX = (fieldRight + right_) / 2.0, centreY = height / 2.0;
    for (int x = fieldRight; x < right_; ++x) {
        const double dx = (x - centreX) / radius, dy = (local - centreY) / radius;
        const double distance = dx * dx + dy * dy;
        // Outside the disc the paper stays white; this also keeps the square root below from a
        // negative value.
        if (distance > 1.0) continue;
        const double dz = std::sqrt(1.0 - distance);
        // dx, dy and dz are the direction the ball's surface faces at this pixel, a vector of
        // length 1. Its product with the light's direction gives the brightness, on top of a base
        // of 0.25 that keeps the far side from going black.
        const double light = 0.25 + 0.75 * std::clamp(-0.5 * dx - 0.5 * dy + 0.7 * dz, 0.0, 1.0);
        // The high power confines the shine to a small spot: a product of 0.9 already falls to
        // about 0.015.
        const double highlight = std::pow(std::max(0.0, -0.4 * dx - 0.4 * dy + 0.82 * dz), 40.0);
        // The shine is added equally to red, green and blue, so the orange ball turns white there;
        // ToSample cuts sums above 1.
        Put(rgb, width_, x,
            {ToSample(0.85 * light + highlight), ToSample(0.35 * light + highlight),
             ToSample(0.15 * light + highlight)});
    }
}

void TestPage::DrawClosingBar(int y, std::uint16_t *rgb) const {
    if (y > lastInkedLine_ || y <= lastInkedLine_ - kClosingBarLines) return;
    Fill(rgb, width_, left_, right_, kBlack);
}

}  // namespace qzout
