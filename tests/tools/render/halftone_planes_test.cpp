// SPDX-License-Identifier: Apache-2.0
// Several planes halftoned together, on every rendering body, give exactly
// what each plane gives alone: the same levels, the same stretches and the same error carried to
// the next rows, on random rows with paper and solid runs, different
// stretches per plane, rows with no ink and stale amounts outside the
// stretches.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/render/halftone.h"

namespace qzout {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;  // a level no plane has
constexpr float kStale = 0.7f;             // an amount left outside a stretch

// A row of one plane: amounts in runs of paper, solid and tones inside a
// random stretch (sometimes the whole row, sometimes none), stale outside.
struct PlaneRow {
    std::vector<float> amounts;
    PixelSpan span;
};

PlaneRow RandomRow(std::mt19937 &random, int width) {
    PlaneRow row{std::vector<float>(static_cast<std::size_t>(width), kStale), {}};
    const int shape = std::uniform_int_distribution<int>(0, 9)(random);
    if (shape == 0) return row;  // no ink
    if (shape <= 3) {
        row.span = {0, width};
    } else {
        const int a = std::uniform_int_distribution<int>(0, width)(random);
        const int b = std::uniform_int_distribution<int>(0, width)(random);
        row.span = {std::min(a, b), std::max(a, b)};
    }
    std::uniform_real_distribution<float> tone(0.0f, 1.0f);
    std::uniform_int_distribution<int> runLength(1, 12);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int x = row.span.begin; x < row.span.end;) {
        const int end = std::min(row.span.end, x + runLength(random));
        const int runKind = kind(random);
        for (; x < end; ++x) {
            float &amount = row.amounts[static_cast<std::size_t>(x)];
            amount = runKind < 2 ? 0.0f : runKind < 3 ? 1.0f : runKind < 4 ? 1.5f : tone(random);
        }
    }
    return row;
}

struct Case {
    const char *what;
    int planes;
    int width;
    int rows;
    DitherMethod method;
    bool mixedMethods;  // every third plane ordered
};

TEST(HalftonePlanes, TogetherIsEachPlaneAlone) {
    const Case cases[] = {
        {"one pixel wide", 6, 1, 40, DitherMethod::kErrorDiffusion, false},
        {"two pixels", 6, 2, 40, DitherMethod::kErrorDiffusion, false},
        {"three pixels", 4, 3, 40, DitherMethod::kErrorDiffusion, false},
        {"one plane", 1, 97, 30, DitherMethod::kErrorDiffusion, false},
        {"four planes", 4, 131, 30, DitherMethod::kErrorDiffusion, false},
        {"six planes", 6, 301, 40, DitherMethod::kErrorDiffusion, false},
        {"seven planes", 7, 64, 30, DitherMethod::kErrorDiffusion, false},
        {"eight planes", 8, 257, 30, DitherMethod::kErrorDiffusion, false},
        {"more planes than one pass takes", 11, 77, 20, DitherMethod::kErrorDiffusion, false},
        {"ordered", 6, 90, 20, DitherMethod::kOrdered, false},
        {"ordered and diffused planes mixed", 6, 120, 20, DitherMethod::kErrorDiffusion, true},
    };
    for (const RenderBody body : kRenderBodies) {
        if (body > SupportedRenderBody()) continue;  // the processor lacks it
        for (const Case &row : cases) {
            for (const std::uint32_t seed : {1u, 2u, 3u}) {
                const std::string context =
                    std::string(RenderBodyName(body)) + ", " + row.what + ", seed " + std::to_string(seed);
                std::mt19937 random(seed);
                std::vector<PlaneHalftoner> alone;
                std::vector<PlaneHalftoner> together;
                for (int plane = 0; plane < row.planes; ++plane) {
                    const int levels = 2 + (plane * 5 + static_cast<int>(seed)) % 15;  // 2 .. 16
                    const DitherMethod method =
                        row.mixedMethods && plane % 3 == 1 ? DitherMethod::kOrdered : row.method;
                    alone.emplace_back(row.width, levels, method, plane);
                    together.emplace_back(row.width, levels, method, plane);
                }
                std::vector<PlaneHalftoner *> togetherPointers;
                for (PlaneHalftoner &halftoner : together) togetherPointers.push_back(&halftoner);
                const auto planeCount = static_cast<std::size_t>(row.planes);
                const auto width = static_cast<std::size_t>(row.width);
                std::vector<std::vector<std::uint8_t>> aloneLevels(planeCount,
                                                                   std::vector<std::uint8_t>(width));
                std::vector<std::vector<std::uint8_t>> togetherLevels = aloneLevels;
                for (int y = 0; y < row.rows; ++y) {
                    std::vector<PlaneRow> planeRows;
                    // Some rows have no ink in any plane.
                    const bool blankRow = std::uniform_int_distribution<int>(0, 7)(random) == 0;
                    for (std::size_t plane = 0; plane < planeCount; ++plane) {
                        planeRows.push_back(blankRow ? PlaneRow{std::vector<float>(width, kStale), {}}
                                                     : RandomRow(random, row.width));
                    }
                    std::vector<const float *> amounts;
                    std::vector<PixelSpan> spans;
                    std::vector<std::uint8_t *> levels;
                    for (std::size_t plane = 0; plane < planeCount; ++plane) {
                        std::fill(aloneLevels[plane].begin(), aloneLevels[plane].end(), kUntouched);
                        std::fill(togetherLevels[plane].begin(), togetherLevels[plane].end(), kUntouched);
                        amounts.push_back(planeRows[plane].amounts.data());
                        spans.push_back(planeRows[plane].span);
                        levels.push_back(togetherLevels[plane].data());
                    }
                    std::vector<PixelSpan> inked(planeCount);
                    PlaneHalftoner::Rows(y, togetherPointers, amounts.data(), spans.data(), levels.data(),
                                         inked.data(), body);
                    for (std::size_t plane = 0; plane < planeCount; ++plane) {
                        const PixelSpan aloneInked =
                            alone[plane].Row(y, planeRows[plane].amounts.data(), planeRows[plane].span,
                                             aloneLevels[plane].data());
                        ASSERT_EQ(inked[plane].Empty(), aloneInked.Empty())
                            << context << ", row " << y << ", plane " << plane;
                        if (!aloneInked.Empty()) {
                            ASSERT_EQ(inked[plane].begin, aloneInked.begin)
                                << context << ", row " << y << ", plane " << plane;
                            ASSERT_EQ(inked[plane].end, aloneInked.end)
                                << context << ", row " << y << ", plane " << plane;
                        }
                        // Untouched bytes too: both write only inside the stretch.
                        ASSERT_EQ(togetherLevels[plane], aloneLevels[plane])
                            << context << ", row " << y << ", plane " << plane;
                    }
                }
            }
        }
    }
}

