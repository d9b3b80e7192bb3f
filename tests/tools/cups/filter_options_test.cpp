// The filter's choices: a job option before the page header's string before
// the PPD's default before the filter's own; Auto prints grey rasters in
// mono and the rest in standard; the code options put their codes over the
// named mode; a choice the filter does not know is refused with its origin.
#include "tools/cups/filter_options.h"

#include <gtest/gtest.h>

#include <string>

namespace qzout {
namespace {

const PrintMode &Named(const char *name) {
    return FindNamedMode(name)->mode;
}

bool SameMode(const PrintMode &a, const PrintMode &b) {
    return a.variantCode == b.variantCode && a.groupCode == b.groupCode && a.optionCode == b.optionCode &&
           a.gradeCode == b.gradeCode && a.fourPlaneFlag == b.fourPlaneFlag;
}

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
        header.strings[static_cast<std::size_t>(KeysOf(FilterOption::kDither).headerString)] =
            row.headerString;
        PpdDefaults ppd;
        ppd[static_cast<std::size_t>(FilterOption::kDither)] = row.ppdDefault;
        const FilterChoice choice = ChooseOption(FilterOption::kDither, job, header, ppd);
        EXPECT_EQ(choice.value, row.value) << row.shows;
        EXPECT_EQ(choice.origin, row.origin) << row.shows;
    }
}

TEST(FilterOptions, TheHeaderStringsThePpdSets) {
    // The PPD's choices write cupsString0, 1 and 2 (tools/apps/rastertoqz/qzoutput.drv.in).
    EXPECT_EQ(KeysOf(FilterOption::kPrintMode).keyword, "PrintMode");
    EXPECT_EQ(KeysOf(FilterOption::kPrintMode).headerString, 0);
    EXPECT_EQ(KeysOf(FilterOption::kDither).keyword, "Dither");
    EXPECT_EQ(KeysOf(FilterOption::kDither).headerString, 1);
    EXPECT_EQ(KeysOf(FilterOption::kBandHeight).keyword, "BandHeight");
    EXPECT_EQ(KeysOf(FilterOption::kBandHeight).headerString, 2);
}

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
    PrintMode monoGrade3 = Named("mono");
    monoGrade3.gradeCode = 3;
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
    };
    for (const Row &row : rows) {
        const JobOptions job(row.jobOptions);
        RasterPageFacts header;
        header.strings[0] = row.headerMode;
        FilterSettings settings;
        std::string error;
        ASSERT_TRUE(ResolveFilterSettings(job, header, row.space, PpdDefaults{}, settings, error))
            << row.shows << ": " << error;
        EXPECT_TRUE(SameMode(settings.job.mode, row.expected))
            << row.shows << ": " << DescribeCodes(settings.job.mode);
        EXPECT_EQ(settings.dither, row.dither) << row.shows;
        EXPECT_EQ(settings.job.band8, row.band8) << row.shows;
    }
}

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
        {"", "Photo6", "", "PrintMode (page header): unknown print mode 'Photo6' (qzout modes lists them)"},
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
        EXPECT_FALSE(ResolveFilterSettings(job, header, ColourSpace::kCmyk, ppd, settings, error))
            << row.jobOptions;
        EXPECT_EQ(error, row.error) << row.jobOptions;
    }
}

}  // namespace
}  // namespace qzout
