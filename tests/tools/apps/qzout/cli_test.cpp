// SPDX-License-Identifier: Apache-2.0
// The qzout command line as a user (or an attacker's file) runs it: help,
// print, inspect, the errors a user can make and hostile input. Every run
// is a child process whose exit status, messages and peak memory are
// checked.
#include "tools/io/image_io.h"
#include "tools/io/netpbm_writer.h"
#include "tools/io/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/apps/qzout/run_measured.h"
#include "tests/tools/apps/qzout/run_qzout.h"
#include "tests/tools/decoder/stream_bytes.h"
#include "tools/modes/print_modes.h"

namespace qzout {
namespace {

using testing::CommandRun;
using testing::MeasuredRun;
using testing::Qzout;
using testing::QzoutMeasured;
using testing::RunLimits;

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One printer command: ESC ( letter, the little-endian length, parameters.
std::string Command(char letter, const std::string &params) {
    std::string bytes = "\x1B(";
    bytes += letter;
    bytes += static_cast<char>(params.size() & 0xFF);
    bytes += static_cast<char>(params.size() >> 8);
    return bytes + params;
}

// The 65 KB stream of one skip of 32767 bands and then one band of sixteen
// lines of 2047 repeats of 128 bytes (2,096,128 pixels), all `fill`.
std::string WideLineStream(char fill) {
    std::string line;
    for (int record = 0; record < 2047; ++record) line += std::string("\x81") + fill;
    line += '\x80';
    std::string band;
    for (int slot = 0; slot < 16; ++slot) band += line;
    return Command('I', "\x01") + Command('J', "\x10") + Command('e', "\x7F\xFF") + Command('L', "K") +
           Command('F', band);
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("qzout_cli_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::string Path(const std::string &name) const { return (directory_ / name).string(); }

    std::filesystem::path directory_;
};

TEST_F(Cli, HelpNamesEveryOption) {
    const CommandRun run = Qzout("--help");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char *option :
         {"print",   "inspect",  "modes",    "-o",           "--output",    "--mode",  "--variant",
          "--group", "--option", "--grade",  "--four-plane", "--alternate", "--band8", "--page-mode",
          "--paper", "--dpi",    "--copies", "--dither",     "--pages",     "--quiet", "--threads",
          "--list",  "--png",    "--planes", "--width",      "--height",    "--scale", "standard",
          "photo6",  "cmyk1",    "mono",     "ink8",         "level5"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

TEST_F(Cli, PrintsTheSameStreamOnAnyNumberOfThreads) {
    std::string first;
    for (const char *threads : {"1", "2", "5", "16"}) {
        const std::string stream = Path(std::string("threads") + threads + ".bin");
        const CommandRun print =
            Qzout(std::string("print --quiet --dpi 300 --copies 2 --threads ") + threads + " -o " + stream);
        ASSERT_EQ(print.status, 0) << print.output;
        std::ifstream in(stream, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << threads;
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first) << "--threads " << threads << " made a different stream";
    }
    EXPECT_NE(Qzout("print --threads 0 -o " + Path("none.bin")).status, 0);
}

// A page whose height is not a whole number of bands ends inside its last
// band: the preview still finds the paper it was printed on.
TEST_F(Cli, PreviewFindsThePaperOfAPageEndingInsideItsLastBand) {
    const std::string stream = Path("a4.bin");
    const CommandRun print = Qzout("print --paper a4 --dpi 300 -o " + stream);
    ASSERT_EQ(print.status, 0) << print.output;
    ASSERT_NE(print.output.find("(2404 x 3433 pixels at 300 dpi)"), std::string::npos) << print.output;
    const CommandRun found = Qzout("inspect " + stream + " --dpi 300 --png " + Path("found.png"));
    const CommandRun asked = Qzout("inspect " + stream + " --dpi 300 --paper a4 --png " + Path("asked.png"));
    ASSERT_EQ(found.status, 0) << found.output;
    ASSERT_EQ(asked.status, 0) << asked.output;
    Image foundPicture, askedPicture;
    std::string error;
    ASSERT_TRUE(LoadImage(Path("found.png"), foundPicture, error)) << error;
    ASSERT_TRUE(LoadImage(Path("asked.png"), askedPicture, error)) << error;
    EXPECT_EQ(foundPicture.width, askedPicture.width);
    EXPECT_EQ(foundPicture.height, askedPicture.height);
}

TEST_F(Cli, PrintsTheTestPageAndInspectsIt) {
    const std::string stream = Path("page.bin");
    const CommandRun print = Qzout("print --mode mono --paper letter --dpi 300 -o " + stream);
    ASSERT_EQ(print.status, 0) << print.output;
    EXPECT_NE(print.output.find("printed 1 page (2475 x 3225 pixels at 300 dpi)"), std::string::npos)
        << print.output;
    EXPECT_NE(print.output.find("stream bytes out"), std::string::npos) << print.output;
    EXPECT_NE(print.output.find(" pages per minute\n"), std::string::npos) << print.output;
    EXPECT_NE(print.output.find("stream: " + stream), std::string::npos) << print.output;

    const CommandRun inspect = Qzout("inspect " + stream + " --mode mono --list --png " +
                                     Path("preview.png") + " --planes " + Path("planes"));
    ASSERT_EQ(inspect.status, 0) << inspect.output;
    EXPECT_NE(inspect.output.find("L  plane list K"), std::string::npos);
    EXPECT_NE(inspect.output.find("well formed"), std::string::npos);
    EXPECT_NE(inspect.output.find("preview: " + Path("preview.png")), std::string::npos);
    Image preview, plane;
    std::string error;
    ASSERT_TRUE(LoadImage(Path("preview.png"), preview, error)) << error;
    EXPECT_GT(preview.width, 500);
    EXPECT_GT(preview.height, 500);
    ASSERT_TRUE(LoadImage(Path("planes/page-1-plane-0-K.png"), plane, error)) << error;
    EXPECT_GT(plane.width, 2000);
}

TEST_F(Cli, PrintsPicturesWithCopiesInTheAlternateCallOrder) {
    // A 3 x 2 picture: red, green, blue over black, white, grey.
    const std::vector<std::uint8_t> samples{255, 0, 0, 0,   255, 0,   0,   0,   255,
                                            0,   0, 0, 255, 255, 255, 128, 128, 128};
    std::string error;
    ASSERT_TRUE(WritePng(Path("picture.png"), 3, 2, 3, samples, error)) << error;
    ASSERT_TRUE(WritePnm(Path("picture.ppm"), 3, 2, 3, samples, error)) << error;
    const std::string stream = Path("pictures.bin");
    const CommandRun print =
        Qzout("print " + Path("picture.png") + " " + Path("picture.ppm") +
              " --mode cmyk1 --alternate --copies 2 --dpi 300 --dither ordered --quiet -o " + stream);
    ASSERT_EQ(print.status, 0) << print.output;
    EXPECT_EQ(print.output, "");
    const CommandRun inspect = Qzout("inspect --mode cmyk1 " + stream);
    ASSERT_EQ(inspect.status, 0) << inspect.output;
    EXPECT_NE(inspect.output.find("4 pages, 4 planes CMYK, bands of 8 lines"), std::string::npos)
        << inspect.output;
}

// --dither names a method in any case, as mode names do: "Ordered" makes
// the stream "ordered" does, which differs from diffusion's; a name of no
// method is refused with the two there are.
TEST_F(Cli, DitherNamesInAnyCase) {
    const std::vector<std::uint8_t> ramp{0, 40, 80, 120, 160, 200, 240, 255, 30, 90, 150, 210};
    std::string error;
    ASSERT_TRUE(WritePng(Path("ramp.png"), 4, 1, 3, ramp, error)) << error;
    const auto print = [&](const std::string &dither) {
        const std::string stream = Path(dither + ".bin");
        const CommandRun run = Qzout("print " + Path("ramp.png") +
                                     " --mode cmyk1 --dpi 300 --quiet --dither " + dither + " -o " + stream);
        EXPECT_EQ(run.status, 0) << dither << ": " << run.output;
        return ReadFile(stream);
    };
    const std::string ordered = print("ordered");
    ASSERT_FALSE(ordered.empty());
    EXPECT_TRUE(print("Ordered") == ordered);
    EXPECT_TRUE(print("ORDERED") == ordered);
    const std::string diffusion = print("diffusion");
    EXPECT_TRUE(print("Diffusion") == diffusion);
    EXPECT_FALSE(diffusion == ordered) << "the two methods make the same stream: the test shows nothing";
    const CommandRun unknown = Qzout("print --dither Bayer -o " + Path("bayer.bin"));
    EXPECT_EQ(unknown.status, 2) << unknown.output;
    EXPECT_NE(unknown.output.find("--dither Bayer: expected diffusion or ordered"), std::string::npos)
        << unknown.output;
}

// Every command outcome a user can meet: its exit status, a part of its
// message and a bound on its peak memory. The hostile files are each a few
// bytes or kilobytes that declare, or decode to, far more.
TEST_F(Cli, EachRunEndsWithItsStatusMessageAndMemoryBound) {
    const std::string good = Path("good.bin");
    ASSERT_EQ(Qzout("print --mode mono --dpi 300 --quiet -o " + good).status, 0);
    const std::string goodBytes = ReadFile(good);
    WriteFile(Path("cut.bin"), goodBytes.substr(0, goodBytes.size() - 3));
    const std::string six = Path("six.bin");
    ASSERT_EQ(Qzout("print --mode standard --dpi 300 --quiet -o " + six).status, 0);
    WriteFile(Path("empty.bin"), "");
    // A page of a band header alone: no band with data, no plane list.
    WriteFile(Path("blank_page.bin"), std::string("\x1b(I\x01\x00\x01\x1b(J\x01\x00\x10", 12));
    WriteFile(Path("wide_ink.bin"), WideLineStream('\xFF'));
    WriteFile(Path("wide_blank.bin"), WideLineStream('\x00'));
    WriteFile(Path("big.ppm"), "P6 20000 20000 255\n");
    WriteFile(Path("huge.ppm"), "P5 65536 65536 255\n\x01");
    WriteFile(Path("liar.ppm"), "P5 9000 9000 255\n\x01\x02\x03");
    {
        std::string error;
        ASSERT_TRUE(
            WritePng(Path("grey.png"), 3000, 3000, 1, std::vector<std::uint8_t>(3000u * 3000u, 200), error))
            << error;
        const std::string png = ReadFile(Path("grey.png"));
        WriteFile(Path("header.png"), png.substr(0, 40));
        WriteFile(Path("cut.png"), png.substr(0, png.size() / 2));
    }
    std::filesystem::create_directories(Path("folder"));

    struct Row {
        const char *shows;
        std::string arguments;
        int status;
        std::string says;
        long peakMb;
        RunLimits limits = {};
    };
    constexpr int kRefused = 1, kUsage = 2;
    // Peak memory bounds in MB, under the sanitizers too (whose own share is
    // about 25 MB, and grows with the program: the preview and plane
    // pictures of the six-plane page take 13 MB without them, 54 MB there):
    // a refusal, a check or a picture of a small page; a preview with its
    // plane pictures; a job. Before the readers and the checker took rows
    // and bands as they come, the hostile files below took 0.5 to 2.3 GB.
    constexpr long kSmall = 52, kPlanes = 64, kJob = 128;
    // clang-format off
    const Row rows[] = {
        // What a user runs.
        {"help", "--help", 0, "Usage:", kSmall},
        {"help of print", "print --help", 0, "Print options:", kSmall},
        {"help of inspect", "inspect -h", 0, "Inspect options:", kSmall},
        {"the version", "--version", 0, " (the host tools of qzoutput)\n", kSmall},
        {"a paper of the PPD", "print --mode mono --paper Tabloid --dpi 300 -o " + Path("tabloid.bin"), 0,
         "printed 1 page (3225 x 5025 pixels at 300 dpi)", kJob},
        {"a mode name in any case", "inspect --mode MONO " + good, 0, "well formed: ", kSmall},
        {"print options that inspect ignores", "inspect --band8 --copies 2 --threads 3 --quiet " + good, 0,
         "print mode mono", kSmall},
        {"a page without bands", "inspect " + Path("blank_page.bin"), 0, "1 page, 0 planes (no band with data), bands of 16 lines", kSmall},
        {"the mono test page", "print --mode mono --dpi 300 -o " + Path("mono.bin"), 0, "printed 1 page", kJob},
        {"the six-plane test page, checked", "inspect " + six, 0, "well formed: ", kSmall},
        {"and pictured band by band", "inspect " + six + " --png " + Path("six.png") + " --planes " + Path("six"), 0,
         "preview: ", kPlanes},
        // Mistakes.
        {"print mode without planes", "print --group 33 -o " + Path("refused.bin"), kRefused,
         "refused the print mode variant 237 group 33 option 0 grade 0 four-plane flag 0", kSmall},
        {"grade 5 under a named mode", "print --mode photo6 --grade 5 -o " + Path("refused.bin"), kRefused,
         "group 16 option 0 grade 5", kSmall},
        {"line too long for a band", "print --mode standard --dpi 1200 -o " + Path("wide.bin"), kRefused,
         "A4 at 1200 dpi: a line of plane K at 9617 pixels can take 4851 bytes compressed, more than the 4094 a "
         "band line may hold; use a lower resolution; these modes print it: photo6, cmyk6, cmyk1, mono, ink7, ink8 "
         "and level5", kSmall},
        {"an unknown paper", "print --paper a7 -o x", kUsage,
         "--paper a7: expected one of a4, letter, legal, executive, a5, a6, b5, 5x7, env10, envc5, envdl, a3, "
         "tabloid", kSmall},
        {"an unknown option of inspect", "inspect --bogus " + good, kUsage, "unknown inspect option --bogus", kSmall},
        {"truncated stream", "inspect --mode mono " + Path("cut.bin"), kRefused, "fault at offset", kSmall},
        {"stream of another print mode", "inspect --mode standard " + good, kRefused,
         "give the print mode the stream was made with (it decodes whole as mono: --mode mono)", kSmall},
        {"stream of no print mode", "inspect " + Path("cut.bin"), kRefused,
         "(in no named print mode does the stream decode whole; this fault is", kSmall},
        {"missing picture", "print " + Path("none.png") + " -o " + Path("x.bin"), kRefused,
         Path("none.png") + ": cannot open: No such file or directory", kSmall},
        {"no output", "print", kUsage, "needs -o", kSmall},
        {"unknown mode", "print --mode nine -o x", kUsage, "unknown print mode", kSmall},
        {"bad resolution", "print --dpi 500 -o x", kUsage, "300, 600 or 1200", kSmall},
        {"unknown command", "scan", kUsage, "unknown command", kSmall},
        {"an unknown option of modes", "modes --bogus", kUsage, "modes takes no argument --bogus", kSmall},
        {"an operand of modes", "modes mono", kUsage, "modes takes no argument mono", kSmall},
        // Input that is not a stream or not a picture.
        {"a directory to inspect", "inspect " + Path("folder"), kRefused,
         Path("folder") + ": cannot read: Is a directory", kSmall},
        {"a directory to print", "print " + Path("folder") + " -o " + Path("x.bin"), kRefused,
         Path("folder") + ": cannot read: Is a directory", kSmall},
        {"endless zeros", "inspect /dev/zero", kRefused, "/dev/zero: fault at offset 0: expected ESC", kSmall},
        {"an empty stream", "inspect " + Path("empty.bin"), kRefused,
         Path("empty.bin") + ": empty: a stream without a page is not a print job", kSmall},
        // Streams that decode to far more than they hold.
        {"lines of 2,096,128 inked pixels", "inspect --mode mono " + Path("wide_ink.bin") + " --png " + Path("w.png"),
         kRefused, "ink at pixel 32767, beyond the 32767 pixels of the widest printer line", kSmall},
        {"a page of 524,288 lines", "inspect --mode mono " + Path("wide_blank.bin") + " --png " + Path("w.png"),
         kRefused, "a page of 32767 x 524288 pixels is larger than any the printer prints", kSmall},
        {"its largest paper's part", "inspect --mode mono " + Path("wide_blank.bin") + " --width 14033 --height 20400 --png " +
         Path("w.png"), 0, "preview: " + Path("w.png") + " (page 14033 x 20400 pixels)", kSmall},
        // Pictures that declare far more than they hold.
        {"a 20-byte PPM of 20000 x 20000", "print " + Path("big.ppm") + " -o " + Path("x.bin"), kRefused,
         "picture of 20000 x 20000 pixels is beyond what a page holds", kSmall},
        {"a PGM of 65536 x 65536", "print " + Path("huge.ppm") + " -o " + Path("x.bin"), kRefused,
         "picture of 65536 x 65536 pixels is beyond what a page holds", kSmall},
        {"a PGM of 9000 x 9000 in 3 bytes", "print " + Path("liar.ppm") + " -o " + Path("x.bin"), kRefused,
         "netpbm raster truncated: 9000 x 9000 pixels take 81000000 bytes, the file holds 3", kSmall},
        {"a PNG cut after its header", "print " + Path("header.png") + " -o " + Path("x.bin"), kRefused,
         Path("header.png") + ": PNG: the file ends before the image data", kSmall},
        {"a PNG cut in its image data", "print " + Path("cut.png") + " -o " + Path("x.bin"), kRefused,
         Path("cut.png") + ": PNG: the file ends before the image data is complete (row", kJob},
        // Writes that fail.
        {"a preview to a full device", "inspect --mode mono " + good + " --png /dev/full", kRefused,
         "/dev/full: PNG: cannot write: No space left on device", kSmall},
        {"a preview into a missing folder", "inspect --mode mono " + good + " --png " + Path("no/p.png"), kRefused,
         Path("no/p.png") + ": cannot create: No such file or directory", kSmall},
        {"a stream beyond the file size limit", "print --mode mono --dpi 300 -o " + Path("limited.bin"), kRefused,
         Path("limited.bin") + ": cannot write: File too large", kJob, {4096}},
        {"a stream to a full device", "print --mode mono --dpi 300 -o /dev/full", kRefused,
         "/dev/full: cannot write: No space left on device", kJob},
        {"a stream to a folder", "print --mode mono --dpi 300 -o " + Path("folder"), kRefused,
         Path("folder") + ": is a folder, not a file", kSmall},
        {"a failed print over an existing stream", "print " + Path("big.ppm") + " -o " + good, kRefused,
         "beyond what a page holds", kSmall},
    };
    // clang-format on
    for (const Row &row : rows) {
        const MeasuredRun run = QzoutMeasured(row.arguments, row.limits);
        EXPECT_EQ(run.status, row.status) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
        EXPECT_LE(run.peakKb, row.peakMb * 1024) << row.shows << " (" << run.seconds << " s)";
        std::printf("%-48s exit %d  %7.2f s  peak %6ld KB\n", row.shows, run.status, run.seconds, run.peakKb);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("refused.bin"))) << "no stream is left behind a refusal";
    EXPECT_FALSE(std::filesystem::exists(Path("wide.bin"))) << "a mode that does not fit writes nothing";
    EXPECT_EQ(ReadFile(good), goodBytes) << "a failed print leaves what was at OUT as it was";
}

// A page of `lines` lines (a multiple of 8) in bands of 8 of the planes
// `letters`: blank bands skipped, then one band whose lines are
// `lineBytes` bytes coded as repeats of 0, but for the first line's first
// byte, `first`.
test::Bytes BlankPage(int lineBytes, int lines, const std::string &letters = "K", std::uint8_t first = 0x80) {
    test::Bytes line{0x00, first};  // one literal byte
    for (int left = lineBytes - 1; left > 0; left -= 128) {
        const int run = std::min(left, 128);
        line.push_back(static_cast<std::uint8_t>(257 - run));
        line.push_back(0x00);
    }
    std::vector<test::Bytes> band(8, std::vector<std::uint8_t>(line.begin() + 2, line.end()));
    band[0] = line;
    test::Bytes page = test::BandHeader(8);
    for (int skipped = lines / 8 - 1; skipped > 0; skipped -= 32767) {
        const test::Bytes skip = test::Skip(std::min(skipped, 32767));
        page.insert(page.end(), skip.begin(), skip.end());
    }
    page = test::Join({page, test::PlaneList(letters)});
    for (std::size_t plane = 0; plane < letters.size(); ++plane) {
        const test::Bytes data = test::BandData(band);
        page.insert(page.end(), data.begin(), data.end());
    }
    return page;
}

// Pictures of small hostile streams: a page larger than the largest paper
// at 1200 dpi (842 x 1224 points: 14033 x 20400 pixels) is refused before
// any picture is made, and a blank page at that bound costs its inked
// lines, not its pixels: its plane picture stays within a small file size.
TEST_F(Cli, PicturesOfAPageBeyondTheLargestPaperAreRefused) {
    const auto write = [&](const std::string &name, const test::Bytes &bytes) {
        WriteFile(Path(name), std::string(bytes.begin(), bytes.end()));
        return Path(name);
    };
    const std::string wide = write("wide.bin", BlankPage(1755, 8));            // lines of 14040 pixels
    const std::string longest = write("long.bin", BlankPage(1, 20408));        // 20408 lines
    const std::string largest = write("largest.bin", BlankPage(1754, 20400));  // 14032 x 20400
    test::Bytes pages;
    for (int page = 0; page < 8; ++page) {
        const test::Bytes one = BlankPage(4677, 20400, "CMYKcmRG", 0x00);  // lines of 14031 pixels
        pages.insert(pages.end(), one.begin(), one.end());
    }
    const std::string many = write("many.bin", pages);
    struct Row {
        const char *shows;
        std::string arguments;
        int status;
        std::string says;
        unsigned long fileBytes;  // the largest picture file it may write
    };
    const std::string pictures = " --png " + Path("p.png") + " --planes " + Path("planes");
    constexpr unsigned long kSmallFile = 1ul << 20;
    // clang-format off
    const Row rows[] = {
        {"lines of 14040 pixels", "inspect --mode mono " + wide + pictures, 1,
         "a page of 14040 x 8 pixels is larger than any the printer prints: the pictures take at most 14033 x "
         "20400 (the largest paper at 1200 dpi; --width and --height cut the pictures)", kSmallFile},
        {"a page of 20408 lines", "inspect --mode mono " + longest + pictures, 1,
         "a page of 8 x 20408 pixels is larger than any the printer prints", kSmallFile},
        {"asked wider than the largest paper", "inspect --mode mono " + largest + " --width 14034" + pictures, 1,
         "a page of 14034 x 20400 pixels is larger", kSmallFile},
        {"eight such pages of eight planes", "inspect --mode ink8 " + many + " --planes " + Path("planes"), 1,
         "the plane pictures would hold 18318873600 pixels, more than the 17179869184 they take", kSmallFile},
        {"the largest page, blank but a line", "inspect --mode mono " + largest + pictures, 0,
         "preview: " + Path("p.png") + " (page 14032 x 20400 pixels)", kSmallFile},
    };
    // clang-format on
    for (const Row &row : rows) {
        const MeasuredRun run = QzoutMeasured(row.arguments, {row.fileBytes});
        EXPECT_EQ(run.status, row.status) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
        EXPECT_LE(run.peakKb, 64 * 1024) << row.shows;
        std::printf("%-40s exit %d  %7.2f s  peak %6ld KB\n", row.shows, run.status, run.seconds, run.peakKb);
        if (row.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(Path("p.png")))
                << row.shows << ": a refusal leaves no picture";
            EXPECT_FALSE(std::filesystem::exists(Path("planes")))
                << row.shows << ": a refusal leaves no picture";
        }
    }
    // The blank page's plane picture is the whole page, paper but for its
    // first line's first eight pixels.
    std::FILE *plane = std::fopen(Path("planes/page-1-plane-0-K.png").c_str(), "rb");
    ASSERT_NE(plane, nullptr);
    std::uint8_t head[24] = {};
    EXPECT_EQ(std::fread(head, 1, sizeof head, plane), sizeof head);
    std::fclose(plane);
    const auto bigEndian = [&](int at) {
        return static_cast<std::uint32_t>(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 |
               head[at + 3];
    };
    EXPECT_EQ(bigEndian(16), 14032u);
    EXPECT_EQ(bigEndian(20), 20400u);
}

// A stream of each named mode, inspected without --mode, is well formed,
// and the modes found include the one it was made in.
TEST_F(Cli, EveryModesStreamIsWellFormedWithoutItsMode) {
    for (const NamedMode &named : NamedModes()) {
        const std::string mode(named.name);
        const std::string stream = Path(mode + ".bin");
        ASSERT_EQ(Qzout("print --mode " + mode + " --dpi 300 --quiet -o " + stream).status, 0) << mode;
        const CommandRun run = Qzout("inspect " + stream);
        EXPECT_EQ(run.status, 0) << mode << ": " << run.output;
        EXPECT_NE(run.output.find(stream + ": well formed: "), std::string::npos)
            << mode << ": " << run.output;
        const std::size_t note = run.output.find("decoded as ");
        ASSERT_NE(note, std::string::npos) << run.output;
        const std::string said = run.output.substr(note);
        EXPECT_TRUE(said.find("print mode " + mode + "\n") != std::string::npos ||
                    said.find(" " + mode + " ") != std::string::npos ||
                    said.find(" " + mode + ";") != std::string::npos)
            << mode << ": " << said;
    }
}

// 1200 dpi on A4 without --mode: the standard mode's black plane does not
// fit, and the mode chosen is photo6, which does. (Outside the measured
// table: a whole A4 page at 1200 dpi takes longer than its time limit in a
// sanitizer build.)
TEST_F(Cli, WithoutAModeTheResolutionGetsAModeThatFits) {
    const CommandRun run = Qzout("print --dpi 1200 -o " + Path("fine.bin"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("printed 1 page (9617 x 13733 pixels at 1200 dpi), 6 planes CMYKcm, 4 bits per "
                              "pixel, levels C6p M6p Y6p K6p c6p m6p"),
              std::string::npos)
        << run.output;
}

// A stream through a pipe: checked in the mode the stream gives; pictures,
// which read the file twice, refused before anything is called well formed.
TEST_F(Cli, AStreamFromAPipe) {
    const std::string stream = Path("piped.bin");
    ASSERT_EQ(Qzout("print --mode ink7 --dpi 300 --quiet -o " + stream).status, 0);
    const auto piped = [&](const std::string &arguments) {
        CommandRun run;
        const std::string command =
            "cat " + stream + " | " QZOUT_BINARY " inspect /dev/stdin " + arguments + " 2>&1";
        std::FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            run.output.append(buffer, got);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    };
    const CommandRun check = piped("");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("/dev/stdin: well formed: "), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("print mode ink7"), std::string::npos) << check.output;
    const CommandRun pictures = piped("--png " + Path("piped.png"));
    EXPECT_EQ(pictures.status, 1) << pictures.output;
    EXPECT_NE(pictures.output.find("/dev/stdin: pictures need a regular file"), std::string::npos)
        << pictures.output;
    EXPECT_EQ(pictures.output.find("/dev/stdin: well formed"), std::string::npos) << pictures.output;
}

}  // namespace
}  // namespace qzout
