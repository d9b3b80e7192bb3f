// SPDX-License-Identifier: Apache-2.0
// The paper table: the printable page of each size and the names it is
// found by. (The PPD's test checks the table against the PPD's sizes.)
#include "tools/sources/paper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qzout {
namespace {

TEST(Paper, PrintablePageIsThePaperLessAnEighthOfAnInchOnEverySide) {
    struct Case {
        const char *name;
        int dpi;
        int width, height;  // (points - 18) / 72 x dpi, rounded
    };
    const Case cases[] = {
        {"a4", 600, 4808, 6867},        // 595 x 842 points
        {"Letter", 300, 2475, 3225},    // 8.5 x 11 in
        {"A3", 1200, 13733, 19550},     // 842 x 1191 points
        {"env10", 300, 1163, 2775},     // 297 x 684 points
        {"TABLOID", 600, 6450, 10050},  // 11 x 17 in
    };
    for (const Case &c : cases) {
        const PaperSize *paper = FindPaper(c.name);
        ASSERT_NE(paper, nullptr) << c.name;
        const PageGeometry page = MakeGeometry(*paper, c.dpi);
        EXPECT_EQ(page.width, c.width) << c.name;
        EXPECT_EQ(page.height, c.height) << c.name;
        EXPECT_EQ(page.dpi, c.dpi);
    }
}

TEST(Paper, NamesAreUniqueAndFoundInAnyCase) {
    std::set<std::string> names;
    for (const PaperSize &paper : PaperSizes()) {
        EXPECT_TRUE(names.insert(std::string(paper.name)).second) << paper.name;
        EXPECT_EQ(FindPaper(paper.name), &paper);
        EXPECT_EQ(FindPaper(paper.ppdName), &paper);
        EXPECT_NE(std::string(PaperNames()).find(std::string(paper.name)), std::string::npos);
        EXPECT_GT(paper.PrintableWidthPoints(), 0);
    }
    EXPECT_EQ(&DefaultPaper(), FindPaper("A4"));
    EXPECT_EQ(FindPaper("a7"), nullptr);
    EXPECT_EQ(FindPaper(""), nullptr);
    EXPECT_EQ(FindPaper("a4 "), nullptr);
}

}  // namespace
}  // namespace qzout
