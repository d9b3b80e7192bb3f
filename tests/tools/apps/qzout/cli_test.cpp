// The qzout command line as a user runs it: help, print, inspect, and the
// errors a user can make.
#include "tools/io/image_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/apps/qzout/run_qzout.h"

namespace qzout {
namespace {

using testing::CommandRun;
using testing::Qzout;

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

TEST_F(Cli, RefusalsAndFaultsExitNonZero) {
    struct Row {
        const char *shows;
        std::string arguments;
        int status;
        const char *says;
    };
    const std::string good = Path("good.bin");
    ASSERT_EQ(Qzout("print --mode mono --dpi 300 --quiet -o " + good).status, 0);
    {
        std::ifstream in(good, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(Path("cut.bin"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 3));
    }
    const Row rows[] = {
        {"print mode without planes", "print --group 33 -o " + Path("refused.bin"), 1,
         "refused the print mode variant 237 group 33 option 0 grade 0 four-plane flag 0"},
        {"grade 5 under a named mode", "print --mode photo6 --grade 5 -o " + Path("refused.bin"), 1,
         "group 16 option 0 grade 5"},
        {"line too long for a band", "print --mode standard --dpi 1200 -o " + Path("wide.bin"), 1,
         "lower resolution"},
        {"truncated stream", "inspect --mode mono " + Path("cut.bin"), 1, "fault at offset"},
        {"stream of another print mode", "inspect " + good, 1,
         "give the print mode the stream was made with"},
        {"missing picture", "print " + Path("none.png") + " -o " + Path("x.bin"), 1, "cannot open"},
        {"no output", "print", 2, "needs -o"},
        {"unknown mode", "print --mode nine -o x", 2, "unknown print mode"},
        {"bad resolution", "print --dpi 500 -o x", 2, "300, 600 or 1200"},
        {"unknown command", "scan", 2, "unknown command"},
    };
    for (const Row &row : rows) {
        const CommandRun run = Qzout(row.arguments);
        EXPECT_EQ(run.status, row.status) << row.shows << ": " << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << row.shows << ": " << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("refused.bin"))) << "no stream is left behind a refusal";
}

}  // namespace
}  // namespace qzout
