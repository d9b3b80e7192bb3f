// SPDX-License-Identifier: Apache-2.0
// qzout print of PDF and PostScript as a user runs it, through the real
// Ghostscript: documents made at test time (PostScript with text, rules,
// gradients and a picture, and its PDF through ps2pdf), page selections,
// every failure a document can bring with its exit status and message, and
// the output file kept safe whatever happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/corner_marks.h"
#include "tests/tools/apps/qzout/run_qzout.h"
#include "tests/tools/system/fifo_reader.h"
#include "tools/decoder/stream_decoder.h"
#include "tools/io/image_io.h"
#include "tools/sources/paper.h"

extern char **environ;

namespace qzout {
namespace {

namespace fs = std::filesystem;
using testing::CommandRun;
using testing::Qzout;

// Three pages: a heading with the page number, a rule, a grey ramp, a
// colour ramp and a small colour picture.
constexpr const char kDocument[] = R"(%!PS-Adobe-3.0
%%Pages: 3
/Helvetica findfont 28 scalefont setfont
1 1 3 {
  /n exch def
  0 0 0 setrgbcolor 72 720 moveto (Page ) show n 3 string cvs show
  0.5 setlinewidth 72 700 moveto 540 700 lineto stroke
  0 1 99 { /i exch def i 100 div setgray 72 i 4 mul add 500 4 150 rectfill } for
  0 1 49 { /i exch def i 50 div 1 i 50 div sub 0.3 setrgbcolor 72 i 6 mul add 300 6 150 rectfill } for
  gsave 300 100 translate 150 150 scale
  16 16 8 [16 0 0 16 0 0] { <00102030405060708090a0b0c0d0e0f0> } false 3 colorimage
  grestore
  showpage
} for
)";

const std::string kOld = "what was at OUT before";

std::string Contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DocumentCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("qzout_documents_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "doc.ps", std::ios::binary) << kDocument;
        // A document is told by its first bytes, never by its name.
        std::ofstream(folder_ / "doc-ps.png", std::ios::binary) << kDocument;
        Shell("ps2pdf " + Path("doc.ps") + " " + Path("doc.pdf"));
        Shell(
            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOwnerPassword=x -sUserPassword=y "
            "-sOutputFile=" +
            Path("locked.pdf") + " " + Path("doc.pdf"));
        Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + Path("six.pdf") + " " +
              Path("doc.pdf") + " " + Path("doc.pdf"));
        const std::string pdf = Contents(folder_ / "doc.pdf");
        std::ofstream(folder_ / "damaged.pdf", std::ios::binary) << pdf.substr(0, pdf.size() / 2);
        ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static void Shell(const std::string &command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0)
            << command << " (Debian package ghostscript)";
    }
    static std::string Path(const std::string &name) { return (folder_ / name).string(); }

    static fs::path folder_;
};

fs::path DocumentCli::folder_;

