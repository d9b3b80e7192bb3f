// SPDX-License-Identifier: Apache-2.0
// Documents rendered by the real Ghostscript: pages of known colours made in
// PostScript at test time (and as PDF through ps2pdf) arrive in order with
// those colours, selections and copies give the pages asked for, every
// failure names the page, and no Ghostscript process outlives its document.
#include "tools/documents/ghostscript_document.h"
#include "tools/documents/placement_prologue.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qzout {
namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 72;
constexpr int kWidth = 100;
constexpr int kHeight = 120;

// The CMYK ink of page `number` (1 to 4) of the test document, 0 .. 255.
std::array<int, 4> InkOfPage(int number) {
    return {40 * number, 255 - 50 * number, 20 + 30 * number, 10 * number};
}

// A PostScript page that fills the page with InkOfPage(number).
std::string ColourPage(int number) {
    std::string page;
    for (const int ink : InkOfPage(number)) page += std::to_string(ink / 255.0) + " ";
    return page + "setcmykcolor clippath fill showpage\n";
}

// The selection `text` spells ("" every page).
PageSelection Pages(const char *text) {
    PageSelection selection;
    std::string error;
    if (*text != '\0' && !ParsePageSelection("--pages", text, selection, error)) ADD_FAILURE() << error;
    return selection;
}

using RenderStart = Document::RenderStart;

// Paper whose printable area (less 2 points a side) is the test's raster
// at kDpi.
constexpr PaperSize kTestPaper{"test",       "Test",       "test",        "Test",
                               "test paper", kWidth + 4.0, kHeight + 4.0, PaperMargins{2, 2, 2, 2}};

// How a document is read: its rendering started at its first page or
// beside its count, by one Ghostscript run or by several sharing a PDF's
// pages, its pages fitted by Ghostscript or placed on paper by their own
// sizes (a PDF's first run then counts it itself). The pages, messages and
// processes left must not differ.
struct Reading {
    RenderStart start;
    int processes;
    bool placed = false;
};
constexpr Reading kReadings[] = {{RenderStart::kAtFirstPage, 1},       {RenderStart::kWithCount, 1},
                                 {RenderStart::kAtFirstPage, 3},       {RenderStart::kWithCount, 2},
                                 {RenderStart::kAtFirstPage, 2, true}, {RenderStart::kWithCount, 1, true},
                                 {RenderStart::kWithCount, 3, true}};

std::string ReadingName(const Reading &reading) {
    return std::string(reading.start == RenderStart::kWithCount ? " (rendering beside the count" : " (") +
           ", " + std::to_string(reading.processes) + " runs" + (reading.placed ? ", placed on paper)" : ")");
}

