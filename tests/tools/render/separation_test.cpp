// SPDX-License-Identifier: Apache-2.0
// Separation into inks: key colours, coverage rising with darkness,
// input already in inks (CMYK, grey) taken as it is where the job allows,
// and 8-bit CMYK separated from its bytes as from its samples.
#include "tools/render/separation.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

// Checks each way into the separation against a simpler one. Single pixels, given as 16-bit RGB or
// as ink and grey amounts from 0 to 1, are held to known inks; whole rows are then held to the
// pixel calls, the instruction-set bodies to the scalar body, and CMYK bytes to the same values as
// samples. Plane numbers mean the same throughout: 0 to 3 are cyan, magenta, yellow and black, 4
// and 5 light cyan and light magenta, 6 red and 7 green, but with one plane black is at 0.
TEST(Separation, KeyColours) {
    struct Row {
        const char *shows;
        std::uint16_t r, g, b;
        int planes;
        // Planes left out of the braces are expected to be 0. The check runs over the whole of
        // InkAmounts, so ink in a plane beyond the row's count fails too.
        InkAmounts expected;
    };
    constexpr std::uint16_t kFull = 65535;
    // Pale cyan: 52428 / 65535 leaves 0.8 of the red, so 0.2 of cyan is wanted, and light ink of
    // 0.4 strength makes it with an amount of 0.5. The light grey wants the same 0.2 from each of
    // three inks.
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
        for (std::size_t i = 0; i < inks.size(); ++i) {
            EXPECT_NEAR(inks[i], row.expected[i], 1e-3) << row.shows << ": plane " << i;
        }
    }
}

TEST(Separation, DarkensWithTheInput) {
    // Along a grey ramp the total coverage never falls.
    for (const int planes : {1, 4, 6, 8}) {
        // Lower than any coverage, so the first step, white, has nothing to fall below.
        float previous = -1.0f;
        // 65535 is 255 x 257, so the steps land on 0 exactly and the last coverage is that of
        // black. The counter is an int since it has to go below 0 to end the loop, where an
        // unsigned 16-bit one would wrap round.
        for (int v = 65535; v >= 0; v -= 257) {
            const auto sample = static_cast<std::uint16_t>(v);
            const InkAmounts inks = SeparatePixel(sample, sample, sample, planes);
            float transmission = 1.0f;
            for (int i = 0; i < planes; ++i) {
                const float strength = i >= 4 && i < 6 ? 0.4f : 1.0f;  // light inks
                // Each ink lets through a share of what the others left: two full-strength inks at
                // 0.5 pass 0.5 x 0.5 = 0.25 and cover 0.75. This makes a mix of colours comparable
                // with black ink alone.
                transmission *= 1.0f - strength * inks[static_cast<std::size_t>(i)];
            }
            const float coverage = 1.0f - transmission;
            EXPECT_GE(coverage, previous - 1e-4f) << planes << " planes at " << v;
            previous = coverage;
        }
        EXPECT_NEAR(previous, 1.0f, 1e-4f) << planes << " planes: black covers fully";
    }
}