// A table of the 256 values' amounts like the separation's: 0 up to
// `zeroBelow` (a dark ink under its light one), 1 from `oneFrom`.
std::vector<float> TableOf(int zeroBelow, int oneFrom) {
    std::vector<float> table(256);
    for (int value = 0; value < 256; ++value) {
        table[static_cast<std::size_t>(value)] = value < zeroBelow  ? 0.0f
                                                 : value >= oneFrom ? 1.0f
                                                                    : static_cast<float>(value) / 255.0f;
    }
    return table;
}

TEST(HalftonePlanes, AmountsFromBytesThroughTablesAreTheTablesAmounts) {
    // Rows of 8-bit CMYK pixels in runs (paper, full, tones), each plane
    // reading one channel through its table, against each plane alone on
    // the amounts the table gives; bytes outside a plane's stretch are not
    // its ink and must not be read as such.
    struct BytesCase {
        const char *what;
        int planes;
        int width;
        DitherMethod method;
    };
    const BytesCase cases[] = {
        {"one pixel", 6, 1, DitherMethod::kErrorDiffusion},
        {"one plane: the one-plane loop, paper skipped by its bytes", 1, 150, DitherMethod::kErrorDiffusion},
        {"two planes", 2, 150, DitherMethod::kErrorDiffusion},
        {"four planes", 4, 93, DitherMethod::kErrorDiffusion},
        {"six planes, light inks share channels", 6, 211, DitherMethod::kErrorDiffusion},
        {"ordered", 6, 64, DitherMethod::kOrdered},
    };
    constexpr int kChannelOf[] = {0, 1, 2, 3, 0, 1};
    const std::vector<float> tables[] = {TableOf(103, 256), TableOf(103, 256), TableOf(1, 250),
                                         TableOf(1, 256),   TableOf(1, 256),   TableOf(1, 240)};
    for (const RenderBody body : kRenderBodies) {
        if (body > SupportedRenderBody()) continue;
        for (const BytesCase &row : cases) {
            std::mt19937 random(7);
            const auto planeCount = static_cast<std::size_t>(row.planes);
            const auto width = static_cast<std::size_t>(row.width);
            std::vector<PlaneHalftoner> alone, together;
            std::vector<PlaneHalftoner *> pointers;
            for (int plane = 0; plane < row.planes; ++plane) {
                alone.emplace_back(row.width, 2 + plane * 2, row.method, plane);
                together.emplace_back(row.width, 2 + plane * 2, row.method, plane);
            }
            for (PlaneHalftoner &halftoner : together) pointers.push_back(&halftoner);
            for (int y = 0; y < 40; ++y) {
                std::vector<std::uint8_t> pixels(4 * width);
                std::uniform_int_distribution<int> runLength(1, 10), kind(0, 4), value(0, 255);
                for (std::size_t x = 0; x < width;) {
                    const std::size_t end = std::min(width, x + static_cast<std::size_t>(runLength(random)));
                    const int runKind = kind(random);
                    for (; x < end; ++x) {
                        for (std::size_t c = 0; c < 4; ++c) {
                            pixels[4 * x + c] = static_cast<std::uint8_t>(runKind == 0   ? 0
                                                                          : runKind == 1 ? 255
                                                                                         : value(random));
                        }
                    }
                }
                std::vector<TabledBytes> amounts;
                std::vector<PixelSpan> spans;
                std::vector<std::vector<float>> floats;
                std::vector<std::vector<std::uint8_t>> aloneLevels(
                    planeCount, std::vector<std::uint8_t>(width, kUntouched));
                std::vector<std::vector<std::uint8_t>> togetherLevels = aloneLevels;
                std::vector<std::uint8_t *> levels;
                for (std::size_t plane = 0; plane < planeCount; ++plane) {
                    const int a = std::uniform_int_distribution<int>(0, row.width)(random);
                    const int b = std::uniform_int_distribution<int>(0, row.width)(random);
                    spans.push_back({std::min(a, b), std::max(a, b)});
                    const float *table = tables[plane].data();
                    amounts.push_back(TabledBytes{pixels.data() + kChannelOf[plane], table});
                    floats.emplace_back(width, kStale);
                    for (int x = spans.back().begin; x < spans.back().end; ++x) {
                        floats.back()[static_cast<std::size_t>(x)] =
                            table[pixels[4 * static_cast<std::size_t>(x) +
                                         static_cast<std::size_t>(kChannelOf[plane])]];
                    }
                    levels.push_back(togetherLevels[plane].data());
                }
                std::vector<PixelSpan> inked(planeCount);
                PlaneHalftoner::Rows(y, pointers, amounts.data(), spans.data(), levels.data(), inked.data(),
                                     body);
                for (std::size_t plane = 0; plane < planeCount; ++plane) {
                    const PixelSpan aloneInked =
                        alone[plane].Row(y, floats[plane].data(), spans[plane], aloneLevels[plane].data());
                    const std::string context = std::string(RenderBodyName(body)) + ", " + row.what +
                                                ", row " + std::to_string(y) + ", plane " +
                                                std::to_string(plane);
                    ASSERT_EQ(inked[plane].Empty(), aloneInked.Empty()) << context;
                    if (!aloneInked.Empty()) {
                        ASSERT_EQ(inked[plane].begin, aloneInked.begin) << context;
                        ASSERT_EQ(inked[plane].end, aloneInked.end) << context;
                    }
                    ASSERT_EQ(togetherLevels[plane], aloneLevels[plane]) << context;
                }
            }
        }
    }
}

