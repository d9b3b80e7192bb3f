// SPDX-License-Identifier: Apache-2.0
// The filter's page bounds against the PPD the build made, read through
// libcups' PPD interface: the largest paper is the widest and the longest
// of its sizes, and its resolutions are the printer's; then each bound
// refuses the first page past it and lets the page at it through.
#include "tools/cups/page_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tools/sources/paper.h"

// libcups marks its PPD interface deprecated; a filter's PPD has no other.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace qzout {
namespace {

// Ties the constants that PageBounds works with to the built PPD, so a paper or resolution changed
// on one side only fails here.
TEST(PageBounds, TheLargestPaperAndTheResolutionsAreThePpds) {
    ppd_file_t *ppd = ppdOpenFile(QZ_PPD_PATH);
    ASSERT_NE(ppd, nullptr) << QZ_PPD_PATH;
    float widest = 0;
    float longest = 0;
    // Width and length are maximised separately, so the two may come from different sizes: the
    // bound is a rectangle that every size fits in, not necessarily a paper on the list.
    for (int i = 0; i < ppd->num_sizes; ++i) {
        widest = std::max(widest, ppd->sizes[i].width);
        longest = std::max(longest, ppd->sizes[i].length);
    }
    // The PPD holds its sizes as float, so the table's values are brought to the same precision
    // before the exact comparison.
    EXPECT_EQ(widest, static_cast<float>(LargestPaper().widthPoints));
    EXPECT_EQ(longest, static_cast<float>(LargestPaper().heightPoints));
    std::set<int> resolutions;
    // A PPD without the option leaves the set empty, which the comparison below then reports. The
    // stoi call reads the leading digits of a choice and stops at the first other character, so
    // "600dpi" gives 600.
    if (const ppd_option_t *option = ppdFindOption(ppd, "Resolution")) {
        for (int i = 0; i < option->num_choices; ++i)
            resolutions.insert(std::stoi(option->choices[i].choice));
    }
    EXPECT_EQ(resolutions, std::set<int>(kPrinterResolutions.begin(), kPrinterResolutions.end()));
    ppdClose(ppd);
}

// Both directions get the same dpi; a test that needs them unequal changes dpiY afterwards.
RasterPageFacts Page(unsigned paperWidth, unsigned paperLength, int dpi, int width, int height,
                     int copies = 1) {
    RasterPageFacts page;
    page.pageSize = {paperWidth, paperLength};
    page.dpiX = page.dpiY = dpi;
    page.width = width;
    page.height = height;
    page.copies = copies;
    return page;
}

TEST(PageBounds, EachBoundRefusesThePagePastIt) {
    struct Row {
        const char *shows;
        RasterPageFacts page;
        const char *says;  // nullptr: taken
    };
    // The limits are exact. At 300 dpi 1224 points are 5100 lines, so 5101 is one too many, though
    // the message still shows 1224 because it drops the fraction of 1224.24. At 600 dpi 842 points
    // are 7016.67 pixels, so 7016 fits, and 10200 lines are the most.
    const Row rows[] = {
        {"the largest paper, its raster whole", Page(842, 1224, 300, 3508, 5100), nullptr},
        {"a paper a point wider", Page(843, 1224, 300, 8, 8),
         "the paper is 843 x 1224 points, larger than the largest paper the printer takes (842 x 1224 "
         "points)"},
        {"a paper a point longer", Page(842, 1225, 300, 8, 8), "the paper is 842 x 1225 points"},
        {"the worst small raster's paper", Page(8000, 1048575, 300, 1, 1),
         "the paper is 8000 x 1048575 points"},
        {"a raster beyond its paper", Page(595, 842, 300, 8, 5101),
         "the raster is 8 x 5101 pixels at 300 x 300 dpi (1 x 1224 points)"},
        {"no paper, a raster that fits", Page(0, 0, 600, 7016, 10200), nullptr},
        {"no paper, a raster longer than any", Page(0, 0, 600, 8, 10201), "the raster is 8 x 10201 pixels"},
        {"a resolution the printer lacks", Page(595, 842, 72, 8, 8),
         "the resolution 72 x 72 dpi is not one the printer prints"},
        {"the most copies", Page(595, 842, 300, 8, 8, kMaxPageCopies), nullptr},
        {"one copy more", Page(595, 842, 300, 8, 8, kMaxPageCopies + 1),
         "10000 copies asked for, more than the 9999 a job may have"},
    };
    for (const Row &row : rows) {
        // A new object for each row, because PageBounds remembers the first page's resolution and
        // the rows mix 72, 300 and 600 dpi.
        PageBounds bounds;
        std::string error;
        EXPECT_EQ(bounds.Check(row.page, error), row.says == nullptr) << row.shows << ": " << error;
        if (row.says != nullptr) {
            EXPECT_NE(error.find(row.says), std::string::npos) << row.shows << ": " << error;
        }
    }
}

// One object sees all the pages, so the order matters: the first page sets the job's 300 dpi and
// the second, equal to it, passes.
TEST(PageBounds, EveryPageAtTheFirstPagesResolution) {
    PageBounds bounds;
    std::string error;
    ASSERT_TRUE(bounds.Check(Page(595, 842, 300, 8, 8), error)) << error;
    ASSERT_TRUE(bounds.Check(Page(595, 842, 300, 8, 8), error)) << error;
    // This page also differs from the job's 300 dpi, but the message expected is that the printer
    // lacks 600 x 150, so that check comes first.
    RasterPageFacts skewed = Page(595, 842, 600, 8, 8);
    skewed.dpiY = 150;
    EXPECT_FALSE(bounds.Check(skewed, error));
    EXPECT_NE(error.find("600 x 150 dpi is not one the printer prints"), std::string::npos) << error;
    // 600 dpi is accepted by itself in the test above, so only the difference from the first page
    // refuses it. The message still names 300 dpi: the refused page before it did not replace the
    // job's resolution.
    EXPECT_FALSE(bounds.Check(Page(595, 842, 600, 8, 8), error));
    EXPECT_NE(error.find("the resolution 600 x 600 dpi differs from the job's 300 x 300 dpi"),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace qzout

#pragma GCC diagnostic pop