TEST_F(DocumentCli, DocumentsSelectionsAndTheirFailures) {
    struct Row {
        const char *shows;
        std::string arguments;  // -o OUT follows
        int status;
        std::string says;
        int pages;  // of the stream written, which qzout inspect renders back; 0: none written
        const char *environment = "";
    };
    const std::string doc = Path("doc.pdf");
    const Row rows[] = {
        {"every page of a PDF", doc, 0, "printed 3 pages (2404 x 3433 pixels at 300 dpi)", 3},
        {"every page of PostScript", Path("doc.ps"), 0, "printed 3 pages", 3},
        {"PostScript told by its content", Path("doc-ps.png"), 0, "printed 3 pages", 3},
        {"a PDF selection", doc + " --pages 2-3", 0, "printed 2 pages", 2},
        {"a PDF selection to the end", doc + " --pages 1,3-", 0, "printed 2 pages", 2},
        {"a PostScript selection", Path("doc.ps") + " --pages 2", 0, "printed 1 page", 1},
        {"copies of a selection", doc + " --pages 3 --copies 2", 0, "printed 2 pages", 2},
        {"a PDF and PostScript in one job, --pages for each", doc + " " + Path("doc.ps") + " --pages 1", 0,
         "printed 2 pages", 2},
        // --pages applies to each document as far as it goes.
        {"a PDF page beyond the end: the pages it has", doc + " --pages 2,4", 0, "printed 1 page", 1},
        {"a PostScript page beyond the end: the pages it has", Path("doc.ps") + " --pages 2,7", 0,
         "printed 1 page", 1},
        {"a selection past the end of one document and not of the other",
         doc + " " + Path("six.pdf") + " --pages 4-5", 0, "printed 2 pages", 2},
        {"a selection past the end of every document", doc + " --pages 4-", 1, "no page to print", 0},
        {"falling ranges", doc + " --pages 3,1", 2, "--pages 3,1: the ranges must rise without overlapping",
         0},
        {"a malformed range", doc + " --pages 2-x", 2, "--pages 2-x: expected pages like 3-5,9", 0},
        {"page 0", doc + " --pages 0", 2, "--pages 0: expected pages like", 0},
        {"a damaged PDF", Path("damaged.pdf"), 1,
         "damaged.pdf: Ghostscript cannot read the PDF (it finds no page): Catalog dictionary not located",
         0},
        {"a password-protected PDF", Path("locked.pdf"), 1,
         "locked.pdf: Ghostscript cannot read the PDF (it finds no page): This file requires a password", 0},
        {"a missing document", Path("missing.pdf"), 1, "missing.pdf: cannot open: No such file or directory",
         0},
        {"Ghostscript not installed", doc, 1,
         "doc.pdf: cannot run gs: No such file or directory (PDF and PostScript are rendered by Ghostscript: "
         "install the ghostscript package)",
         0, "PATH=/nonexistent"},
    };
    for (const Row &row : rows) {
        const std::string out = Path("out.bin");
        fs::remove(out);
        const CommandRun run =
            Qzout("print " + row.arguments + " --dpi 300 --mode cmyk1 -o " + out, row.environment);
        EXPECT_EQ(run.status, row.status) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
        EXPECT_EQ(fs::exists(out), row.pages > 0) << row.shows;
        if (row.pages == 0) continue;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename().string().starts_with("preview")) fs::remove(entry.path());
        }
        const CommandRun inspect = Qzout("inspect --mode cmyk1 " + out + " --png " + Path("preview.png"));
        EXPECT_EQ(inspect.status, 0) << row.shows << ": " << inspect.output;
        const std::string pageCount = std::to_string(row.pages) + (row.pages == 1 ? " page," : " pages,");
        EXPECT_NE(inspect.output.find(pageCount), std::string::npos) << row.shows << ": " << inspect.output;
        // A picture of each page: preview.png for one, preview-N.png for several.
        for (int page = 1; page <= row.pages; ++page) {
            const std::string picture =
                row.pages == 1 ? Path("preview.png") : Path("preview-" + std::to_string(page) + ".png");
            EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0, 1000u)
                << row.shows << ": " << picture;
        }
    }
    for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << "a temporary file left behind: " << entry.path();
    }
}

// Black ink pixels of the first page of the mono stream at `path`.
long long InkedPixels(const std::string &path) {
    const std::string bytes = Contents(path);
    const DecodeFormat format = MakeDecodeFormat(*LookUpJobFormat(FindNamedMode("mono")->mode), 0);
    const DecodedStream stream = DecodeStream(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()),
        format);
    long long inked = 0;
    if (stream.fault || stream.pages.empty()) return -1;
    for (const DecodedBand &band : stream.pages.front().bands) {
        for (const std::vector<std::uint8_t> &line : band.planes.front()) {
            for (const std::uint8_t level : line) inked += level != 0;
        }
    }
    return inked;
}