TEST(Separation, InputInInksSkipsWhatItDoesNotNeed) {
    struct Row {
        const char *shows;
        float c, m, y, k;
        int planes;
        InkAmounts expected;
    };
    // With one plane the colours count by their share of brightness and black then darkens what is
    // left: full magenta leaves 1 - 0.587 = 0.413, half black halves that to 0.2065, and the ink
    // is 0.7935. With six planes, 0.2 of cyan is 0.5 of light cyan, as 0.2 / 0.4 = 0.5.
    const Row rows[] = {
        {"four planes take CMYK unchanged", 0.3f, 0.7f, 0.1f, 0.45f, 4, {0.3f, 0.7f, 0.1f, 0.45f}},
        {"black stays black with no grey replacement", 0.5f, 0.5f, 0.5f, 0.0f, 4, {0.5f, 0.5f, 0.5f, 0}},
        {"one plane: black ink", 0, 0, 0, 1, 1, {1}},
        {"one plane: no ink", 0, 0, 0, 0, 1, {0}},
        {"one plane: full cyan darkens by red's share", 1, 0, 0, 0, 1, {0.299f}},
        {"one plane: half black over full magenta", 0, 1, 0, 0.5f, 1, {1 - 0.5f * (1 - 0.587f)}},
        {"six planes: pale cyan becomes light cyan", 0.2f, 0, 0, 0, 6, {0, 0, 0, 0, 0.5f, 0}},
        {"seven planes: magenta and yellow become red", 0, 1, 1, 0, 7, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Row &row : rows) {
        const InkAmounts inks = SeparateCmyk(row.c, row.m, row.y, row.k, row.planes);
        for (std::size_t i = 0; i < inks.size(); ++i) {
            EXPECT_NEAR(inks[i], row.expected[i], 1e-5) << row.shows << ": plane " << i;
        }
    }
    // Light and dark ink together make the amount asked for (light ink at
    // 40 % strength): (1 - dark) x (1 - 0.4 light) = 1 - amount.
    for (float amount = 0.0f; amount <= 1.0f; amount += 0.0625f) {
        // Cyan 0.2 as light ink alone gives (1 - 0) x (1 - 0.4 x 0.5) = 0.8. The step of 1/16 is
        // exact in a float, so the loop does reach 1, where the product has to be 0; light ink
        // cannot do that, so the dark ink must be full.
        const InkAmounts inks = SeparateCmyk(amount, amount, 0, 0, 6);
        EXPECT_NEAR((1 - inks[0]) * (1 - 0.4f * inks[4]), 1 - amount, 1e-5) << "cyan " << amount;
        EXPECT_NEAR((1 - inks[1]) * (1 - 0.4f * inks[5]), 1 - amount, 1e-5) << "magenta " << amount;
    }
}

TEST(Separation, GreyIsRgbGreyOrOneDarkness) {
    for (int level = 0; level <= 255; level += 15) {
        const float grey = static_cast<float>(level) / 255.0f;
        EXPECT_NEAR(SeparateGrey(grey, 1)[0], 1.0f - grey, 1e-6) << level;
        for (const int planes : {4, 6, 8}) {
            // Compared for equality, not nearness: with several planes a grey must give the very
            // floats that RGB with three equal channels gives. One plane is checked apart, as the
            // darkness 1 - grey.
            EXPECT_EQ(SeparateGrey(grey, planes), SeparateRgb(grey, grey, grey, planes))
                << level << ", " << planes;
        }
    }
}

TEST(Separation, RowsOfEveryColourSpaceAndDepth) {
    // A row separated whole matches its pixels one by one, with the samples
    // read against the declared top value (8 and 16 bits).
    struct Row {
        ColourSpace space;
        int maxSample;
        int planes;
    };
    const Row rows[] = {
        {ColourSpace::kRgb, 65535, 6},  {ColourSpace::kRgb, 255, 4},  {ColourSpace::kCmyk, 255, 4},
        {ColourSpace::kCmyk, 65535, 8}, {ColourSpace::kGrey, 255, 1}, {ColourSpace::kGrey, 4095, 6},
    };
    constexpr int kWidth = 17;
    for (const Row &row : rows) {
        const int channels = ChannelsOf(row.space);
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(kWidth * channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The top value plus one is a power of two and 7919 is odd, so no value repeats within
            // a row of at most 68 samples. For a top of 255 the second sample is 7919 mod 256 =
            // 239.
            samples[i] =
                static_cast<std::uint16_t>((i * 7919u) % static_cast<std::size_t>(row.maxSample + 1));
        }
        // White pixels at both ends, and a cyan-free (or dark) stretch at the
        // left: the stretches the planes' ink may be in are narrower than the row.
        const auto white = static_cast<std::uint16_t>(row.space == ColourSpace::kCmyk ? 0 : row.maxSample);
        for (const int x : {0, 1, 2, kWidth - 2, kWidth - 1}) {
            for (int c = 0; c < channels; ++c) samples[static_cast<std::size_t>(x * channels + c)] = white;
        }
        // Only the first channel is cleared. In the four-plane CMYK row cyan then has no ink
        // before pixel 7 while magenta has some from pixel 3, so one stretch shared by all planes
        // would not describe the row tightly.
        for (int x = 3; x < 7; ++x) samples[static_cast<std::size_t>(x * channels)] = 0;
        // An amount is never negative, so a cell still at -1 was not written.
        std::vector<std::vector<float>> amounts(static_cast<std::size_t>(row.planes),
                                                std::vector<float>(kWidth, -1));
        std::vector<float *> amountRows(amounts.size());
        for (std::size_t plane = 0; plane < amounts.size(); ++plane)
            amountRows[plane] = amounts[plane].data();
        const PlaneSpans spans =
            SeparateRow(samples.data(), row.space, row.maxSample, kWidth, row.planes, amountRows.data());
        // A float, so that the divisions below do not round down to whole numbers.
        const float top = static_cast<float>(row.maxSample);
        for (int x = 0; x < kWidth; ++x) {
            const std::uint16_t *pixel = samples.data() + x * channels;
            InkAmounts expected;
            if (row.space == ColourSpace::kRgb) {
                expected = SeparateRgb(pixel[0] / top, pixel[1] / top, pixel[2] / top, row.planes);
            } else if (row.space == ColourSpace::kCmyk) {
                expected =
                    SeparateCmyk(pixel[0] / top, pixel[1] / top, pixel[2] / top, pixel[3] / top, row.planes);
            } else {
                expected = SeparateGrey(pixel[0] / top, row.planes);
            }
            // Outside its stretch a plane's amount is 0 and not written.
            for (int plane = 0; plane < row.planes; ++plane) {
                // The end is one past the last pixel, so a span with equal ends holds no pixel and
                // the plane has no ink in the row.
                const PixelSpan span = spans[static_cast<std::size_t>(plane)];
                const bool inside = x >= span.begin && x < span.end;
                const float made = amounts[static_cast<std::size_t>(plane)][static_cast<std::size_t>(x)];
                EXPECT_EQ(inside ? made : 0.0f, expected[static_cast<std::size_t>(plane)])
                    << "pixel " << x << " plane " << plane;
                // Clearing the outside to 0 would fail here as well: the span alone tells a caller
                // where the zeros are, and the cells there keep whatever they held.
                if (!inside) {
                    EXPECT_EQ(made, -1.0f) << "pixel " << x << " plane " << plane;
                }
            }
        }
    }
    // 16-bit RGB through the row is the per-pixel separation of the samples.
    const std::uint16_t orange[3] = {65535, 32768, 0};
    float cells[6][1];
    float *planes[6] = {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]};
    SeparateRow(orange, ColourSpace::kRgb, 65535, 1, 6, planes);
    const InkAmounts direct = SeparatePixel(orange[0], orange[1], orange[2], 6);
    for (int plane = 0; plane < 6; ++plane)
        EXPECT_EQ(cells[plane][0], direct[static_cast<std::size_t>(plane)]);
}

