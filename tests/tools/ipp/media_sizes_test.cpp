// SPDX-License-Identifier: Apache-2.0
// The printer application's media are the paper table's papers, every one
// by its PWG name, in the table's order; found by name and by size; and
// their printable areas are those qzout print measures.
#include "tools/ipp/media_sizes.h"

#include <gtest/gtest.h>

#include <string>

namespace qzout {
namespace {

TEST(MediaSizes, EveryPaperOfTheTableByItsPwgName) {
    ASSERT_EQ(MediaSizes().size(), PaperSizes().size()) << "no paper is left out";
    for (std::size_t i = 0; i < PaperSizes().size(); ++i) {
        const MediaSize &size = MediaSizes()[i];
        EXPECT_EQ(size.paper, &PaperSizes()[i]) << i;
        EXPECT_EQ(size.pwgName, PaperSizes()[i].pwgName) << i;
        EXPECT_EQ(FindMediaSize(size.pwgName), &size) << size.pwgName;
    }
}

TEST(MediaSizes, FoundByNameAndBySize) {
    const struct {
        const char *shows;
        std::string pwgName;
        double widthPoints, heightPoints;  // found by these too, within a point
        const char *ppdName;               // null: none
    } rows[] = {
        {"A4, the default", "iso_a4_210x297mm", 595, 842, "A4"},
        {"US Letter", "na_letter_8.5x11in", 612.9, 791.1, "Letter"},
        {"the DL envelope", "iso_dl_110x220mm", 312, 624, "EnvDL"},
        {"tabloid by its PWG name, ledger", "na_ledger_11x17in", 792, 1224, "Tabloid"},
        {"a size the printer does not take", "iso_a7_74x105mm", 210, 298, nullptr},
        {"letter across, not along", "na_letter_8.5x11in_turned", 792, 612, nullptr},
        {"more than a point away", "", 614, 792, nullptr},
    };
    for (const auto &row : rows) {
        const MediaSize *byName = FindMediaSize(row.pwgName);
        const MediaSize *bySize = FindMediaSizeByPoints(row.widthPoints, row.heightPoints);
        if (row.ppdName == nullptr) {
            EXPECT_EQ(bySize, nullptr) << row.shows;
            EXPECT_EQ(byName, nullptr) << row.shows;
            continue;
        }
        ASSERT_NE(byName, nullptr) << row.shows;
        EXPECT_EQ(byName->paper->ppdName, row.ppdName) << row.shows;
        EXPECT_EQ(bySize, byName) << row.shows;
    }
}

TEST(MediaSizes, PrintableAreaIsQzoutPrintsPage) {
    const struct {
        const char *pwgName;
        int dpi;
        int width, height, margin;  // the margin: 9 points at dpi
    } rows[] = {
        {"iso_a4_210x297mm", 600, 4808, 6867, 75},
        {"na_letter_8.5x11in", 300, 2475, 3225, 38},
        {"iso_a3_297x420mm", 1200, 13733, 19550, 150},
    };
    for (const auto &row : rows) {
        const MediaSize *size = FindMediaSize(row.pwgName);
        ASSERT_NE(size, nullptr) << row.pwgName;
        const PrintableArea area = PrintableAreaOf(*size, row.dpi);
        const PageGeometry page = MakeGeometry(*size->paper, row.dpi);
        EXPECT_EQ(area.dpi, row.dpi) << row.pwgName;
        EXPECT_EQ(area.width, row.width) << row.pwgName;
        EXPECT_EQ(area.height, row.height) << row.pwgName;
        EXPECT_EQ(area.width, page.width) << row.pwgName;
        EXPECT_EQ(area.height, page.height) << row.pwgName;
        EXPECT_EQ(area.left, row.margin) << row.pwgName;
        EXPECT_EQ(area.top, row.margin) << row.pwgName;
    }
    // 9 points are 317.5 hundredths of a millimetre: rounded up.
    EXPECT_EQ(MarginHundredthsMm(kPrintableMarginPoints), 318);
    EXPECT_EQ(MarginHundredthsMm(0), 0);
}

}  // namespace
}  // namespace qzout
