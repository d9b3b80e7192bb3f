// SPDX-License-Identifier: Apache-2.0
// The filter's choices: a job option before the page header's string before
// the PPD's default before the filter's own; Auto prints grey rasters in
// mono and the rest in standard; the code options put their codes over the
// named mode; a choice the filter does not know is refused with its origin.
#include "tools/cups/filter_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qzout {
namespace {

// The name must be one that FindNamedMode knows, because the result is dereferenced without a
// check. The reference points at the found mode itself, so a test that wants a variation copies it
// into a PrintMode before changing a code.
const PrintMode &Named(const char *name) {
    return FindNamedMode(name)->mode;
}

// Compares the four codes and the four-plane flag one by one and answers only yes or no, which is
// why the callers add DescribeCodes to their failure messages. A field added to PrintMode goes
// unnoticed by these tests until it is compared here too.
bool SameMode(const PrintMode &a, const PrintMode &b) {
    return a.variantCode == b.variantCode && a.groupCode == b.groupCode && a.optionCode == b.optionCode &&
           a.gradeCode == b.gradeCode && a.fourPlaneFlag == b.fourPlaneFlag;
}

// Dither stands in for all the options here. The rows take away one source after another, and the
// header row's job text sets only PrintMode, which shows that a job option for something else does
// not count as a choice of Dither.
TEST(FilterOptions, EachChoiceComesFromTheFirstPlaceThatGivesIt) {
    struct Row {
        const char *shows;
        const char *jobOptions;
        const char *headerString;  // "" when the header gives none
        const char *ppdDefault;    // "" when the PPD gives none
        const char *value;
        ChoiceOrigin origin;
    };
    // clang-format off
    const Row rows[] = {
        {"the job's option first",          "Dither=ordered",   "diffusion", "diffusion", "ordered",   ChoiceOrigin::kJobOption},
        {"option names in any case",        "dither=ordered",   "diffusion", "",          "ordered",   ChoiceOrigin::kJobOption},
        {"then the header's string",        "PrintMode=mono",   "ordered",   "diffusion", "ordered",   ChoiceOrigin::kPageHeader},
        {"then the PPD's default",          "",                 "",          "ordered",   "ordered",   ChoiceOrigin::kPpdDefault},
        {"then the filter's own",           "",                 "",          "",          "diffusion", ChoiceOrigin::kBuiltIn},
    };
    // clang-format on
    for (const Row &row : rows) {
        const JobOptions job(row.jobOptions);
        RasterPageFacts header;
        // The index comes from KeysOf rather than a literal, so this test holds wherever Dither's
        // string sits; the next test pins the actual number.
        header.strings[static_cast<std::size_t>(KeysOf(FilterOption::kDither).headerString)] =
            row.headerString;
        PpdDefaults ppd;
        ppd[static_cast<std::size_t>(FilterOption::kDither)] = row.ppdDefault;
        const FilterChoice choice = ChooseOption(FilterOption::kDither, job, header, ppd);
        // The value alone would not tell the sources apart, since "diffusion" is both a
        // lower-ranked choice in some rows and the filter's own default. The origin settles which
        // place was used.
        EXPECT_EQ(choice.value, row.value) << row.shows;
        EXPECT_EQ(choice.origin, row.origin) << row.shows;
    }
}

TEST(FilterOptions, TheHeaderStringsThePpdSets) {
    // The PPD's choices write cupsString0, 1 and 2 (tools/apps/rastertoqz/qzoutput.drv.in).
    EXPECT_EQ(KeysOf(FilterOption::kPrintMode).keyword, "PrintMode");
    // These numbers have to agree with the cupsString each PPD choice writes. Later tests also put
    // the mode straight into strings[0], so moving PrintMode to another index would break them as
    // well.
    EXPECT_EQ(KeysOf(FilterOption::kPrintMode).headerString, 0);
    EXPECT_EQ(KeysOf(FilterOption::kDither).keyword, "Dither");
    EXPECT_EQ(KeysOf(FilterOption::kDither).headerString, 1);
    EXPECT_EQ(KeysOf(FilterOption::kBandHeight).keyword, "BandHeight");
    EXPECT_EQ(KeysOf(FilterOption::kBandHeight).headerString, 2);
}

// Runs the whole resolution, from option texts to the mode, dither and band height that a job
// gets. Each row states all three results, so a choice that spills over into another setting shows
// up.
TEST(FilterOptions, SettingsFromEveryOption) {
    struct Row {
        const char *shows;
        const char *jobOptions;
        const char *headerMode;
        ColourSpace space;
        PrintMode expected;
        DitherMethod dither;
        bool band8;
    };
    // A copy of mono with one code replaced: qz-grade=3 must change the grade and leave the other
    // codes and the flag as Auto's mono has them.
    PrintMode monoGrade3 = Named("mono");
    monoGrade3.gradeCode = 3;
    // The variant code and the flag are set together, as in the row that gives qz-variant=238 and
    // a bare qz-four-plane. The row with qz-four-plane=false expects photo6 unchanged.
    PrintMode photoFour = Named("photo6");
    photoFour.variantCode = 238;
    photoFour.fourPlaneFlag = true;
    const Row rows[] = {
        {"nothing given, colour: standard", "", "", ColourSpace::kCmyk, Named("standard"),
         DitherMethod::kErrorDiffusion, false},
        {"nothing given, grey: mono", "", "", ColourSpace::kGrey, Named("mono"),
         DitherMethod::kErrorDiffusion, false},
        {"Auto in the header, RGB: standard", "", "Auto", ColourSpace::kRgb, Named("standard"),
         DitherMethod::kErrorDiffusion, false},
        {"a named mode in the header", "", "ink7", ColourSpace::kCmyk, Named("ink7"),
         DitherMethod::kErrorDiffusion, false},
        {"the job's mode over the header's", "PrintMode=cmyk1 Dither=ordered BandHeight=8", "ink7",
         ColourSpace::kCmyk, Named("cmyk1"), DitherMethod::kOrdered, true},
        {"a code over Auto's mono", "qz-grade=3", "Auto", ColourSpace::kGrey, monoGrade3,
         DitherMethod::kErrorDiffusion, false},
        {"codes and the flag", "PrintMode=photo6 qz-variant=238 qz-four-plane", "", ColourSpace::kCmyk,
         photoFour, DitherMethod::kErrorDiffusion, false},
        {"the flag turned off", "PrintMode=photo6 qz-four-plane=false", "", ColourSpace::kCmyk,
         Named("photo6"), DitherMethod::kErrorDiffusion, false},
        {"names in any case", "PrintMode=Photo6 Dither=Ordered", "", ColourSpace::kCmyk, Named("photo6"),
         DitherMethod::kOrdered, false},
        {"Auto in any case", "", "auto", ColourSpace::kGrey, Named("mono"), DitherMethod::kErrorDiffusion,
         false},
    };
    for (const Row &row : rows) {
        const JobOptions job(row.jobOptions);
        // Only the mode string is filled in. Resolution and paper keep their defaults, so the Auto
        // rows here differ by colour space and not by what fits the page.
        RasterPageFacts header;
        header.strings[0] = row.headerMode;
        FilterSettings settings;
        std::string error;
        // An assertion rather than an expectation: after a refusal the settings are no result
        // worth comparing, so the test ends at the first refused row.
        ASSERT_TRUE(ResolveFilterSettings(job, header, row.space, PpdDefaults{}, settings, error))
            << row.shows << ": " << error;
        EXPECT_TRUE(SameMode(settings.job.mode, row.expected))
            << row.shows << ": " << DescribeCodes(settings.job.mode);
        EXPECT_EQ(settings.dither, row.dither) << row.shows;
        EXPECT_EQ(settings.job.band8, row.band8) << row.shows;
    }
}

// Each row has a single bad choice, in the job, the header or the PPD, and the message is compared
// whole, so its wording is fixed here. The value is quoted as it was given, capitals included, and
// a code that is no number gets the same message as one out of range, such as 70000 against a
// limit of 32767.
TEST(FilterOptions, UnknownChoicesAreRefusedWithTheirOrigin) {
    struct Row {
        const char *jobOptions;
        const char *headerMode;
        const char *ppdBand;
        const char *error;
    };
    const Row rows[] = {
        {"PrintMode=photo9", "", "",
         "PrintMode (job option): unknown print mode 'photo9' (qzout modes lists them)"},
        {"", "Photo7", "", "PrintMode (page header): unknown print mode 'Photo7' (qzout modes lists them)"},
        {"qz-four-plane=maybe", "", "", "qz-four-plane=maybe: expected true or false (yes, on, no, off)"},
        {"Dither=stochastic", "", "", "Dither 'stochastic' (job option): expected diffusion or ordered"},
        {"", "", "12", "BandHeight '12' (PPD default): expected 16 or 8"},
        {"qz-group=70000", "", "", "qz-group 70000: expected a whole number from -32768 to 32767"},
        {"qz-variant=x", "", "", "qz-variant x: expected a whole number from -32768 to 32767"},
    };
    for (const Row &row : rows) {
        const JobOptions job(row.jobOptions);
        RasterPageFacts header;
        header.strings[0] = row.headerMode;
        PpdDefaults ppd;
        ppd[static_cast<std::size_t>(FilterOption::kBandHeight)] = row.ppdBand;
        FilterSettings settings;
        std::string error;
        // The checks in this loop are expectations, so one wrong message does not hide the rows
        // after it.
        EXPECT_FALSE(ResolveFilterSettings(job, header, ColourSpace::kCmyk, ppd, settings, error))
            << row.jobOptions;
        EXPECT_EQ(error, row.error) << row.jobOptions;
    }
}

// An unknown value of 100 KB is cut in the one message line.
TEST(FilterOptions, LongValuesAreCutInMessages) {
    const std::string mode(100000, 'x');
    // Both the mode and the group code are bad, yet the message expected below is the mode's: the
    // one line reports the mode first. The joined string is a temporary that ends with this
    // statement, so the test relies on JobOptions not keeping the pointer.
    const JobOptions job(("PrintMode=" + mode + " qz-group=" + std::string(5000, '7')).c_str());
    RasterPageFacts header;
    FilterSettings settings;
    std::string error;
    EXPECT_FALSE(ResolveFilterSettings(job, header, ColourSpace::kRgb, PpdDefaults{}, settings, error));
    // The cut keeps the first 40 characters and then gives the full length, 100000, so the reader
    // can still tell how long the value was.
    EXPECT_EQ(error, "PrintMode (job option): unknown print mode '" + std::string(40, 'x') +
                         "... (100000 characters)' (qzout modes lists them)");
    // Now the mode is absent, so the code's own message is reached. Only its length is bounded:
    // 5000 digits must not be repeated in it.
    const JobOptions longCode(("qz-group=" + std::string(5000, '7')).c_str());
    EXPECT_FALSE(ResolveFilterSettings(longCode, header, ColourSpace::kRgb, PpdDefaults{}, settings, error));
    EXPECT_LT(error.size(), 200u) << error;
}

// Auto chooses by the page's resolution and paper: a colour A4 page at
// 1200 dpi, too wide for the standard mode's black plane, prints in photo6;
// A3 at 1200 dpi only in one-bit modes.
TEST(FilterOptions, AutoChoosesAModeThatPrintsThePage) {
    struct Row {
        int dpi;
        std::array<unsigned, 2> paper;
        ColourSpace space;
        const char *expected;
    };
    // The raster widths decide. At 1200 dpi the 420-point paper gives 402 x 1200 / 72 = 6700
    // pixels and stays in standard; 595 and 612 points give 9616 and 9900 and go to photo6; 842
    // points give 13733 and go to cmyk1, or to mono when grey. At 600 dpi the 595-point paper is
    // only 4808 pixels wide.
    const Row rows[] = {
        {600, {595, 842}, ColourSpace::kRgb, "standard"}, {1200, {595, 842}, ColourSpace::kRgb, "photo6"},
        {1200, {612, 792}, ColourSpace::kCmyk, "photo6"}, {1200, {842, 1191}, ColourSpace::kRgb, "cmyk1"},
        {1200, {842, 1191}, ColourSpace::kGrey, "mono"},  {1200, {420, 595}, ColourSpace::kRgb, "standard"},
    };
    for (const Row &row : rows) {
        RasterPageFacts header;
        header.dpiX = header.dpiY = row.dpi;
        header.pageSize = row.paper;
        // The 18 points are the 9-point margins on the left and right. The arithmetic is unsigned
        // and the division drops the fraction: 577 x 1200 / 72 = 9616.67 becomes 9616.
        header.width = static_cast<int>((row.paper[0] - 18) * row.dpi / 72);
        header.height = 100;
        // Left, bottom, right, top in points. The box is only as tall as the 100 lines: at 1200
        // dpi they take 6 points, so on 842-point paper it runs from 827 up to 833. The cast keeps
        // the value unsigned, as the braces allow no narrowing from int.
        header.imagingBox = {9, row.paper[1] - 9 - 100 * 72 / static_cast<unsigned>(row.dpi),
                             row.paper[0] - 9, row.paper[1] - 9};
        // With no job option, header string or PPD default, the mode is left entirely to Auto.
        const JobOptions job("");
        FilterSettings settings;
        std::string error;
        ASSERT_TRUE(ResolveFilterSettings(job, header, row.space, PpdDefaults{}, settings, error)) << error;
        EXPECT_TRUE(SameMode(settings.job.mode, Named(row.expected)))
            << row.dpi << " dpi " << row.paper[0] << ": " << DescribeCodes(settings.job.mode);
    }
}

}  // namespace
}  // namespace qzout