// An A6 page with a black inch square in its lower left corner, on A4 at
// 300 dpi: at its actual size (A6 fits the printable area) the page is
// centred on the paper and the square whole (300 pixels a side); fitted to
// the printable page (577 x 824 points) it grows by 577 / 297 (139.9
// points: 583 pixels a side).
TEST_F(DocumentCli, ActualSizeOrFittedToThePage) {
    std::ofstream(folder_ / "a6.ps", std::ios::binary)
        << "%!PS\n<< /PageSize [297 420] >> setpagedevice 0 setgray 0 0 72 72 rectfill showpage\n";
    Shell("ps2pdf " + Path("a6.ps") + " " + Path("a6.pdf"));
    struct Row {
        const char *shows;
        const char *option;
        double side;  // of the square, pixels
    };
    // An inch square at the A6 page's lower left corner: A6 fits the
    // printable area, so auto prints it at its actual size, centred on the
    // paper, the square whole (300 pixels a side at 300 dpi).
    const Row rows[] = {{"auto, the default: actual size", "", 300.0},
                        {"none: actual size", " --scaling none", 300.0},
                        {"fitted", " --fit-to-page", 583.0},
                        {"fit", " --scaling fit", 583.0}};
    for (const Row &row : rows) {
        const std::string out = Path("a6.bin");
        const CommandRun run =
            Qzout("print " + Path("a6.pdf") + row.option + " --mode mono --dpi 300 -o " + out);
        ASSERT_EQ(run.status, 0) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find("printed 1 page (2404 x 3433 pixels at 300 dpi)"), std::string::npos)
            << run.output;
        const double inked = static_cast<double>(InkedPixels(out));
        EXPECT_NEAR(inked, row.side * row.side, 0.05 * row.side * row.side) << row.shows;
    }
    const CommandRun valued = Qzout("print " + Path("a6.pdf") + " --fit-to-page=yes -o " + Path("a6.bin"));
    EXPECT_EQ(valued.status, 2) << valued.output;
}

// Pages that do not fit the printable area print whole with the defaults
// (print-scaling auto): an A4-landscape page turned a quarter anticlockwise
// and fitted, a Letter page fitted to A4's printable width; asked for, an
// orientation turns the page so. Seen by the corner marks: ink at each
// corner of the ink's box, the box as wide as the printable page and as
// long as the page's proportions make it, the red square where the turn
// puts the page's top right corner.
TEST_F(DocumentCli, PagesThatDoNotFitPrintWholeTurnedAsAsked) {
    const std::string pages = QZ_CORNER_PAGES;
    Shell("ps2pdf -dAutoRotatePages=/None " + pages + "/a4_landscape.ps " + Path("a4_landscape.pdf"));
    Shell("ps2pdf -dAutoRotatePages=/None " + pages + "/letter.ps " + Path("letter.pdf"));
    constexpr int kPrintableWidth = 2404;   // A4 at 300 dpi: 577 points
    constexpr int kPrintableLength = 3433;  // 824 points
    struct Row {
        const char *shows;
        std::string arguments;
        double lengthOverWidth;  // of the ink's box: the page's, as it lies
        const char *redCorner;
    };
    const Row rows[] = {
        {"A4 landscape, the defaults: turned, fitted", Path("a4_landscape.pdf"), 842.0 / 595, "top-left"},
        {"Letter, the defaults: fitted", Path("letter.pdf"), 792.0 / 612, "top-right"},
        {"Letter, landscape asked: turned anticlockwise", Path("letter.pdf") + " --orientation landscape",
         612.0 / 792, "top-left"},
        {"Letter, reverse-landscape (IPP's 5): turned clockwise", Path("letter.pdf") + " --orientation 5",
         612.0 / 792, "bottom-right"},
        {"Letter, reverse-portrait: upside down", Path("letter.pdf") + " --orientation reverse-portrait",
         792.0 / 612, "bottom-left"},
        {"A4 landscape, fit: turned, fitted", Path("a4_landscape.pdf") + " --scaling fit", 842.0 / 595,
         "top-left"},
    };
    const DecodeFormat format = MakeDecodeFormat(*LookUpJobFormat(FindNamedMode("standard")->mode), 0);
    for (const Row &row : rows) {
        const std::string out = Path("corners.bin");
        const CommandRun run = Qzout("print " + row.arguments + " --mode standard --dpi 300 -o " + out);
        ASSERT_EQ(run.status, 0) << row.shows << ": " << run.output;
        const std::string bytes = Contents(out);
        const test::CornerMarks marks = test::FindCornerMarks(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()),
            format);
        ASSERT_TRUE(marks.decoded) << row.shows << ": " << marks.fault;
        EXPECT_EQ(marks.inkedCorners, 4) << row.shows;
        EXPECT_EQ(marks.redCorner, row.redCorner) << row.shows;
        // Fitted: as wide as the printable page (2404 x 3433 pixels), or as
        // long where the page lies longer than it; its proportions kept.
        const double width = std::min<double>(kPrintableWidth, kPrintableLength / row.lengthOverWidth);
        EXPECT_NEAR(marks.Width(), width, 0.005 * width) << row.shows;
        EXPECT_NEAR(static_cast<double>(marks.Height()) / marks.Width(), row.lengthOverWidth, 0.006)
            << row.shows;
    }
}

