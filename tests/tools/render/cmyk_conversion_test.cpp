// SPDX-License-Identifier: Apache-2.0
// The RGB and grey to CMYK conversion: Ghostscript's own bytes for colours
// measured on its cups device, the shift form of the rounding against the
// division it stands for, every body against the scalar one on random rows,
// and whole rows through the row converter (white stretches skipped, what
// an earlier row left cleared) against the pixel-by-pixel conversion.
#include "tools/render/cmyk_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qzout {
namespace {

using cmyk_conversion::ByteOfFrac;
using cmyk_conversion::CmykOfRgb;
using cmyk_conversion::kFracOne;
using cmyk_conversion::LitStretch;

std::string Hex(const std::uint8_t *bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        text += ' ';
    }
    return text;
}

// Bytes Ghostscript 10.00.0 gave for 8-bit RGB image pixels on its cups
// device (gs -dUseFastColor -sDEVICE=cups -dcupsColorSpace=6
// -dcupsBitsPerColor=8, an image at one device pixel per image pixel).
struct MeasuredColour {
    const char *what;
    std::array<int, 3> rgb;
    std::array<int, 4> cmyk;
};
constexpr MeasuredColour kMeasured[] = {
    {"white", {255, 255, 255}, {0, 0, 0, 0}},
    {"black", {0, 0, 0}, {0, 0, 0, 255}},
    {"grey 127: black alone, rounded up", {127, 127, 127}, {0, 0, 0, 128}},
    {"grey 128: black alone", {128, 128, 128}, {0, 0, 0, 127}},
    {"dark grey", {51, 51, 51}, {0, 0, 0, 204}},
    {"red", {255, 0, 0}, {0, 255, 255, 0}},
    {"green", {0, 255, 0}, {255, 0, 255, 0}},
    {"blue", {0, 0, 255}, {255, 255, 0, 0}},
    {"dark green (0.1, 0.4, 0.1)", {26, 102, 26}, {161, 85, 161, 68}},
    {"half red: the rounding of both inks", {128, 0, 0}, {95, 224, 224, 31}},
    {"skin", {204, 153, 102}, {45, 96, 147, 6}},
    {"steel blue", {64, 128, 191}, {184, 120, 57, 7}},
    {"violet", {77, 26, 153}, {158, 209, 82, 20}},
    {"light yellow", {255, 255, 128}, {0, 0, 127, 0}},
};

TEST(CmykConversion, GivesGhostscriptsBytes) {
    for (const MeasuredColour &colour : kMeasured) {
        const std::array<std::uint8_t, 4> cmyk = CmykOfRgb(colour.rgb[0], colour.rgb[1], colour.rgb[2]);
        for (std::size_t ink = 0; ink < 4; ++ink)
            EXPECT_EQ(cmyk[ink], colour.cmyk[ink]) << colour.what << ", ink " << ink;
    }
}

TEST(CmykConversion, GreysAreBlackAlone) {
    for (int grey = 0; grey < 256; ++grey) {
        const std::array<std::uint8_t, 4> cmyk = CmykOfRgb(grey, grey, grey);
        EXPECT_EQ(cmyk[0] | cmyk[1] | cmyk[2], 0) << "grey " << grey;
        EXPECT_EQ(cmyk[3], cmyk_conversion::BlackOfGrey(grey)) << "grey " << grey;
        if (grey > 0) {
            EXPECT_LE(cmyk[3], CmykOfRgb(grey - 1, grey - 1, grey - 1)[3]) << "grey " << grey;
        }
    }
}

// Ghostscript's black for a grey value is its complement, so that grey
// raster prints as it did when the filter took black as 1 - grey.
TEST(CmykConversion, TheBlackOfAGreyIsItsComplement) {
    for (int grey = 0; grey < 256; ++grey) EXPECT_EQ(cmyk_conversion::BlackOfGrey(grey), 255 - grey) << grey;
}

TEST(CmykConversion, ShiftRoundingIsTheDivision) {
    for (int frac = 0; frac <= kFracOne; ++frac) {
        const int wide = (frac << 1) + (frac >> 11);
        ASSERT_EQ(ByteOfFrac(frac), (wide * 255 + 32767) / 65535) << "fixed-point ink " << frac;
    }
    EXPECT_EQ(ByteOfFrac(kFracOne), 255);
}

TEST(CmykConversion, EveryBodyGivesTheScalarBytes) {
    constexpr std::uint32_t kSeed = 20270104;
    std::mt19937 random(kSeed);
    // Widths around the vector step and its reach, stretches starting at
    // every alignment.
    for (const int width : {1, 7, 8, 9, 10, 11, 17, 33, 250, 1021}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
            const int kind = trial % 4;  // random, greys, near-white, near-black
            for (std::size_t x = 0; x < rgb.size(); x += 3) {
                const int base = static_cast<int>(random() & 0xFF);
                for (std::size_t c = 0; c < 3; ++c) {
                    const int noise = static_cast<int>(random() % 7) - 3;
                    const int value = kind == 0   ? static_cast<int>(random() & 0xFF)
                                      : kind == 1 ? base
                                      : kind == 2 ? 250 + static_cast<int>(random() % 6)
                                                  : std::clamp(5 + noise, 0, 255);
                    rgb[x + c] = static_cast<std::uint8_t>(value);
                }
            }
            const int begin = static_cast<int>(random() % static_cast<unsigned>(width));
            const int end = begin + static_cast<int>(random() % static_cast<unsigned>(width - begin + 1));
            std::vector<std::uint8_t> scalar(static_cast<std::size_t>(width) * 4, 0xAA);
            cmyk_conversion::RgbStretchScalar(rgb.data(), begin, end, scalar.data());
            for (int x = 0; x < width; ++x) {
                const std::array<std::uint8_t, 4> pixel =
                    CmykOfRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
                for (int ink = 0; ink < 4; ++ink) {
                    const std::uint8_t expected =
                        x >= begin && x < end ? pixel[static_cast<std::size_t>(ink)] : 0xAA;
                    ASSERT_EQ(scalar[static_cast<std::size_t>(4 * x + ink)], expected)
                        << "scalar body, seed " << kSeed << ", pixel " << x << " of [" << begin << ", " << end
                        << ")";
                }
            }
            for (const RenderBody body : kRenderBodies) {
                if (body > SupportedRenderBody()) continue;
                std::vector<std::uint8_t> cmyk(scalar.size(), 0xAA);
                cmyk_conversion::RgbStretchBodyFor(body)(rgb.data(), begin, end, cmyk.data());
                ASSERT_EQ(cmyk, scalar)
                    << RenderBodyName(body) << " body, seed " << kSeed << ", width " << width << ", ["
                    << begin << ", " << end << "), input " << Hex(rgb.data(), rgb.size());
            }
        }
    }
}

