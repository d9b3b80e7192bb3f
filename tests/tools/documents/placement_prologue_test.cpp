// SPDX-License-Identifier: Apache-2.0
// The page sizes read from the count's lines, and the prologue that places
// the pages: read back as hostile text, and the prologue run by
// Ghostscript on a small device, the ink where the placement puts it.
#include "tools/documents/placement_prologue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/three_page_pdf.h"

namespace qzout {
namespace {

TEST(PlacementPrologue, PageSizesFollowTheCountsLinesAndIgnoreNonsense) {
    struct Row {
        const char *shows;
        std::string output;
        int pages;
        std::vector<PageExtent> sizes;
    };
    const auto line = [](const char *fields) { return std::string(kPageSizeMarker) + fields + "\n"; };
    const Row rows[] = {
        {"one size for every page", line("1 595 842 0"), 3, {{595, 842}, {595, 842}, {595, 842}}},
        {"a size changes at page 2",
         line("1 595 842 0") + line("2 842 595 0"),
         3,
         {{595, 842}, {842, 595}, {842, 595}}},
        {"rotated a quarter: shown across",
         line("1 612 792 90") + line("2 612 792 -90") + line("3 612 792 180"),
         3,
         {{792, 612}, {792, 612}, {612, 792}}},
        {"among Ghostscript's other lines",
         "GPL Ghostscript\n" + line("1 300 400 0") + "warning\n",
         1,
         {{300, 400}}},
        {"no line: unknown", "", 2, {{0, 0}, {0, 0}}},
        {"nonsense and a falling page ignored",
         line("x y z") + line("1 100 200 0") + line("0 5 5 0") + line("2 1e999") + line("1 7 7 0"),
         2,
         {{7, 7}, {7, 7}}},
        {"a page beyond the count",
         line("1 100 100 0") + line("99999999 5 5 0"),
         2,
         {{100, 100}, {100, 100}}},
        {"a negative count", line("1 100 100 0"), -4, {}},
    };
    for (const Row &row : rows) {
        const std::vector<PageExtent> sizes = ReadPageSizes(row.output, row.pages);
        ASSERT_EQ(sizes.size(), row.sizes.size()) << row.shows;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            EXPECT_EQ(sizes[k].width, row.sizes[k].width) << row.shows << ", page " << k + 1;
            EXPECT_EQ(sizes[k].height, row.sizes[k].height) << row.shows << ", page " << k + 1;
        }
    }
}

TEST(PlacementPrologue, DistinctPlacementsHaveALimit) {
    std::vector<PagePlacement> many;
    for (std::size_t k = 0; k < kMaxDistinctPlacements; ++k)
        many.push_back({0, 1.0, static_cast<double>(k), 0});
    EXPECT_TRUE(PlacementPrologue(many).has_value());
    many.push_back({0, 1.0, -1.0, 0});
    EXPECT_FALSE(PlacementPrologue(many).has_value());
    many.pop_back();
    many.push_back(many.front());  // repeated: still within the limit
    EXPECT_TRUE(PlacementPrologue(many).has_value());
    // As many pages as a run's prologue places, of one placement, and one more.
    std::vector<PagePlacement> pages(kMaxPlacedPages, PagePlacement{1, 0.5, 10, 20});
    const std::optional<std::string> placed = PlacementPrologue(pages);
    ASSERT_TRUE(placed.has_value());
    // Two characters a page, and a few for each line the choices take.
    EXPECT_LT(placed->size(), 2 * kMaxPlacedPages + 1024);
    for (std::size_t at = 0, end; (end = placed->find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, kMaxPrologueLine) << "line at " << at;
    pages.push_back(pages.front());
    EXPECT_FALSE(PlacementPrologue(pages).has_value());
}

// A run of more pages than one string on Ghostscript's command line holds
// the choices of (about a thousand): the prologue still runs there, and its
// last page gets its own placement. BeginPage, run by hand for the first
// and the last page on a 72 dpi device, moves the origin as each says.
TEST(PlacementPrologue, ManyPagesRunOnGhostscriptsCommandLine) {
    constexpr int kPages = 3000;
    std::vector<PagePlacement> placements(kPages, PagePlacement{0, 1.0, 0, 0});
    placements.back() = PagePlacement{0, 1.0, 50, 20};
    const std::optional<std::string> prologue = PlacementPrologue(placements);
    ASSERT_TRUE(prologue.has_value());
    const std::string output =
        (std::filesystem::temp_directory_path() / ("qzout_many_" + std::to_string(::getpid()))).string();
    // A line an argument, as a run gets them.
    std::string lines;
    for (std::size_t at = 0, end; (end = prologue->find('\n', at)) != std::string::npos; at = end + 1)
        lines += " '" + prologue->substr(at, end - at) + "'";
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -r72 -g100x100 -c" +
                                lines + " '[0 " + std::to_string(kPages - 1) +
                                "] { gsave initmatrix currentpagedevice /BeginPage get exec "
                                "0 0 transform exch =only ( ) print = grestore } forall quit' >" +
                                output + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(output);
    // Device space runs down from the top: the origin at (0, 100), then
    // (50, 80).
    EXPECT_EQ(text, "0.0 100.0\n50.0 80.0\n") << text.substr(0, 300);
}

// The count's program on a PDF of three pages of two sizes, one of them
// turned by /Rotate, read as far as it is asked to read: each page's size
// as it shows, none beyond the limit (a page past it reads as the last
// page read: page 3's own size, printed, would differ).
TEST(PlacementPrologue, TheCountReadsEachPagesSizeUpToTheLimit) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qzout_sizes_" + std::to_string(::getpid()));
    const std::string pdf = test::MakeThreePagePdf(folder);
    ASSERT_FALSE(pdf.empty());
    struct Row {
        int limit;
        std::vector<PageExtent> sizes;
    };
    const Row rows[] = {{10, {{300, 400}, {200, 500}, {300, 400}}},
                        {2, {{300, 400}, {200, 500}, {200, 500}}}};
    for (const Row &row : rows) {
        const std::string output = (folder / "sizes.txt").string();
        const std::string command =
            "gs -q -dSAFER -dBATCH -dNODISPLAY -sstdout=%stderr --permit-file-read=" + pdf + " -c '(" + pdf +
            ") (r) file runpdfbegin " + PageSizeProgram(row.limit) + " flush quit' 2>" + output;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(output);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<PageExtent> sizes = ReadPageSizes(text, 3);
        ASSERT_EQ(sizes.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(sizes[k].width, row.sizes[k].width)
                << "limit " << row.limit << ", page " << k + 1 << ": " << text;
            EXPECT_EQ(sizes[k].height, row.sizes[k].height) << "limit " << row.limit << ", page " << k + 1;
        }
    }
    std::filesystem::remove_all(folder);
}

// Runs the prologue in Ghostscript over a two-page PostScript document on a
// 100 x 100 point device at 72 dpi, a 10-point square at each page's
// origin: the squares land where each page's placement puts the origin.
TEST(PlacementPrologue, GhostscriptPlacesEachPageAsTold) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qzout_prologue_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string document = (folder / "two.ps").string();
    std::ofstream(document) << "%!PS\n0 0 10 10 rectfill showpage\n0 0 10 10 rectfill showpage\n";
    // Page 1 moved to (50, 20); page 2 turned a quarter about its origin,
    // doubled and moved to (30, 60): its square covers x 10 .. 30, y 60 .. 80.
    const std::vector<PagePlacement> placements{{0, 1.0, 50, 20}, {1, 2.0, 30, 60}};
    const std::optional<std::string> prologue = PlacementPrologue(placements);
    ASSERT_TRUE(prologue);
    const std::string output = (folder / "page-%d.pgm").string();
    const std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -g100x100 -dFIXEDMEDIA "
        "-sOutputFile=" +
        output + " -c '" + *prologue + "' -f " + document;
    ASSERT_EQ(std::system(command.c_str()), 0) << "gs (Debian package ghostscript) is needed: " << command;
    struct Expected {
        int page;
        int left, bottom, right, top;  // the square, in points from the lower left
    };
    for (const Expected &expected : {Expected{1, 50, 20, 60, 30}, Expected{2, 10, 60, 30, 80}}) {
        std::ifstream in(folder / ("page-" + std::to_string(expected.page) + ".pgm"), std::ios::binary);
        const std::string pgm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(pgm.size(), 10000u) << "page " << expected.page;
        const std::string pixels = pgm.substr(pgm.size() - 10000);
        int left = 100, right = 0, top = 100, bottom = 0;  // rows from the top
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * 100 + x)]) >= 128)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        EXPECT_EQ(left, expected.left) << "page " << expected.page;
        EXPECT_EQ(right, expected.right) << "page " << expected.page;
        EXPECT_EQ(100 - bottom, expected.bottom) << "page " << expected.page;
        EXPECT_EQ(100 - top, expected.top) << "page " << expected.page;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qzout
