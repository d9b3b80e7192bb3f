// SPDX-License-Identifier: Apache-2.0
// The job's orientation read as pdftopdf reads it: which options ask for a
// quarter turn while its automatic rotation is on, and the shape it then
// turns pages to; the paper's shape from the PPD the build made and from a
// PPD with a landscape size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/cups_pdf/orientation_turn.h"

namespace qzout {
namespace {

struct ParsedOptions {
    explicit ParsedOptions(const char *text) : count(cupsParseOptions(text, 0, &options)) {}
    ~ParsedOptions() { cupsFreeOptions(count, options); }
    ParsedOptions(const ParsedOptions &) = delete;
    ParsedOptions &operator=(const ParsedOptions &) = delete;
    cups_option_t *options = nullptr;
    int count;
};

struct TurnCase {
    const char *options;
    bool clashes;
    const char *shows;
};

TEST(OrientationTurn, QuarterTurnsWithTheAutomaticRotationOnClash) {
    const TurnCase cases[] = {
        {"", false, "no orientation: pdftopdf's automatic rotation alone"},
        {"landscape", true, "lp -o landscape"},
        {"landscape=true", true, "landscape said in full"},
        {"landscape=yes", true, "any value but no, off or false is on"},
        {"nolandscape", false, "landscape off (cupsParseOptions: landscape=false)"},
        {"landscape=OFF", false, "off in any case"},
        {"orientation-requested=4", true, "landscape"},
        {"orientation-requested=5", true, "reverse landscape"},
        {"orientation-requested=3", false, "portrait"},
        {"orientation-requested=6", false, "reverse portrait: a half turn, no clash"},
        {"orientation-requested=7", false, "out of range"},
        {"orientation-requested=x", false, "not a number"},
        {"orientation-requested=4x", true, "leading digits, as pdftopdf's atoi reads them"},
        {"landscape=false orientation-requested=4", false, "landscape given wins, even when false"},
        {"landscape orientation-requested=3", true, "landscape wins over portrait"},
        {"landscape nopdftopdfAutoRotate", false, "the automatic rotation off: nothing to undo"},
        {"orientation-requested=5 pdfAutoRotate=no", false, "the older name of the switch"},
        {"orientation-requested=5 pdftopdfAutoRotate=true", true, "the rotation said on"},
    };
    for (const TurnCase &row : cases) {
        SCOPED_TRACE(std::string(row.options) + ": " + row.shows);
        const ParsedOptions parsed(row.options);
        const OrientationTurn turn = OrientationTurnOf(parsed.count, parsed.options, PageShape::kPortrait);
        EXPECT_EQ(turn.clashes, row.clashes);
        EXPECT_EQ(turn.target, PageShape::kLandscape);
    }
}

TEST(OrientationTurn, LandscapePaperTurnsPagesToPortrait) {
    const ParsedOptions parsed("orientation-requested=4");
    const OrientationTurn turn = OrientationTurnOf(parsed.count, parsed.options, PageShape::kLandscape);
    EXPECT_TRUE(turn.clashes);
    EXPECT_EQ(turn.target, PageShape::kPortrait);
}

TEST(PaperShape, ThePpdsSizesArePortrait) {
    for (const char *options : {"", "PageSize=A4", "PageSize=Letter", "PageSize=Tabloid", "PageRegion=EnvDL",
                                "PageSize=Nonesuch"}) {
        SCOPED_TRACE(options);
        const ParsedOptions parsed(options);
        EXPECT_EQ(PaperShapeOf(QZ_PPD_PATH, parsed.count, parsed.options), PageShape::kPortrait);
    }
}

TEST(PaperShape, NoPpdOrAnUnreadableOneIsPortrait) {
    const ParsedOptions parsed("PageSize=A4");
    EXPECT_EQ(PaperShapeOf(nullptr, parsed.count, parsed.options), PageShape::kPortrait);
    EXPECT_EQ(PaperShapeOf("/nonexistent/qzoutput.ppd", parsed.count, parsed.options), PageShape::kPortrait);
}

// A PPD with one portrait and one landscape size, the landscape one the
// default.
constexpr const char *kTwoSizePpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TWOSIZE.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test"
*ShortNickName: "Test"
*NickName: "Test"
*PSVersion: "(3010.000) 0"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Wide
*PageSize Tall: "<</PageSize[595 842]>>setpagedevice"
*PageSize Wide: "<</PageSize[842 595]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: Wide
*ImageableArea Tall: "0 0 595 842"
*ImageableArea Wide: "0 0 842 595"
*DefaultPaperDimension: Wide
*PaperDimension Tall: "595 842"
*PaperDimension Wide: "842 595"
)ppd";

TEST(PaperShape, TheNamedSizeDecidesElseTheDefault) {
    char path[] = "/tmp/qz_two_size_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << kTwoSizePpd;
    const ParsedOptions none("");
    const ParsedOptions tall("PageSize=Tall");
    const ParsedOptions region("PageRegion=Tall");
    const ParsedOptions unknown("PageSize=Nonesuch");
    EXPECT_EQ(PaperShapeOf(path, none.count, none.options), PageShape::kLandscape);
    EXPECT_EQ(PaperShapeOf(path, tall.count, tall.options), PageShape::kPortrait);
    EXPECT_EQ(PaperShapeOf(path, region.count, region.options), PageShape::kPortrait);
    EXPECT_EQ(PaperShapeOf(path, unknown.count, unknown.options), PageShape::kLandscape);
    std::remove(path);
}

}  // namespace
}  // namespace qzout
