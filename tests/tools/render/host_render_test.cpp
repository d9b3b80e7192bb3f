// The host's rendering: packing levels into raster bytes, halftoning to a
// plane's levels, separation into inks, fitting a picture to the page, and
// the built-in test page.
#include "tools/halftone.h"
#include "tools/page_source.h"
#include "tools/raster_pack.h"
#include "tools/separation.h"
#include "tools/test_page.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qzout {
namespace {

TEST(HostRender, PacksLevelsLeftPixelHigh) {
    struct Row {
        const char *shows;
        std::vector<std::uint8_t> levels;
        int bits;
        std::vector<std::uint8_t> bytes;
    };
    // Worked by hand: levels 3, 0, 1, 2 at two bits are 11 00 01 10, which is 0xC6, and the fifth
    // level, 1, opens a new byte as 01 followed by six zero bits, 0x40.
    const Row rows[] = {
        {"one bit, nine pixels: the last byte padded with 0", {1, 0, 0, 0, 0, 0, 0, 1, 1}, 1, {0x81, 0x80}},
        {"four bits, odd count", {5, 3, 15}, 4, {0x53, 0xF0}},
        {"two bits", {3, 0, 1, 2, 1}, 2, {0xC6, 0x40}},
        {"blank line", {0, 0, 0}, 4, {0x00, 0x00}},
    };
    for (const Row &row : rows) {
        const int width = static_cast<int>(row.levels.size());
        // Has to stop the test on a mismatch: PackLevels writes into a buffer of the expected
        // size, and a longer line would run past its end.
        ASSERT_EQ(PackedLineBytes(width, row.bits), static_cast<int>(row.bytes.size())) << row.shows;
        // The 0xEE filling shows up in any byte PackLevels leaves unwritten, which matters for the
        // blank line, whose bytes must be set to 0 as well.
        std::vector<std::uint8_t> out(row.bytes.size(), 0xEE);
        const bool inked = PackLevels(row.levels.data(), width, row.bits, out.data());
        EXPECT_EQ(out, row.bytes) << row.shows;
        EXPECT_EQ(inked, std::any_of(row.levels.begin(), row.levels.end(), [](std::uint8_t v) { return v != 0; })) << row.shows;
    }
}

TEST(HostRender, HalftoneKeepsTheMeanLevelAndTheExtremes) {
    constexpr int kSize = 96;
    for (const DitherMethod method : {DitherMethod::kErrorDiffusion, DitherMethod::kOrdered}) {
        for (const int levels : {2, 5, 6, 9, 16}) {
            for (const float amount : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f}) {
                PlaneHalftoner halftoner(kSize, levels, method, 3);
                const std::vector<float> row(kSize, amount);
                std::vector<std::uint8_t> out(kSize);
                double sum = 0;
                int top = 0;
                for (int y = 0; y < kSize; ++y) {
                    halftoner.Row(y, row.data(), out.data());
                    for (const std::uint8_t level : out) {
                        ASSERT_LT(level, levels);
                        sum += level;
                        top = std::max<int>(top, level);
                    }
                }
                const double mean = sum / (kSize * kSize) / (levels - 1);
                const std::string context = std::string(method == DitherMethod::kOrdered ? "ordered" : "diffusion") + ", " +
                                            std::to_string(levels) + " levels, amount " + std::to_string(amount);
                if (amount == 0.0f) {
                    EXPECT_EQ(sum, 0) << context;  // paper stays paper
                }
                if (amount == 1.0f) {
                    EXPECT_EQ(mean, 1.0) << context;  // solid stays solid
                }
                // The tolerance is a hundredth of full ink; with two levels that is about 92 dots
                // of the 9216.
                EXPECT_NEAR(mean, amount, 0.01) << context;
            }
        }
    }
}

TEST(HostRender, DiffusionPutsNoDotsOnPaperNextToInk) {
    // A half-grey stretch beside paper: the error never spills onto paper.
    constexpr int kWidth = 64;
    PlaneHalftoner halftoner(kWidth, 2, DitherMethod::kErrorDiffusion, 0);
    std::vector<float> row(kWidth, 0.0f);
    std::fill(row.begin(), row.begin() + 32, 0.5f);
    std::vector<std::uint8_t> out(kWidth);
    for (int y = 0; y < 40; ++y) {
        halftoner.Row(y, row.data(), out.data());
        EXPECT_EQ(std::accumulate(out.begin() + 32, out.end(), 0), 0) << "line " << y;
    }
}

