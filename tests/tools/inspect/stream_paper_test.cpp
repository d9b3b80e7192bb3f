// SPDX-License-Identifier: Apache-2.0
// The resolution and paper a stream's ink tells: each decided where the ink
// reaches a printable page's edges at one resolution, and said plainly
// where it does not.
#include "tools/inspect/stream_paper.h"

#include <gtest/gtest.h>

#include "tools/modes/print_modes.h"

namespace qzout {
namespace {

// A stream whose ink reaches `width` x `lines`, padded as the library
// pads it: the line to whole packed bytes, the page to whole bands.
StreamTotals Inked(int width, std::int64_t lines, int bandHeight = 16) {
    StreamTotals totals;
    totals.pages = 1;
    totals.bandHeight = bandHeight;
    totals.inkWidth = width;
    totals.widestLine = (width + 2) / 3 * 3;
    totals.inkLines = lines;
    totals.longestPage = (lines + bandHeight - 1) / bandHeight * bandHeight;
    return totals;
}

TEST(StreamPaper, TheInkDecidesWhereItReachesAPrintablePagesEdges) {
    const PaperSize *a4 = FindPaper("a4");
    const PaperSize *letter = FindPaper("letter");
    struct Row {
        const char *shows;
        StreamTotals totals;
        int dpi;                 // given, or 0
        const PaperSize *paper;  // given, or null
        int foundDpi;
        const PaperSize *foundPaper;
        bool dpiFound, paperFound;
        const char *says;
    };
    // clang-format off
    const Row rows[] = {
        {"A4 to its edges at 300 dpi", Inked(2404, 3433), 0, nullptr, 300, a4, true, true, "A4 at 300 dpi"},
        {"A4 to its edges at 600 dpi", Inked(4808, 6867), 0, nullptr, 600, a4, true, true, "A4 at 600 dpi"},
        {"A4 to its edges at 1200 dpi", Inked(9617, 13733), 0, nullptr, 1200, a4, true, true, "A4 at 1200 dpi"},
        {"a pixel short of the edges at 300 dpi", Inked(2403, 3432), 0, nullptr, 300, a4, true, true, "A4"},
        {"A4's width, ending short: the first paper of that width", Inked(4808, 5000), 0, nullptr, 600, a4,
         true, false, "does not carry the page's length (its ink ends at line 5000)"},
        {"Letter's width, ending short: Letter before Legal", Inked(2475, 3000), 0, nullptr, 300, letter,
         true, false, "printable width of Letter at 300 dpi"},
        {"Letter's width beyond Letter's length: Legal", Inked(2475, 3300), 0, nullptr, 300,
         FindPaper("legal"), true, false, "Legal at 300 dpi"},
        {"ink in the middle: 600 dpi, the first paper that holds it", Inked(3000, 4000), 0, nullptr, 600, a4,
         false, false, "carries neither its resolution nor its paper"},
        {"no ink: 600 dpi", Inked(0, 0), 0, nullptr, 600, a4, false, false, "(0 x 0 pixels)"},
        {"the resolution given, the paper found", Inked(2404, 3433), 300, nullptr, 300, a4, true, true, "A4"},
        {"a resolution given that the ink does not fit", Inked(2404, 3433), 600, nullptr, 600, a4, false,
         false, "shown at 600 dpi on A4"},
        {"a resolution given that no paper holds", Inked(9617, 13733), 300, nullptr, 300, nullptr, false,
         false, "shown at 300 dpi, on no paper"},
        {"both given: taken, nothing said", Inked(10, 10), 1200, letter, 1200, letter, false, false, ""},
        {"wider than any paper", Inked(20000, 100), 0, nullptr, 600, nullptr, false, false, "on no paper"},
    };
    // clang-format on
    for (const Row &row : rows) {
        const StreamPaper found = FindStreamPaper(row.totals, nullptr, row.dpi, row.paper);
        EXPECT_EQ(found.dpi, row.foundDpi) << row.shows;
        EXPECT_EQ(found.paper, row.foundPaper) << row.shows;
        EXPECT_EQ(found.dpiFound, row.dpiFound) << row.shows;
        EXPECT_EQ(found.paperFound, row.paperFound) << row.shows;
        EXPECT_NE(found.note.find(row.says), std::string::npos) << row.shows << ": " << found.note;
        if (*row.says == '\0') {
            EXPECT_TRUE(found.note.empty()) << row.shows << ": " << found.note;
        }
    }
}

// A mode known for certain leaves out what it cannot carry: the standard
// mode's lines of A4 at 1200 dpi do not fit its bands, so a stream of that
// ink is not taken for A4 at 1200 dpi in it.
TEST(StreamPaper, AModeKnownForCertainLeavesOutPapersItCannotCarry) {
    const NamedMode *standard = FindNamedMode("standard");
    ASSERT_NE(standard, nullptr);
    const std::optional<JobFormat> format = LookUpJobFormat(standard->mode);
    ASSERT_TRUE(format);
    const StreamTotals a4At1200 = Inked(9617, 13733);
    EXPECT_EQ(FindStreamPaper(a4At1200, nullptr, 0, nullptr).dpi, 1200);
    const StreamPaper inStandard = FindStreamPaper(a4At1200, &*format, 0, nullptr);
    EXPECT_FALSE(inStandard.paper == FindPaper("a4") && inStandard.dpi == 1200) << inStandard.note;
}

}  // namespace
}  // namespace qzout