// inspect finds the resolution and paper of a stream from its ink: the same
// page printed on A6 at 300, 600 and 1200 dpi is previewed on A6 each time,
// without --dpi or --paper, the preview of the same proportions at each
// resolution; without ink at the page's edges it says that it does not know.
TEST_F(DocumentCli, InspectFindsTheResolutionAndPaperOfAStream) {
    Shell("ps2pdf -dAutoRotatePages=/None " + std::string(QZ_CORNER_PAGES) + "/letter.ps " +
          Path("letter.pdf"));
    std::vector<double> proportions;
    for (const int dpi : {300, 600, 1200}) {
        const std::string stream = Path("a6-" + std::to_string(dpi) + ".bin");
        const CommandRun print = Qzout("print " + Path("letter.pdf") + " --paper a6 --dpi " +
                                       std::to_string(dpi) + " --quiet -o " + stream);
        ASSERT_EQ(print.status, 0) << print.output;
        const std::string picture = Path("a6-" + std::to_string(dpi) + ".png");
        const CommandRun inspect = Qzout("inspect " + stream + " --scale 4 --png " + picture);
        ASSERT_EQ(inspect.status, 0) << inspect.output;
        const std::string found = "printable width of A6 at " + std::to_string(dpi) + " dpi";
        EXPECT_NE(inspect.output.find(found), std::string::npos) << dpi << " dpi: " << inspect.output;
        const PageGeometry page = MakeGeometry(*FindPaper("a6"), dpi);
        const std::string size = "(page " + std::to_string(page.width) + " x " + std::to_string(page.height);
        EXPECT_NE(inspect.output.find(size), std::string::npos) << dpi << " dpi: " << inspect.output;
        Image preview;
        std::string error;
        ASSERT_TRUE(LoadImage(picture, preview, error)) << error;
        proportions.push_back(static_cast<double>(preview.height) / preview.width);
    }
    EXPECT_NEAR(proportions[1], proportions[0], 0.01);
    EXPECT_NEAR(proportions[2], proportions[0], 0.01);
    // The built-in test page keeps its own margins: its ink reaches no
    // paper's edges, and inspect says so.
    const CommandRun test = Qzout("print --dpi 300 --quiet -o " + Path("test.bin"));
    ASSERT_EQ(test.status, 0) << test.output;
    const CommandRun unknown = Qzout("inspect " + Path("test.bin") + " --png " + Path("test.png"));
    EXPECT_NE(unknown.output.find("carries neither its resolution nor its paper"), std::string::npos)
        << unknown.output;
}