// No Ghostscript (nor any other child) is left, running or as a zombie.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class GhostscriptDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("qzout_gs_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::string text = "%!PS-Adobe-3.0\n";
        for (int number = 1; number <= 4; ++number) text += ColourPage(number);
        Write("colours.ps", text);
        const std::string command = "ps2pdf " + Path("colours.ps") + " " + Path("colours.pdf") + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ps2pdf (Debian package ghostscript) is needed";
        // Pages 1 and 2 render; page 3 runs an undefined name.
        Write("fails.ps", "%!PS\n" + ColourPage(1) + ColourPage(2) + "qzoutUndefinedName\n" + ColourPage(3));
        Write("empty.ps", "%!PS\n% draws nothing and shows no page\n");
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static void Write(const std::string &name, const std::string &text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    static std::string Path(const std::string &name) { return (folder_ / name).string(); }

    static GhostscriptJob Job(const std::string &name, DocumentKind kind, const char *pages = "") {
        GhostscriptJob job;
        job.pages = Pages(pages);
        job.path = Path(name);
        job.kind = kind;
        job.dpi = kDpi;
        job.width = kWidth;
        job.height = kHeight;
        return job;
    }

    // The page number (1 to 4) whose colour the CMYK pixel has, 0 for none.
    template <typename Sample>
    static int PageOfPixel(const Sample *pixel) {
        int number = 0;
        for (int candidate = 1; candidate <= 4; ++candidate) {
            const std::array<int, 4> ink = InkOfPage(candidate);
            bool close = true;
            for (int c = 0; c < 4; ++c)
                close = close && std::abs(pixel[c] - ink[static_cast<std::size_t>(c)]) <= 2;
            if (close) number = candidate;
        }
        return number;
    }

    // Reads every page, even rows as samples and odd rows as the bytes the
    // page holds (both forms, failures included, must tell the same); the
    // page numbers (by colour) in order, and the error that ended the
    // document.
    static std::vector<int> ReadPages(GhostscriptDocument &document, std::string &error) {
        std::vector<int> pages;
        std::vector<std::uint16_t> row(static_cast<std::size_t>(kWidth) * 4);
        for (;;) {
            std::unique_ptr<PageSource> page = document.NextPage(error);
            if (page == nullptr) return pages;
            const SourceFormat &format = page->Format();
            EXPECT_EQ(format.width, kWidth);
            EXPECT_EQ(format.height, kHeight);
            EXPECT_EQ(format.dpiX, kDpi);
            EXPECT_EQ(format.space, ColourSpace::kCmyk);
            EXPECT_EQ(format.bitsPerSample, 8);
            EXPECT_TRUE(page->HasCmykByteRows());
            int number = 0;
            int numberFromBytes = 0;
            for (int y = 0; y < format.height; ++y) {
                if (y % 2 == 1) {
                    const std::uint8_t *bytes = page->CmykByteRow(y, error);
                    if (bytes == nullptr) return pages;
                    if (y == format.height / 2 + 1) numberFromBytes = PageOfPixel(bytes + (kWidth / 2) * 4);
                    continue;
                }
                if (!page->Row(y, row.data(), error)) return pages;
                if (y == format.height / 2) number = PageOfPixel(row.data() + (kWidth / 2) * 4);
            }
            EXPECT_EQ(numberFromBytes, number) << "the bytes and the samples of a page differ";
            pages.push_back(number);
        }
    }

    static fs::path folder_;
};

fs::path GhostscriptDocumentTest::folder_;

TEST_F(GhostscriptDocumentTest, PagesSelectionsAndCopies) {
    struct Row {
        const char *shows;
        const char *file;
        DocumentKind kind;
        const char *pages;  // --pages, or "" for every page
        int copies;
        std::optional<int> pageCount;  // known before rendering
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"every page of the PDF", "colours.pdf", DocumentKind::kPdf, "", 1, 4, {1, 2, 3, 4}},
        // A selection applies to each document as far as it goes.
        {"a PDF selection past its end: the pages it has",
         "colours.pdf",
         DocumentKind::kPdf,
         "3-5",
         1,
         2,
         {3, 4}},
        {"a PDF selection wholly past its end: none", "colours.pdf", DocumentKind::kPdf, "7-9", 2, 0, {}},
        {"a PostScript selection past its end: the pages it has",
         "colours.ps",
         DocumentKind::kPostScript,
         "4,9",
         1,
         2,
         {4}},
        {"every page of the PostScript",
         "colours.ps",
         DocumentKind::kPostScript,
         "",
         1,
         std::nullopt,
         {1, 2, 3, 4}},
        {"a PDF selection", "colours.pdf", DocumentKind::kPdf, "2-3", 1, 2, {2, 3}},
        {"a PDF selection to the end", "colours.pdf", DocumentKind::kPdf, "1,3-", 1, 3, {1, 3, 4}},
        {"a PostScript selection", "colours.ps", DocumentKind::kPostScript, "1,4", 1, 2, {1, 4}},
        {"a PostScript selection to the end",
         "colours.ps",
         DocumentKind::kPostScript,
         "3-",
         1,
         std::nullopt,
         {3, 4}},
        {"copies of a selection", "colours.pdf", DocumentKind::kPdf, "2-3", 2, 4, {2, 3, 2, 3}},
    };
    for (const Row &row : rows) {
        for (const Reading &reading : kReadings) {
            const std::string shows = row.shows + ReadingName(reading);
            GhostscriptJob job = Job(row.file, row.kind, row.pages);
            job.copies = row.copies;
            job.processes = reading.processes;
            if (reading.placed) job.paper = &kTestPaper;
            std::string error;
            GhostscriptDocument document(job);
            ASSERT_TRUE(document.Open(error, reading.start)) << shows << ": " << error;
            EXPECT_EQ(document.PageCount(), row.pageCount) << shows;
            EXPECT_EQ(ReadPages(document, error), row.expected) << shows;
            EXPECT_EQ(error, "") << shows;
            EXPECT_TRUE(NoChildLeft()) << shows;
        }
    }
}

