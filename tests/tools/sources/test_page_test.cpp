// SPDX-License-Identifier: Apache-2.0
// The built-in test page shows what it promises.
#include "tools/sources/test_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(TestPage, ShowsItsFeatures) {
    TestPage page(600, 840, "CAPTION");
    std::vector<std::uint16_t> row(600 * 3);
    std::vector<int> inkedLines;
    bool oneAtOddPixel = false;
    std::string error;
    // Rows are read from the top down, so inkedLines stays in ascending order and its last entry
    // is the lowest line with ink.
    for (int y = 0; y < page.Format().height; ++y) {
        ASSERT_TRUE(page.Row(y, row.data(), error)) << error;
        int inked = 0, firstInk = -1;
        for (int x = 0; x < 600; ++x) {
            // One channel below 65535 makes a pixel ink, so a pure colour counts as well as black.
            const bool ink = row[static_cast<std::size_t>(x) * 3] != 65535 ||
                             row[static_cast<std::size_t>(x) * 3 + 1] != 65535 ||
                             row[static_cast<std::size_t>(x) * 3 + 2] != 65535;
            if (ink && firstInk < 0) firstInk = x;
            inked += ink;
        }
        if (inked) inkedLines.push_back(y);
        oneAtOddPixel |= inked == 1 && firstInk % 2 == 1;
    }
    // Stops the test here if the page is blank, since back() on an empty vector is undefined.
    ASSERT_FALSE(inkedLines.empty());
    EXPECT_EQ(inkedLines.back(), page.LastInkedLine());
    // Remainder 4 is the fifth line of a 16-line band: 820 = 51 x 16 + 4, for example, leaves 11
    // lines below it blank.
    EXPECT_EQ(page.LastInkedLine() % 16, 4) << "the last band is partly filled";
    int longestGap = 0;
    // Neighbouring inked lines differ by 1, so a gap of 80 means 79 blank lines, which hold at
    // least four whole bands wherever they start.
    for (std::size_t i = 1; i < inkedLines.size(); ++i)
        longestGap = std::max(longestGap, inkedLines[i] - inkedLines[i - 1]);
    EXPECT_GE(longestGap, 5 * 16) << "a blank stretch of several bands";
    EXPECT_TRUE(oneAtOddPixel) << "single-pixel marks at odd positions";
}

}  // namespace
}  // namespace qzout
