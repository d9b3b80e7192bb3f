// Separation into inks: key colours, and coverage rising with darkness.
#include "tools/render/separation.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(Separation, KeyColours) {
    struct Row {
        const char *shows;
        std::uint16_t r, g, b;
        int planes;
        InkAmounts expected;
    };
    constexpr std::uint16_t kFull = 65535;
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
        float previous = -1.0f;
        for (int v = 65535; v >= 0; v -= 257) {
            const auto sample = static_cast<std::uint16_t>(v);
            const InkAmounts inks = SeparatePixel(sample, sample, sample, planes);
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

}  // namespace
}  // namespace qzout