TEST_F(GhostscriptDocumentTest, FailuresNameThePage) {
    struct Row {
        const char *shows;
        const char *file;
        DocumentKind kind;
        const char *pages;
        std::string program;
        bool prepares;            // whether Open succeeds
        std::vector<int> before;  // pages read before the failure
        std::vector<std::string> says;
    };
    const Row rows[] = {
        {"a PostScript error on page 3",
         "fails.ps",
         DocumentKind::kPostScript,
         "",
         "gs",
         true,
         {1, 2},
         {"fails.ps, page 3: Ghostscript failed (exit status 1)", "undefined", "qzoutUndefinedName"}},
        {"PostScript that shows no page",
         "empty.ps",
         DocumentKind::kPostScript,
         "",
         "gs",
         true,
         {},
         {"empty.ps, page 1: Ghostscript produced no page"}},
        {"PostScript given as PDF",
         "colours.ps",
         DocumentKind::kPdf,
         "",
         "gs",
         false,
         {},
         {"colours.ps: Ghostscript cannot read the PDF"}},
        {"no such file",
         "missing.pdf",
         DocumentKind::kPdf,
         "",
         "gs",
         false,
         {},
         {"missing.pdf: cannot open: No such file or directory"}},
        {"gs not installed, PDF",
         "colours.pdf",
         DocumentKind::kPdf,
         "",
         "qzout-no-gs",
         false,
         {},
         {"colours.pdf: cannot run qzout-no-gs: No such file or directory",
          "install the ghostscript package"}},
        {"gs not installed, PostScript",
         "colours.ps",
         DocumentKind::kPostScript,
         "",
         "qzout-no-gs",
         true,
         {},
         {"colours.ps: cannot run qzout-no-gs: No such file or directory"}},
        // A selection of closed ranges starts several runs beside the count:
        // a count that fails stops them.
        {"PostScript given as PDF, pages 1-3",
         "colours.ps",
         DocumentKind::kPdf,
         "1-3",
         "gs",
         false,
         {},
         {"colours.ps: Ghostscript cannot read the PDF"}},
        {"gs not installed, PDF pages 2-4",
         "colours.pdf",
         DocumentKind::kPdf,
         "2-4",
         "qzout-no-gs",
         false,
         {},
         {"colours.pdf: cannot run qzout-no-gs: No such file or directory"}},
    };
    for (const Row &row : rows) {
        for (const Reading &reading : kReadings) {
            const std::string shows = row.shows + ReadingName(reading);
            GhostscriptJob job = Job(row.file, row.kind, row.pages);
            job.program = row.program;
            job.processes = reading.processes;
            if (reading.placed) job.paper = &kTestPaper;
            std::string error;
            GhostscriptDocument document(job);
            const bool prepared = document.Open(error, reading.start);
            EXPECT_EQ(prepared, row.prepares) << shows << ": " << error;
            if (prepared) {
                EXPECT_EQ(ReadPages(document, error), row.before) << shows;
                std::string again;
                EXPECT_EQ(document.NextPage(again), nullptr) << shows;
                EXPECT_EQ(again, error) << shows << ": a failed document keeps failing the same way";
            }
            for (const std::string &part : row.says) {
                EXPECT_NE(error.find(part), std::string::npos) << shows << ": " << error;
            }
            EXPECT_TRUE(NoChildLeft()) << shows;
        }
    }
}

