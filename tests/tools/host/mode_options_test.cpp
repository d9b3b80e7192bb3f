// SPDX-License-Identifier: Apache-2.0
// Choosing a print mode: a named mode with codes put over it, and the
// messages for what cannot be taken.
#include "tools/host/mode_options.h"

#include <gtest/gtest.h>

#include <string>

namespace qzout {
namespace {

// One choice goes through every call, so each setting adds to what the earlier calls left in it.
TEST(ModeOptions, CodesOverrideTheNamedMode) {
    ModeChoice choice;
    std::string error;
    EXPECT_EQ(choice.Resolve().groupCode, DefaultMode().mode.groupCode) << "nothing given: the default mode";
    ASSERT_TRUE(ApplyModeSetting(ModeSetting::kMode, "--mode", "mono", choice, error)) << error;
    ASSERT_TRUE(ApplyModeSetting(ModeSetting::kGrade, "--grade", "5", choice, error)) << error;
    // The flag takes an empty value, while a code given an empty value is refused (the grade row
    // in the next test).
    ASSERT_TRUE(ApplyModeSetting(ModeSetting::kFourPlane, "--four-plane", "", choice, error)) << error;
    const PrintMode mode = choice.Resolve();
    const PrintMode mono = FindNamedMode("mono")->mode;
    EXPECT_EQ(mode.variantCode, mono.variantCode);
    EXPECT_EQ(mode.groupCode, mono.groupCode);
    EXPECT_EQ(mode.optionCode, mono.optionCode);
    EXPECT_EQ(mode.gradeCode, 5);
    EXPECT_TRUE(mode.fourPlaneFlag);
    // A later name keeps the codes given before it.
    ASSERT_TRUE(ApplyModeSetting(ModeSetting::kMode, "--mode", "photo6", choice, error)) << error;
    // The group code now follows the new name while the grade of 5 stays, so codes win over names
    // whichever was given first.
    EXPECT_EQ(choice.Resolve().groupCode, FindNamedMode("photo6")->mode.groupCode);
    EXPECT_EQ(choice.Resolve().gradeCode, 5);
}

// The made-up option name "--x" must come back in each number message, which ties the text to the
// name passed in.
TEST(ModeOptions, RefusalsSayWhatWasWrong) {
    struct Row {
        const char *shows;
        ModeSetting setting;
        const char *value;
        const char *message;
    };
    // 32768 and -32769 are the first values outside a signed 16-bit code on either side, and "7x"
    // shows that digits followed by anything else are refused whole.
    const Row rows[] = {
        {"unknown name", ModeSetting::kMode, "nine", "unknown print mode 'nine' (qzout modes lists them)"},
        {"above 16 bits", ModeSetting::kGroup, "32768",
         "--x 32768: expected a whole number from -32768 to 32767"},
        {"below 16 bits", ModeSetting::kVariant, "-32769",
         "--x -32769: expected a whole number from -32768 to 32767"},
        {"not a number", ModeSetting::kOption, "7x", "--x 7x: expected a whole number from -32768 to 32767"},
        {"empty", ModeSetting::kGrade, "", "--x : expected a whole number from -32768 to 32767"},
    };
    for (const Row &row : rows) {
        // A fresh choice for each row lets the last check show that the refused call itself set no
        // code.
        ModeChoice choice;
        std::string error;
        EXPECT_FALSE(ApplyModeSetting(row.setting, "--x", row.value, choice, error)) << row.shows;
        EXPECT_EQ(error, row.message) << row.shows;
        EXPECT_FALSE(choice.group || choice.variant || choice.option || choice.grade)
            << row.shows << ": nothing taken";
    }
}

TEST(ModeOptions, WholeNumbersAtTheirLimits) {
    struct Row {
        const char *text;
        bool taken;
        int number;
    };
    // The range is 1 to 10, so 0 and 11 miss it by one. The twenty nines exceed even 64 bits and
    // must be refused, not wrapped into range.
    const Row rows[] = {
        {"1", true, 1},  {"10", true, 10}, {"0", false, 0},   {"11", false, 0},
        {"+7", true, 7}, {"-1", false, 0}, {"1.5", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Row &row : rows) {
        // -5 lies outside the range, so a refused call that wrote to the number would show.
        int number = -5;
        std::string error;
        EXPECT_EQ(ParseWholeNumber("--n", row.text, 1, 10, number, error), row.taken) << row.text;
        EXPECT_EQ(number, row.taken ? row.number : -5) << row.text << ": untouched when refused";
        EXPECT_EQ(error.empty(), row.taken) << row.text;
    }
}

}  // namespace
}  // namespace qzout