TEST(HostRender, SeparationOfKeyColours) {
    struct Row {
        const char *shows;
        std::uint16_t r, g, b;
        int planes;
        // Planes by index, as the rows below show: 0 cyan, 1 magenta, 2 yellow, 3 black, 4 light
        // cyan, 6 red and 7 green; a one-plane job has its black at index 0. Amounts left out of
        // the braces are 0.
        InkAmounts expected;
    };
    constexpr std::uint16_t kFull = 65535;
    // 52428 is 0.8 of 65535, so 0.2 of the light is to be taken away. In the grey row that is 0.2
    // of each colour; the pale cyan row has 0.5 of light cyan instead, which at a strength of 0.4
    // comes to the same 0.2.
    const Row rows[] = {
        {"white: no ink, four planes", kFull, kFull, kFull, 4, {}},
        {"white: no ink, eight planes", kFull, kFull, kFull, 8, {}},
        {"black: black ink alone, one plane", 0, 0, 0, 1, {1}},
        {"black: black ink alone, six planes", 0, 0, 0, 6, {0, 0, 0, 1}},
        {"black: black ink alone, eight planes", 0, 0, 0, 8, {0, 0, 0, 1}},
        {"cyan: full dark cyan, no light cyan", 0, kFull, kFull, 6, {1, 0, 0, 0, 0, 0}},
        {"pale cyan: light cyan alone", 52428, kFull, kFull, 6, {0, 0, 0, 0, 0.5f, 0}},
        {"red with four planes: magenta and yellow", kFull, 0, 0, 4, {0, 1, 1, 0}},
        {"red with seven planes: red ink alone", kFull, 0, 0, 7, {0, 0, 0, 0, 0, 0, 1}},
        {"green with eight planes: green ink alone", 0, kFull, 0, 8, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"green with seven planes: cyan and yellow", 0, kFull, 0, 7, {1, 0, 1, 0, 0, 0, 0}},
        {"light grey below the black start: no black", 52428, 52428, 52428, 4, {0.2f, 0.2f, 0.2f, 0}},
    };
    for (const Row &row : rows) {
        const InkAmounts inks = SeparatePixel(row.r, row.g, row.b, row.planes);
        // Runs over the whole array and not just the job's planes, so an amount set in a plane the
        // job lacks fails too.
        for (std::size_t i = 0; i < inks.size(); ++i) {
            EXPECT_NEAR(inks[i], row.expected[i], 1e-3) << row.shows << ": plane " << i;
        }
    }
}

TEST(HostRender, SeparationDarkensWithTheInput) {
    // Along a grey ramp the total coverage never falls.
    for (const int planes : {1, 4, 6, 8}) {
        float previous = -1.0f;
        // 65535 is 255 x 257, so the ramp takes 256 values and ends exactly on 0. The counter is a
        // signed int because a 16-bit unsigned one could never go below 0 to end the loop.
        for (int v = 65535; v >= 0; v -= 257) {
            const auto sample = static_cast<std::uint16_t>(v);
            const InkAmounts inks = SeparatePixel(sample, sample, sample, planes);
            // What each ink lets through is multiplied: half of a light ink passes 1 - 0.4 x 0.5 =
            // 0.8, the same as 0.2 of a dark one.
            float transmission = 1.0f;
            for (int i = 0; i < planes; ++i) {
                const float strength = i >= 4 && i < 6 ? 0.4f : 1.0f;  // light inks
                transmission *= 1.0f - strength * inks[static_cast<std::size_t>(i)];
            }
            const float coverage = 1.0f - transmission;
            EXPECT_GE(coverage, previous - 1e-4f) << planes << " planes at " << v;
            previous = coverage;
        }
        EXPECT_NEAR(previous, 1.0f, 1e-4f) << planes << " planes: black covers fully";
    }
}

// A picture whose every pixel holds its own coordinates.
Image CoordinatePicture(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The cast keeps the value modulo 65536, so a coordinate reads back directly only up
            // to 65. The tests look at pixels made from columns and rows 0 to 9.
            image.rgb.push_back(static_cast<std::uint16_t>(x * 1000));
            image.rgb.push_back(static_cast<std::uint16_t>(y * 1000));
            image.rgb.push_back(0);
        }
    }
    return image;
}

