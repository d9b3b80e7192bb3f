// SPDX-License-Identifier: Apache-2.0
// Which modes print a paper at a resolution, against the widths worked out
// by hand from the line-byte rule.
#include "tools/modes/mode_fit.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

constexpr double kA4PrintableInch = (595.0 - 18.0) / 72.0;  // 9617 pixels at 1200 dpi
constexpr double kA3PrintableInch = (842.0 - 18.0) / 72.0;  // 13733 pixels at 1200 dpi

TEST(ModeFit, TheRuleIsTheWidestLine) {
    for (const NamedMode &named : NamedModes()) {
        const JobFormat format = *LookUpJobFormat(named.mode);
        for (const int bandHeight : {8, 16}) {
            const int widest = WidestLine(format, bandHeight);
            // A width of exactly the widest line prints; a pixel more does not.
            EXPECT_TRUE(ModePrintsPaper(format, bandHeight, 1, widest)) << named.name;
            if (widest < kMaxLineWidth) {
                EXPECT_FALSE(ModePrintsPaper(format, bandHeight, 1, widest + 1)) << named.name;
            }
        }
    }
    EXPECT_FALSE(ModePrintsPaper(*LookUpJobFormat(DefaultMode().mode), 16, 600, 0.0));
}

TEST(ModeFit, KnownPapersAndResolutions) {
    struct Case {
        const char *mode;
        int dpi;
        double widthInch;
        bool prints;
    };
    // standard: black nine-level, four bits plain: 9617 pixels take 4809
    // bytes, 4851 compressed at worst, beyond the 4094 of a band line.
    const Case cases[] = {
        {"standard", 600, kA4PrintableInch, true}, {"standard", 1200, kA4PrintableInch, false},
        {"photo6", 1200, kA4PrintableInch, true},  {"mono", 1200, kA3PrintableInch, true},
        {"standard", 600, kA3PrintableInch, true}, {"cmyk1", 1200, kA3PrintableInch, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NamedModePrintsPaper(*FindNamedMode(c.mode), 16, c.dpi, c.widthInch), c.prints)
            << c.mode << " at " << c.dpi;
    }
}

TEST(ModeFit, AutoChoosesAModeThatPrints) {
    EXPECT_EQ(AutoMode(false, 16, 600, kA4PrintableInch)->name, "standard");
    const NamedMode *at1200 = AutoMode(false, 16, 1200, kA4PrintableInch);
    ASSERT_NE(at1200, nullptr);
    EXPECT_NE(at1200->name, "standard");
    EXPECT_TRUE(NamedModePrintsPaper(*at1200, 16, 1200, kA4PrintableInch));
    EXPECT_EQ(AutoMode(true, 16, 1200, kA3PrintableInch)->name, "mono");
    // Nothing prints a line of 32768 pixels.
    EXPECT_EQ(AutoMode(false, 16, 1, kMaxLineWidth + 1), nullptr);
    EXPECT_TRUE(ModesThatPrint(16, 1, kMaxLineWidth + 1).empty());
}

TEST(ModeFit, NamesTheModesThatPrint) {
    const std::vector<const NamedMode *> modes = ModesThatPrint(16, 1200, kA4PrintableInch);
    for (const NamedMode *named : modes)
        EXPECT_TRUE(NamedModePrintsPaper(*named, 16, 1200, kA4PrintableInch));
    EXPECT_EQ(JoinModeNames({}), "none");
    EXPECT_EQ(JoinModeNames({FindNamedMode("mono")}), "mono");
    EXPECT_EQ(JoinModeNames({FindNamedMode("mono"), FindNamedMode("ink7"), FindNamedMode("cmyk1")}),
              "mono, ink7 and cmyk1");
    EXPECT_EQ(FindNamedMode("Photo6"), FindNamedMode("photo6"));
    EXPECT_EQ(FindNamedMode("PHOTO"), nullptr);
}

}  // namespace
}  // namespace qzout