TEST(Separation, EveryBodyGivesTheScalarBodysAmounts) {
    // Each instruction set's body against the scalar one, bit for bit, on
    // random rows of every colour space, plane count and depth (8-bit CMYK
    // and grey also, where the tables take over for some plane counts).
    std::mt19937 random(20261219);
    constexpr int kWidth = 203;  // not a multiple of a vector's pixels
    for (const RenderBody body : kRenderBodies) {
        // Relies on the bodies being ordered by what they need: one above the supported body is
        // passed over, as its instructions may not exist on this machine.
        if (body > SupportedRenderBody()) continue;
        for (const ColourSpace space : {ColourSpace::kRgb, ColourSpace::kCmyk, ColourSpace::kGrey}) {
            for (const int maxSample : {255, 4095, 65535}) {
                for (int planes = 1; planes <= kMaxPlanes; ++planes) {
                    const int channels = ChannelsOf(space);
                    std::vector<std::uint16_t> samples(static_cast<std::size_t>(kWidth * channels));
                    // The generator's sequence is fixed by the standard, but how a distribution
                    // maps it to a range is left to the library, so a seed repeats its rows only
                    // with the same library.
                    std::uniform_int_distribution<int> sample(0, maxSample);
                    for (std::uint16_t &value : samples) value = static_cast<std::uint16_t>(sample(random));
                    std::vector<std::vector<float>> made(static_cast<std::size_t>(planes),
                                                         std::vector<float>(kWidth, -1));
                    // Copied before either body runs, so both start from -1 and the comparison
                    // also catches a cell that only one of them writes.
                    std::vector<std::vector<float>> scalar = made;
                    std::vector<float *> madeRows, scalarRows;
                    for (int plane = 0; plane < planes; ++plane) {
                        madeRows.push_back(made[static_cast<std::size_t>(plane)].data());
                        scalarRows.push_back(scalar[static_cast<std::size_t>(plane)].data());
                    }
                    RowSeparator(space, maxSample, planes, body)
                        .Separate(samples.data(), kWidth, madeRows.data());
                    RowSeparator(space, maxSample, planes, RenderBody::kScalar)
                        .Separate(samples.data(), kWidth, scalarRows.data());
                    for (int plane = 0; plane < planes; ++plane) {
                        const auto index = static_cast<std::size_t>(plane);
                        // Comparing bytes is stricter than comparing floats: 0 and -0 are equal as
                        // numbers but differ here.
                        EXPECT_EQ(
                            0, std::memcmp(made[index].data(), scalar[index].data(), kWidth * sizeof(float)))
                            << RenderBodyName(body) << ": space " << static_cast<int>(space) << ", top "
                            << maxSample << ", " << planes << " planes, plane " << plane;
                    }
                }
            }
        }
    }
}