TEST(HostRender, FittedImageKeepsAspectAndCentres) {
    // 4 x 2 picture on a 40 x 40 page: 40 x 20 placed, rows 10 to 29.
    const Image picture = CoordinatePicture(4, 2);
    // The scale is the smaller of 40 / 4 and 40 / 2, so each source pixel covers 10 x 10 and the
    // 20 rows left over split into 10 above and 10 below.
    FittedImage fitted(picture, 40, 40);
    std::vector<std::uint16_t> row(40 * 3);
    fitted.Row(9, row.data());
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](std::uint16_t v) { return v == 65535; })) << "above the picture: paper";
    fitted.Row(10, row.data());
    EXPECT_EQ(row[0], 0);            // left edge: source column 0
    EXPECT_EQ(row[39 * 3], 3000);    // right edge: source column 3
    EXPECT_EQ(row[1], 0);            // top: source row 0
    fitted.Row(29, row.data());
    EXPECT_EQ(row[1], 1000);  // bottom: source row 1
    fitted.Row(30, row.data());
    EXPECT_EQ(row[0], 65535);
    // Reduced 100 x 100 picture to 10 x 10: each pixel averages a block of 10.
    const Image big = CoordinatePicture(100, 100);
    FittedImage reduced(big, 10, 10);
    std::vector<std::uint16_t> small(10 * 3);
    reduced.Row(0, small.data());
    EXPECT_EQ(small[0], 4500);  // mean of 0, 1000, ..., 9000
    // The block is averaged down as well as across: source rows 0 to 9 hold 0 to 9000 in green, so
    // output row 0 has 4500 and not 0.
    EXPECT_EQ(small[1], 4500);
}

TEST(HostRender, PageGeometry) {
    const PageGeometry a4 = MakeGeometry(Paper::kA4, 600);
    // 210 mm is 8.268 inches; less 0.25 that is 8.018, and times 600 it is 4810.6, which rounds to
    // 4811. Cutting off the fraction would give 4810.
    EXPECT_EQ(a4.width, 4811);   // (210 mm - 1/4 inch) at 600 dpi
    EXPECT_EQ(a4.height, 6866);  // (297 mm - 1/4 inch)
    const PageGeometry letter = MakeGeometry(Paper::kLetter, 300);
    EXPECT_EQ(letter.width, 2475);
    EXPECT_EQ(letter.height, 3225);
    // Starts as the paper that is not asked for, so the check after parsing fails if ParsePaper
    // returns true without setting it.
    Paper paper = Paper::kA4;
    EXPECT_TRUE(ParsePaper("Letter", paper));
    EXPECT_EQ(paper, Paper::kLetter);
    EXPECT_FALSE(ParsePaper("A3", paper));
}

TEST(HostRender, TestPageShowsItsFeatures) {
    TestPage page(600, 840, "CAPTION");
    std::vector<std::uint16_t> row(600 * 3);
    std::vector<int> inkedLines;
    bool oneAtOddPixel = false;
    for (int y = 0; y < page.Height(); ++y) {
        page.Row(y, row.data());
        int inked = 0, firstInk = -1;
        for (int x = 0; x < 600; ++x) {
            const bool ink = row[static_cast<std::size_t>(x) * 3] != 65535 || row[static_cast<std::size_t>(x) * 3 + 1] != 65535 ||
                             row[static_cast<std::size_t>(x) * 3 + 2] != 65535;
            if (ink && firstInk < 0) firstInk = x;
            inked += ink;
        }
        if (inked) inkedLines.push_back(y);
        // A line counts only if exactly one of its pixels is inked; firstInk is then that pixel's
        // column, so a mark at x = 7 passes and one at x = 8 does not.
        oneAtOddPixel |= inked == 1 && firstInk % 2 == 1;
    }
    ASSERT_FALSE(inkedLines.empty());
    EXPECT_EQ(inkedLines.back(), page.LastInkedLine());
    EXPECT_EQ(page.LastInkedLine() % 16, 4) << "the last band is partly filled";
    int longestGap = 0;
    // The difference between neighbouring inked lines is one more than the blank lines between
    // them: 80 means 79 blank lines, which hold at least four whole bands wherever they begin.
    for (std::size_t i = 1; i < inkedLines.size(); ++i) longestGap = std::max(longestGap, inkedLines[i] - inkedLines[i - 1]);
    EXPECT_GE(longestGap, 5 * 16) << "a blank stretch of several bands";
    EXPECT_TRUE(oneAtOddPixel) << "single-pixel marks at odd positions";
}

}  // namespace
}  // namespace qzout
