// SPDX-License-Identifier: Apache-2.0
// Halftoning a plane to its levels: the mean kept, paper and solid kept.
#include "tools/render/halftone.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(Halftone, KeepsTheMeanLevelAndTheExtremes) {
    constexpr int kSize = 96;
    for (const DitherMethod method : {DitherMethod::kErrorDiffusion, DitherMethod::kOrdered}) {
        for (const int levels : {2, 5, 6, 9, 16}) {
            for (const float amount : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f}) {
                // Each combination gets a halftoner of its own, as error diffusion carries what is
                // left over from one row into the next; the rows must then be fed from 0 upwards.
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
                // Dividing by levels - 1 puts every level count on the scale of the input: with 5
                // levels an amount of 0.5 should average level 2, and 2 / 4 gives 0.5 back.
                const double mean = sum / (kSize * kSize) / (levels - 1);
                const std::string context =
                    std::string(method == DitherMethod::kOrdered ? "ordered" : "diffusion") + ", " +
                    std::to_string(levels) + " levels, amount " + std::to_string(amount);
                if (amount == 0.0f) {
                    EXPECT_EQ(sum, 0) << context;  // paper stays paper
                }
                if (amount == 1.0f) {
                    // Exact equality holds only when each pixel is at the top level; the sum is a
                    // whole number that a double holds without rounding.
                    EXPECT_EQ(mean, 1.0) << context;  // solid stays solid
                }
                EXPECT_NEAR(mean, amount, 0.01) << context;
            }
        }
    }
}

TEST(Halftone, DiffusionPutsNoDotsOnPaperNextToInk) {
    // A half-grey stretch beside paper: the error never spills onto paper.
    constexpr int kWidth = 64;
    PlaneHalftoner halftoner(kWidth, 2, DitherMethod::kErrorDiffusion, 0);
    std::vector<float> row(kWidth, 0.0f);
    std::fill(row.begin(), row.begin() + 32, 0.5f);
    std::vector<std::uint8_t> out(kWidth);
    // Forty rows through the same halftoner give any error passed down or sideways time to build
    // up into a dot on the paper half.
    for (int y = 0; y < 40; ++y) {
        halftoner.Row(y, row.data(), out.data());
        // Levels are unsigned, so the sum is 0 only if all 32 paper pixels are.
        EXPECT_EQ(std::accumulate(out.begin() + 32, out.end(), 0), 0) << "line " << y;
    }
}

}  // namespace
}  // namespace qzout