TEST(HalftonePlanes, ThePlanesOfARowDoNotMix) {
    // A plane's levels depend on its own amounts alone: a tone beside
    // paper, solid or another tone in the other planes gives the same dots.
    constexpr int kWidth = 50;
    PlaneHalftoner alone(kWidth, 6, DitherMethod::kErrorDiffusion, 0);
    std::vector<PlaneHalftoner> together;
    for (int plane = 0; plane < 3; ++plane)
        together.emplace_back(kWidth, 6, DitherMethod::kErrorDiffusion, 0);
    std::vector<PlaneHalftoner *> pointers{&together[0], &together[1], &together[2]};
    const std::vector<float> tone(kWidth, 0.43f), solid(kWidth, 1.0f), other(kWidth, 0.81f);
    const float *amounts[] = {tone.data(), solid.data(), other.data()};
    const PixelSpan spans[] = {{0, kWidth}, {10, 30}, {0, kWidth}};
    for (int y = 0; y < 20; ++y) {
        std::vector<std::uint8_t> aloneLevels(kWidth), first(kWidth), second(kWidth), third(kWidth);
        std::uint8_t *levels[] = {first.data(), second.data(), third.data()};
        PixelSpan inked[3];
        PlaneHalftoner::Rows(y, pointers, amounts, spans, levels, inked);
        alone.Row(y, tone.data(), PixelSpan{0, kWidth}, aloneLevels.data());
        EXPECT_EQ(first, aloneLevels) << "row " << y;
        EXPECT_TRUE(
            std::all_of(second.begin() + 10, second.begin() + 30, [](std::uint8_t l) { return l == 5; }))
            << "row " << y;
    }
}

}  // namespace
}  // namespace qzout