// A Ghostscript whose rendering runs write the first `bytes` bytes of
// their raster and then fail with exit status 1 (in the middle of a page
// when `bytes` says so); its page count runs as Ghostscript's.
std::string FailingGhostscript(const fs::path &folder, int bytes) {
    const fs::path script = folder / ("gs-fails-after-" + std::to_string(bytes));
    std::ofstream(script) << "#!/bin/sh\ncase \"$*\" in *-sDEVICE=cups*) ;; *) exec gs \"$@\" ;; esac\n"
                          << "gs \"$@\" | head -c " << bytes << "\nexit 1\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

TEST_F(GhostscriptDocumentTest, RunsSharingThePagesFailAsOneRun) {
    // CUPS raster: a 4-byte sync word, then per page a 1796-byte header and
    // width x height x 4 bytes of 8-bit CMYK.
    constexpr int kPageBytes = 1796 + kWidth * kHeight * 4;
    constexpr int kOnePage = 4 + kPageBytes;
    struct Row {
        const char *shows;
        int bytes;  // each run's raster cut after this many bytes (0: whole)
        int pageLimit;
        int processes;
        std::vector<int> before;
        std::string says;  // after the document's path
    };
    // Each run writes its first page: one run fails at page 2, two runs
    // (pages 1, 3 and 2, 4) at page 3.
    const Row rows[] = {
        {"a run ends after its first page",
         kOnePage,
         100,
         1,
         {1},
         ", page 2: Ghostscript failed (exit status 1)"},
        {"runs end after their first page",
         kOnePage,
         100,
         2,
         {1, 2},
         ", page 3: Ghostscript failed (exit status 1)"},
        {"a run ends inside its second page",
         kOnePage + kPageBytes / 2,
         100,
         1,
         {1},
         ", page 2: Ghostscript failed while rendering it (exit status 1)"},
        {"runs end inside their second page",
         kOnePage + kPageBytes / 2,
         100,
         2,
         {1, 2},
         ", page 3: Ghostscript failed while rendering it (exit status 1)"},
        {"the page limit, one run", 0, 2, 1, {1, 2}, ": more than 2 pages (the page limit, --max-pages)"},
        {"the page limit across three runs",
         0,
         2,
         3,
         {1, 2},
         ": more than 2 pages (the page limit, --max-pages)"},
    };
    // Placed on paper and started with the count, the first run counts the
    // PDF itself and fails as any run.
    for (const Row &row : rows) {
        for (const bool placed : {false, true}) {
            const std::string shows = std::string(row.shows) + (placed ? ", placed on paper" : "");
            GhostscriptJob job = Job("colours.pdf", DocumentKind::kPdf);
            if (row.bytes > 0) job.program = FailingGhostscript(folder_, row.bytes);
            job.limits.pages = row.pageLimit;
            job.processes = row.processes;
            if (placed) job.paper = &kTestPaper;
            std::string error;
            {
                GhostscriptDocument document(job);
                ASSERT_TRUE(
                    document.Open(error, placed ? RenderStart::kWithCount : RenderStart::kAtFirstPage))
                    << shows << ": " << error;
                EXPECT_EQ(ReadPages(document, error), row.before) << shows;
            }
            const std::string says = Path("colours.pdf") + row.says;
            EXPECT_EQ(error.substr(0, says.size()), says) << shows << ": " << error;
            EXPECT_TRUE(NoChildLeft()) << shows;
        }
    }
}

// A PDF of more page sizes than one run's prologue places: counted by its
// first run all the same, which then leaves the pages to runs that
// Ghostscript fits; every page comes, in order, and no run is left.
TEST_F(GhostscriptDocumentTest, PagesOfMoreSizesThanPlacementsAreFittedByGhostscript) {
    const int pages = static_cast<int>(kMaxDistinctPlacements) + 1;
    std::string text = "%!PS\n";
    std::vector<int> expected;
    for (int k = 0; k < pages; ++k) {
        text +=
            "<< /PageSize [" + std::to_string(200 + k) + " 300] >> setpagedevice " + ColourPage(1 + k % 4);
        expected.push_back(1 + k % 4);
    }
    Write("sizes.ps", text);
    const std::string command = "ps2pdf " + Path("sizes.ps") + " " + Path("sizes.pdf") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const int processes : {1, 2}) {
        GhostscriptJob job = Job("sizes.pdf", DocumentKind::kPdf);
        job.paper = &kTestPaper;
        job.processes = processes;
        std::string error;
        {
            GhostscriptDocument document(job);
            ASSERT_TRUE(document.Open(error, RenderStart::kWithCount)) << error;
            EXPECT_EQ(document.PageCount(), pages);
            EXPECT_EQ(ReadPages(document, error), expected) << processes << " runs";
            EXPECT_EQ(error, "");
        }
        EXPECT_TRUE(NoChildLeft()) << processes << " runs";
    }
}