TEST(CmykConversion, LitStretchFindsTheFirstAndLastInkedPixel) {
    struct Case {
        const char *what;
        int width;
        int channels;
        std::vector<int> inked;  // pixels that are not white
        PixelSpan expected;
    };
    const Case cases[] = {
        {"white RGB row", 100, 3, {}, {}},
        {"white grey row", 100, 1, {}, {}},
        {"one pixel at the start", 100, 3, {0}, {0, 1}},
        {"one pixel at the end", 100, 3, {99}, {99, 100}},
        {"two pixels past a block of white", 100, 3, {17, 82}, {17, 83}},
        {"grey pixels", 40, 1, {3, 35}, {3, 36}},
        {"a row shorter than a block", 5, 3, {2}, {2, 3}},
        {"pixels just inside the vector blocks' ends", 96, 3, {32, 63}, {32, 64}},
        {"grey pixels just outside them", 97, 1, {31, 65}, {31, 66}},
        {"one pixel past whole blocks", 65, 3, {64}, {64, 65}},
        {"a pixel in the last third of a block's RGB bytes", 96, 3, {60}, {60, 61}},
    };
    for (const RenderBody body : kRenderBodies) {
        if (body > SupportedRenderBody()) continue;
        const cmyk_conversion::LitStretchBody litStretch = cmyk_conversion::LitStretchBodyFor(body);
        for (const Case &row : cases) {
            for (int channel = 0; channel < row.channels; ++channel) {
                std::vector<std::uint8_t> light(static_cast<std::size_t>(row.width * row.channels), 0xFF);
                for (const int x : row.inked)
                    light[static_cast<std::size_t>(x * row.channels + channel)] = 0xFE;
                const PixelSpan span = litStretch(light.data(), row.width, row.channels);
                EXPECT_EQ(span.begin, row.expected.begin)
                    << RenderBodyName(body) << ", " << row.what << ", channel " << channel;
                EXPECT_EQ(span.end, row.expected.end)
                    << RenderBodyName(body) << ", " << row.what << ", channel " << channel;
                EXPECT_EQ(span.begin, LitStretch(light.data(), row.width, row.channels).begin) << row.what;
                EXPECT_EQ(span.end, LitStretch(light.data(), row.width, row.channels).end) << row.what;
            }
        }
    }
}

// Rows in turn through one converter: each row's CMYK must be the whole
// row's conversion, whatever the rows before left.
TEST(CmykConversion, RowConverterGivesEveryPixelsConversion) {
    constexpr int kWidth = 203;
    struct Stretch {
        int begin;
        int end;
    };
    // Stretches of colour on white, one row each, in this order.
    const std::vector<Stretch> rows = {
        {0, kWidth}, {50, 60}, {0, 0}, {190, 203}, {0, 5}, {100, 101}, {20, 180}, {0, 0}, {30, 40},
    };
    for (const ColourSpace space : {ColourSpace::kRgb, ColourSpace::kGrey}) {
        const int channels = space == ColourSpace::kRgb ? 3 : 1;
        for (const RenderBody body : kRenderBodies) {
            CmykRowConverter converter(space, kWidth, body);
            std::mt19937 random(7);
            for (std::size_t index = 0; index < rows.size(); ++index) {
                std::vector<std::uint8_t> light(static_cast<std::size_t>(kWidth * channels), 0xFF);
                for (int x = rows[index].begin; x < rows[index].end; ++x) {
                    for (int c = 0; c < channels; ++c)
                        light[static_cast<std::size_t>(x * channels + c)] =
                            static_cast<std::uint8_t>(random() % 255);
                }
                const std::uint8_t *cmyk = converter.Convert(light.data());
                for (int x = 0; x < kWidth; ++x) {
                    const std::uint8_t *pixel = light.data() + x * channels;
                    const std::array<std::uint8_t, 4> expected =
                        channels == 3 ? CmykOfRgb(pixel[0], pixel[1], pixel[2])
                                      : CmykOfRgb(pixel[0], pixel[0], pixel[0]);
                    for (int ink = 0; ink < 4; ++ink) {
                        ASSERT_EQ(cmyk[4 * x + ink], expected[static_cast<std::size_t>(ink)])
                            << (channels == 3 ? "RGB" : "grey") << ", " << RenderBodyName(body)
                            << " body, row " << index << ", pixel " << x << ", ink " << ink;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qzout