// "-" reads the document from standard input (a pipe: copied where
// Ghostscript can seek in it, the copy gone afterwards) and writes the
// stream to standard output, the summary then on standard error: the same
// stream as from and to files. inspect reads "-" too.
TEST_F(DocumentCli, StandardInputAndOutput) {
    const std::string doc = Path("doc.pdf");
    const std::string byFile = Path("by-file.bin");
    const CommandRun print = Qzout("print " + doc + " --pages 2 --dpi 300 --quiet -o " + byFile);
    ASSERT_EQ(print.status, 0) << print.output;
    const fs::path temporary = folder_ / "tmp";
    fs::create_directories(temporary);
    struct Row {
        const char *shows;
        std::string command;  // its stream goes to piped.bin
    };
    const std::string qzout = QZOUT_BINARY;
    const Row rows[] = {
        {"from a pipe to a pipe", "cat " + doc + " | TMPDIR=" + temporary.string() + " " + qzout +
                                      " print - --pages 2 --dpi 300 -o - 2>" + Path("summary.txt") +
                                      " | cat > " + Path("piped.bin")},
        {"from a pipe to a file",
         "cat " + doc + " | " + qzout + " print - --pages 2 --dpi 300 --quiet -o " + Path("piped.bin")},
        {"from a file to standard output",
         qzout + " print " + doc + " --pages 2 --dpi 300 --quiet -o - > " + Path("piped.bin")},
    };
    for (const Row &row : rows) {
        fs::remove(Path("piped.bin"));
        ASSERT_EQ(std::system(row.command.c_str()), 0) << row.shows << ": " << row.command;
        EXPECT_EQ(Contents(Path("piped.bin")), Contents(byFile)) << row.shows;
    }
    EXPECT_NE(Contents(Path("summary.txt")).find("printed 1 page"), std::string::npos);
    EXPECT_NE(Contents(Path("summary.txt")).find("stream: standard output"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the copy of standard input is left behind";
    const CommandRun inspect = Qzout("inspect - --png " + Path("piped.png") + " < " + Path("piped.bin"));
    EXPECT_EQ(inspect.status, 0) << inspect.output;
    EXPECT_NE(inspect.output.find("standard input: well formed"), std::string::npos) << inspect.output;
    EXPECT_TRUE(fs::exists(Path("piped.png")));
    const CommandRun twice = Qzout("print - - -o " + Path("twice.bin") + " < " + doc);
    EXPECT_EQ(twice.status, 2) << twice.output;
    EXPECT_NE(twice.output.find("reads standard input (-) once"), std::string::npos) << twice.output;
    EXPECT_FALSE(fs::exists(Path("twice.bin")));
}

// A text file is not printed: the message says what qzout print takes and
// that text goes through CUPS; a binary file of no known kind keeps the
// pictures' message alone.
TEST_F(DocumentCli, TextFilesAreReferredToCups) {
    std::ofstream(folder_ / "notes.txt") << "Dear reader,\n\tthis is text.\n";
    std::ofstream(folder_ / "noise.bin", std::ios::binary) << std::string("\x01\x02\x00\xff\xfe", 5);
    struct Row {
        const char *shows;
        std::string file;
        bool text;
    };
    const Row rows[] = {{"a text file", Path("notes.txt"), true},
                        {"a binary file", Path("noise.bin"), false}};
    for (const Row &row : rows) {
        const CommandRun run = Qzout("print " + row.file + " -o " + Path("text.bin"));
        EXPECT_EQ(run.status, 1) << row.shows << ": " << run.output;
        EXPECT_EQ(run.output.find("text prints through CUPS (lp ") != std::string::npos, row.text)
            << row.shows << ": " << run.output;
        EXPECT_EQ(run.output.find("PDF and PostScript documents") != std::string::npos, row.text)
            << row.shows << ": " << run.output;
        EXPECT_FALSE(fs::exists(Path("text.bin"))) << row.shows;
    }
}

// Names that Ghostscript would read as a device, a command or a list of
// names are printed as the files they are; a name that would run a
// command if Ghostscript were handed it runs none. A document that tries
// to delete a file in the user's temporary folder (TMPDIR, which -dSAFER
// alone lets Ghostscript write) or to plant one there fails to, and
// Ghostscript's own temporary folder in it is gone after each job.
TEST_F(DocumentCli, HostileNamesAndDocumentsTouchNothing) {
    const fs::path marker = folder_ / "MARKER";
    const std::string pdf = Contents(folder_ / "doc.pdf");
    for (const std::string name : {"%pipe%touch MARKER", "a:b.pdf", "%os%x.pdf", "|cat.pdf", "(x).pdf"}) {
        std::ofstream(folder_ / name, std::ios::binary) << pdf;
    }
    const fs::path userTemporary = folder_ / "tmp";
    fs::create_directories(userTemporary);
    const fs::path victim = userTemporary / "victim";
    const fs::path planted = userTemporary / "planted";
    std::ofstream(victim) << "the user's file";
    const std::string hostile = "%!PS\n{ (" + victim.string() + ") deletefile } stopped pop\n{ (" +
                                planted.string() +
                                ") (w) file dup (planted) writestring closefile } stopped pop\nshowpage\n";
    std::ofstream(folder_ / "hostile.ps", std::ios::binary) << hostile;
    struct Row {
        const char *shows;
        std::string input;  // run from the test folder
        int status;
        std::string says;
    };
    const Row rows[] = {
        {"a %pipe% name", "'%pipe%touch MARKER'", 0, "printed 3 pages"},
        {"a %pipe% name with a page selection", "'%pipe%touch MARKER' --pages 2", 0, "printed 1 page"},
        {"a name with a colon", "a:b.pdf", 0, "printed 3 pages"},
        {"an %os% name", "'%os%x.pdf'", 0, "printed 3 pages"},
        {"a name after ./ with a bar", "'./|cat.pdf'", 0, "printed 3 pages"},
        {"a name with parentheses", "'(x).pdf'", 0, "printed 3 pages"},
        {"a document deleting and planting in TMPDIR", "hostile.ps", 0, "printed 1 page"},
    };
    for (const Row &row : rows) {
        const CommandRun run = Qzout("print " + row.input + " --dpi 300 --mode cmyk1 -o out.bin",
                                     "TMPDIR=" + userTemporary.string(), folder_.string());
        EXPECT_EQ(run.status, row.status) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
        EXPECT_FALSE(fs::exists(marker)) << row.shows << ": the name ran a command";
        for (const fs::directory_entry &entry : fs::directory_iterator(userTemporary)) {
            EXPECT_EQ(entry.path(), victim) << row.shows << ": left behind or planted: " << entry.path();
        }
    }
    EXPECT_TRUE(fs::exists(victim)) << "the document deleted a file of the user's";
    fs::remove_all(userTemporary);
}

// A document that never ends, grows without end or makes pages without
// end is stopped by the limit it reaches, with a message naming it, exit
// status 1, the output as it was, and no Ghostscript left running. The
// limits are small here; the assertions are on which limit ended the run,
// never on how long it took.
TEST_F(DocumentCli, ALimitEndsARunawayDocument) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::ofstream(folder_ / "loop.ps", std::ios::binary) << "%!PS\n{} loop\n";
    std::ofstream(folder_ / "grow.ps", std::ios::binary) << "%!PS\n{ 10000000 string } loop\n";
    std::ofstream(folder_ / "pages.ps", std::ios::binary) << "%!PS\n{ showpage } loop\n";
    struct Row {
        const char *shows;
        std::string arguments;
        std::string says;
    };
    const Row rows[] = {
        {"no page ever, the page time limit", "loop.ps --page-timeout 2",
         "loop.ps, page 1: no page from Ghostscript within 2 s (the page time limit, --page-timeout)"},
        {"no page ever, the processor time limit", "loop.ps --max-cpu 2",
         "loop.ps, page 1: Ghostscript used up its 2 s of processor time (the processor time limit, "
         "--max-cpu)"},
        {"memory without end", "grow.ps --max-memory 300",
         "grow.ps, page 1: Ghostscript ran out of memory at its limit of 300 MB (the memory limit, "
         "--max-memory)"},
        {"pages without end", "pages.ps --max-pages 3",
         "pages.ps: more than 3 pages (the page limit, --max-pages)"},
        {"a limit that is not a number", "loop.ps --max-cpu soon", "--max-cpu soon"},
    };
    const fs::path out = folder_ / "limited.bin";
    std::ofstream(out, std::ios::binary) << kOld;
    for (const Row &row : rows) {
        const CommandRun run = Qzout("print " + row.arguments + " --dpi 300 --mode mono -o " + out.string(),
                                     "", folder_.string());
        EXPECT_EQ(run.status, row.says.starts_with("--") ? 2 : 1) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
        EXPECT_EQ(Contents(out), kOld) << row.shows;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << row.shows << ": a Ghostscript outlived qzout";
    }
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
    for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << "a temporary file left behind: " << entry.path();
    }
}