// Where one channel of a random CMYK row has its ink.
enum class InkShape { kWhite, kInside, kFromLeftEdge, kToRightEdge, kWholeRow, kOnePixel };
// The test draws its shapes from this list, so a shape added to the enum is not tried until it is
// added here and to the switch in InkChannel.
constexpr InkShape kInkShapes[] = {InkShape::kWhite,       InkShape::kInside,   InkShape::kFromLeftEdge,
                                   InkShape::kToRightEdge, InkShape::kWholeRow, InkShape::kOnePixel};

// Channel `channel` of a row of `width` CMYK byte pixels inked in `shape`:
// a stretch whose end pixels have ink and whose inside has holes of 0.
void InkChannel(std::vector<std::uint8_t> &pixels, int width, int channel, InkShape shape,
                std::mt19937 &random) {
    // Both limits can be drawn, so low must not exceed high.
    const auto pixel = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    int begin = 0;
    int end = width;
    switch (shape) {
        case InkShape::kWhite:
            // Leaves the channel as it was, which is white only because the caller hands over
            // pixels filled with 0.
            return;
        case InkShape::kInside:
            begin = pixel(0, width - 1);
            // Starting from begin + 1 keeps the stretch from being empty. At width 1 the only
            // outcome is 0 to 1, so this shape may also touch the row's edges.
            end = pixel(begin + 1, width);
            break;
        case InkShape::kFromLeftEdge:
            end = pixel(1, width);
            break;
        case InkShape::kToRightEdge:
            begin = pixel(0, width - 1);
            break;
        case InkShape::kWholeRow:
            break;
        case InkShape::kOnePixel:
            begin = pixel(0, width - 1);
            end = begin + 1;
            break;
    }
    for (int x = begin; x < end; ++x) {
        const bool edge = x == begin || x == end - 1;
        // An end pixel gets 1 to 255, never 0, so the inked stretch is exactly begin to end.
        // Inside it about one pixel in three is a hole, which a scan must not take for the end of
        // the ink.
        const int value = edge || pixel(0, 2) != 0 ? pixel(1, 255) : 0;
        pixels[static_cast<std::size_t>(4 * x + channel)] = static_cast<std::uint8_t>(value);
    }
}