TEST_F(GhostscriptDocumentTest, StoppingEarlyEndsGhostscript) {
    // Released in the middle of page 2 of 4: Ghostscript, blocked on the
    // pipe with pages still to write (several runs, reading ahead), is
    // stopped and reaped.
    for (const int processes : {1, 3}) {
        for (const int rowsRead : {0, 1, kHeight / 2}) {
            {
                GhostscriptJob job = Job("colours.pdf", DocumentKind::kPdf);
                job.processes = processes;
                GhostscriptDocument document(job);
                std::string error;
                ASSERT_TRUE(document.Open(error)) << error;
                std::vector<std::uint16_t> row(static_cast<std::size_t>(kWidth) * 4);
                std::unique_ptr<PageSource> page = document.NextPage(error);
                ASSERT_NE(page, nullptr) << error;
                page.reset();
                page = document.NextPage(error);
                ASSERT_NE(page, nullptr) << error;
                for (int y = 0; y < rowsRead; ++y) ASSERT_TRUE(page->Row(y, row.data(), error)) << error;
            }
            EXPECT_TRUE(NoChildLeft()) << rowsRead << " rows read, " << processes << " runs";
        }
    }
    {
        // Released before its first page: the run started beside the count.
        GhostscriptDocument document(Job("colours.pdf", DocumentKind::kPdf));
        std::string error;
        ASSERT_TRUE(document.Open(error, RenderStart::kWithCount)) << error;
    }
    EXPECT_TRUE(NoChildLeft()) << "released after Open";
}

TEST(GhostscriptLines, OnlyTheLinesThatTellWhy) {
    const std::string errors =
        "INFO: Start rendering...\n"
        "INFO: Processing page 1...\n"
        "GPL Ghostscript 10.00.0: \n"
        "   **** This file requires a password for access.\n"
        "   **** Error: Couldn't initialise file.\n"
        "               Output may be incorrect.\n"
        "DEBUG: nothing\n"
        "   **** This file requires a password for access.\n"
        "qzout-page-count 0\n";
    EXPECT_EQ(RelevantGhostscriptLines(errors),
              "This file requires a password for access.; Error: Couldn't initialise file.");
    EXPECT_EQ(RelevantGhostscriptLines("INFO: Rendering completed\n"), "");
    // A PostScript error as Ghostscript reports it: the error, not its stacks.
    const std::string postScriptError =
        "Error: /undefined in qzoutUndefinedName\n"
        "Operand stack:\n"
        "\n"
        "Execution stack:\n"
        "   %interp_exit   .runexec2   --nostringval--   --nostringval--\n"
        "   %stopped_push   1990   1   3   %oparray_pop\n"
        "Dictionary stack:\n"
        "   --dict:774/1123(ro)(G)--   --dict:0/20(G)--\n"
        "Current allocation mode is local\n"
        "Last OS error: Permission denied\n"
        "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1\n";
    EXPECT_EQ(
        RelevantGhostscriptLines(postScriptError),
        "Error: /undefined in qzoutUndefinedName; Last OS error: Permission denied; GPL Ghostscript 10.00.0: "
        "Unrecoverable error, exit code 1");
    std::string many;
    for (int i = 0; i < 20; ++i) many += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(RelevantGhostscriptLines(many), "line 0; line 1; line 2; line 3; line 4; line 5");
}

}  // namespace
}  // namespace qzout