TEST_F(DocumentCli, TheOutputIsSafeWhateverHappens) {
    const std::string good = Path("doc.pdf") + " --pages 1";
    const std::string failing = Path("locked.pdf");
    const fs::path target = folder_ / "target.bin";
    const fs::path link = folder_ / "link.bin";
    const fs::path existing = folder_ / "existing.bin";
    struct Row {
        const char *shows;
        std::string input;
        std::string out;
        int status;
        std::string says;
    };
    std::ofstream(existing, std::ios::binary) << kOld;
    std::ofstream(target, std::ios::binary) << kOld;
    fs::create_symlink(target, link);
    const Row failures[] = {
        {"an existing file, failed job", failing, existing.string(), 1, "requires a password"},
        {"a symbolic link, failed job", failing, link.string(), 1, "requires a password"},
        {"a folder", good, folder_.string(), 1, folder_.string() + ": is a folder, not a file"},
        {"a full device", good, "/dev/full", 1, "/dev/full: cannot write: No space left on device"},
        {"a missing folder", good, Path("none/out.bin"), 1,
         Path("none/out.bin") + ": cannot create a file in its folder: No such file or directory"},
    };
    for (const Row &row : failures) {
        const CommandRun run = Qzout("print " + row.input + " --dpi 300 --mode cmyk1 -o " + row.out);
        EXPECT_EQ(run.status, row.status) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
    }
    EXPECT_EQ(Contents(existing), kOld) << "a failure never touches what was at OUT";
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(target), kOld);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // Success replaces a file, and a link itself (never its target).
    for (const fs::path &out : {existing, link}) {
        const CommandRun run = Qzout("print " + good + " --dpi 300 --mode cmyk1 --quiet -o " + out.string());
        EXPECT_EQ(run.status, 0) << out << ": " << run.output;
        EXPECT_EQ(Qzout("inspect --mode cmyk1 " + out.string()).status, 0) << out;
    }
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Contents(target), kOld);

    // A device and a named pipe are written through and stay what they are.
    const CommandRun toNull = Qzout("print " + good + " --dpi 300 --mode cmyk1 --quiet -o /dev/null");
    EXPECT_EQ(toNull.status, 0) << toNull.output;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::string received;
    std::atomic<bool> read{false};
    std::thread reader([&] {
        received = Contents(folder_ / "fifo");
        read = true;
    });
    const CommandRun toFifo = Qzout("print " + good + " --dpi 300 --mode cmyk1 --quiet -o " + Path("fifo"));
    testing::ReleaseReader(Path("fifo"), read);
    reader.join();
    EXPECT_EQ(toFifo.status, 0) << toFifo.output;
    EXPECT_TRUE(fs::is_fifo(folder_ / "fifo"));
    std::ofstream(Path("from-fifo.bin"), std::ios::binary) << received;
    const CommandRun inspect = Qzout("inspect --mode cmyk1 " + Path("from-fifo.bin"));
    EXPECT_EQ(inspect.status, 0) << inspect.output;
    EXPECT_NE(inspect.output.find(" 1 page,"), std::string::npos) << inspect.output;
}

