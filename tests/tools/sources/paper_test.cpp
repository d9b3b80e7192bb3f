// The printable page of each paper size.
#include "tools/sources/paper.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(Paper, PageGeometry) {
    const PageGeometry a4 = MakeGeometry(Paper::kA4, 600);
    EXPECT_EQ(a4.width, 4811);   // (210 mm - 1/4 inch) at 600 dpi
    EXPECT_EQ(a4.height, 6866);  // (297 mm - 1/4 inch)
    const PageGeometry letter = MakeGeometry(Paper::kLetter, 300);
    EXPECT_EQ(letter.width, 2475);
    EXPECT_EQ(letter.height, 3225);
    Paper paper = Paper::kA4;
    EXPECT_TRUE(ParsePaper("Letter", paper));
    EXPECT_EQ(paper, Paper::kLetter);
    EXPECT_FALSE(ParsePaper("A3", paper));
}

}  // namespace
}  // namespace qzout