std::string Hex(const std::vector<std::uint8_t> &bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // Two digits and the closing zero fit. The padding to two digits keeps each pixel at eight
        // characters, so a printed row can be split back into its bytes.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(Separation, CmykBytesGiveTheAmountsAndStretchesOfTheirSamples) {
    // Random rows whose channels are each white, inked inside the row, from
    // its left edge, to its right edge, over the whole row or at one pixel,
    // at widths around the 16-pixel blocks the byte scan tests at once, on
    // every body: separated from the bytes (or their stretches alone) and
    // from the same values as samples, every stretch and every amount is
    // the same, and nothing outside the stretches is written.
    constexpr unsigned kSeed = 20261219;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<std::size_t> shapeOf(0, std::size(kInkShapes) - 1);
    for (const RenderBody body : kRenderBodies) {
        if (body > SupportedRenderBody()) continue;
        for (const int width : {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 64, 203}) {
            for (const int planes : {4, 5, 6}) {
                const RowSeparator separator(ColourSpace::kCmyk, 255, planes, body);
                ASSERT_TRUE(separator.SeparatesCmykBytes()) << planes << " planes";
                for (int trial = 0; trial < 300; ++trial) {
                    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 4, 0);
                    for (int channel = 0; channel < 4; ++channel)
                        InkChannel(pixels, width, channel, kInkShapes[shapeOf(random)], random);
                    const std::vector<std::uint16_t> samples(pixels.begin(), pixels.end());
                    std::vector<std::vector<float>> fromBytes(
                        static_cast<std::size_t>(planes),
                        std::vector<float>(static_cast<std::size_t>(width), -1));
                    std::vector<std::vector<float>> fromSamples = fromBytes;
                    std::vector<float *> byteRows, sampleRows;
                    for (int plane = 0; plane < planes; ++plane) {
                        byteRows.push_back(fromBytes[static_cast<std::size_t>(plane)].data());
                        sampleRows.push_back(fromSamples[static_cast<std::size_t>(plane)].data());
                    }
                    const PlaneSpans byteSpans =
                        separator.SeparateCmykBytes(pixels.data(), width, byteRows.data());
                    const PlaneSpans sampleSpans =
                        separator.Separate(samples.data(), width, sampleRows.data());
                    const PlaneSpans onlySpans = separator.CmykByteSpans(pixels.data(), width);
                    for (int plane = 0; plane < kMaxPlanes; ++plane) {
                        const auto index = static_cast<std::size_t>(plane);
                        // Made only when an assertion fails.
                        const auto where = [&] {
                            return std::string(RenderBodyName(body)) + ", seed " + std::to_string(kSeed) +
                                   ", width " + std::to_string(width) + ", " + std::to_string(planes) +
                                   " planes, trial " + std::to_string(trial) + ", plane " +
                                   std::to_string(plane) + ", row " + Hex(pixels);
                        };
                        ASSERT_EQ(byteSpans[index].begin, sampleSpans[index].begin) << where();
                        ASSERT_EQ(byteSpans[index].end, sampleSpans[index].end) << where();
                        ASSERT_EQ(onlySpans[index].begin, sampleSpans[index].begin) << where();
                        ASSERT_EQ(onlySpans[index].end, sampleSpans[index].end) << where();
                        if (plane >= planes) continue;
                        ASSERT_EQ(0, std::memcmp(fromBytes[index].data(), fromSamples[index].data(),
                                                 static_cast<std::size_t>(width) * sizeof(float)))
                            << where();
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qzout
