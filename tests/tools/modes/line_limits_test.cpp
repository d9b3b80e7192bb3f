// SPDX-License-Identifier: Apache-2.0
#include "tools/modes/line_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace qzout {
namespace {

// WidestLine is the boundary of CheckLineWidth for every named mode and both
// band heights: the width it gives passes, one pixel more is refused.
TEST(LineLimits, WidestLineIsTheBoundaryOfTheWidthCheck) {
    for (const NamedMode &named : NamedModes()) {
        const auto format = LookUpJobFormat(named.mode);
        ASSERT_TRUE(format.has_value()) << named.name;
        for (int bandHeight : {8, 16}) {
            const int widest = WidestLine(*format, bandHeight);
            std::string error;
            EXPECT_TRUE(CheckLineWidth(*format, bandHeight, widest, error)) << named.name << ": " << error;
            if (widest < kMaxLineWidth) {
                EXPECT_FALSE(CheckLineWidth(*format, bandHeight, widest + 1, error)) << named.name;
            }
        }
    }
}

// A nine-level plain black plane at 1200 dpi across A4's printable width
// (9617 pixels, four bits per pixel) needs more than a band slot; a one-bit
// plane of the same width fits.
TEST(LineLimits, KnownWidths) {
    const auto standard = LookUpJobFormat(DefaultMode().mode);
    ASSERT_TRUE(standard.has_value());
    std::string error;
    EXPECT_FALSE(CheckLineWidth(*standard, 16, 9617, error));
    EXPECT_NE(error.find("4094"), std::string::npos) << error;
    const auto mono = LookUpJobFormat(FindNamedMode("mono")->mode);
    ASSERT_TRUE(mono.has_value());
    EXPECT_TRUE(CheckLineWidth(*mono, 16, 9617, error)) << error;
    EXPECT_FALSE(CheckLineWidth(*mono, 16, 0, error));
    EXPECT_FALSE(CheckLineWidth(*mono, 16, kMaxLineWidth + 1, error));
}

}  // namespace
}  // namespace qzout