TEST_F(DocumentCli, ASignalStopsTheJobAndLeavesNothingBehind) {
    // Orphans of the qzout run (a Ghostscript it failed to end) become this
    // process's children, where waitpid finds them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const fs::path out = folder_ / "stopped.bin";
    std::ofstream(out, std::ios::binary) << kOld;
    const std::string said = Path("stopped.txt");
    // One Ghostscript run, and three sharing the pages.
    const std::pair<int, const char *> cases[] = {{SIGTERM, "1"}, {SIGTERM, "3"}, {SIGINT, "3"}};
    for (const auto &[stopping, processes] : cases) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const std::string pdf = Path("doc.pdf");
        const std::string outPath = out.string();
        // Sixty pages at 600 dpi: far longer than the wait before the signal.
        std::vector<char *> argv{const_cast<char *>(QZOUT_BINARY),
                                 const_cast<char *>("print"),
                                 const_cast<char *>(pdf.c_str()),
                                 const_cast<char *>("--copies"),
                                 const_cast<char *>("20"),
                                 const_cast<char *>("--gs-processes"),
                                 const_cast<char *>(processes),
                                 const_cast<char *>("-o"),
                                 const_cast<char *>(outPath.c_str()),
                                 nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, QZOUT_BINARY, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_EQ(::kill(pid, stopping), 0);
        int status = 0;
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5))
            << "stopped promptly";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(Contents(said).find("stopped by a signal; " + outPath + " is left as it was"),
                  std::string::npos)
            << Contents(said);
        EXPECT_EQ(Contents(out), kOld);
        // Ghostscript ended too: no orphan is left running or unreaped.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1)
            << "a Ghostscript outlived qzout, " << processes << " runs";
        EXPECT_EQ(errno, ECHILD);
    }
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
    for (const fs::directory_entry &entry : fs::directory_iterator(folder_)) {
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << "a temporary file left behind: " << entry.path();
    }
}

}  // namespace
}  // namespace qzout
