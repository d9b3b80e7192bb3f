// SPDX-License-Identifier: Apache-2.0
// The built rastertoqz as CUPS runs it: its arguments, raster from a file
// or from standard input, and SIGTERM while it waits for raster in the
// middle of a page: it ends that page and the job and exits 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/apps/rastertoqz/worst_raster.h"
#include "tests/tools/cups_raster/raster_stream.h"
#include "tools/decoder/stream_decoder.h"
#include "tools/modes/print_modes.h"

extern char **environ;

namespace qzout {
namespace {

using testing::MakeRasterHeader;
using testing::RasterPageSpec;
using testing::WorstSmallRaster;
using testing::WriteRasterStream;

constexpr int kWaitMilliseconds = 20000;
constexpr useconds_t kPauseMicroseconds = 200000;

// The filter running with pipes on its standard input, output and error.
class RunningFilter {
public:
    explicit RunningFilter(std::vector<std::string> arguments) {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        arguments.insert(arguments.begin(), RASTERTOQZ_BINARY);
        std::vector<char *> argv;
        for (std::string &argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, RASTERTOQZ_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        error_ = err[0];
    }
    ~RunningFilter() {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {output_, error_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    bool Started() const { return pid_ > 0; }
    bool Write(const std::vector<std::uint8_t> &bytes, std::size_t from, std::size_t to) {
        while (from < to) {
            const ssize_t wrote = ::write(input_, bytes.data() + from, to - from);
            if (wrote <= 0) return false;
            from += static_cast<std::size_t>(wrote);
        }
        return true;
    }
    void CloseInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // Reads what the filter has written so far, waiting (bounded) until there
    // is something; false when nothing comes.
    bool AwaitOutput() {
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, kWaitMilliseconds) != 1) return false;
        return Drain(output_, stream, false);
    }
    void Signal(int number) { ::kill(pid_, number); }
    // The reader of the stream goes away, as a backend that ends does.
    void CloseOutput() {
        ::close(output_);
        output_ = -1;
    }
    // Reads both pipes to their ends and waits for the exit status.
    int Finish() {
        CloseInput();
        Drain(output_, stream, true);
        std::vector<std::uint8_t> messages;
        Drain(error_, messages, true);
        errors.assign(messages.begin(), messages.end());
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::uint8_t> stream;
    std::string errors;

private:
    static bool Drain(int fd, std::vector<std::uint8_t> &into, bool toEnd) {
        if (fd < 0) return false;
        std::uint8_t block[65536];
        bool any = false;
        for (;;) {
            if (!toEnd) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 0) != 1) return any;
            }
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got <= 0) return any;
            into.insert(into.end(), block, block + got);
            any = true;
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
};

// A page of black ink everywhere, in CUPS's K space.
RasterPageSpec BlackPage(unsigned width, unsigned height) {
    RasterPageSpec described{MakeRasterHeader(width, height, CUPS_CSPACE_K, 1, 8, CUPS_ORDER_CHUNKED), {}};
    described.byte = [](int, std::size_t) -> std::uint8_t { return 255; };
    return described;
}

DecodedStream DecodeMono(const std::vector<std::uint8_t> &stream) {
    return DecodeStream(stream, MakeDecodeFormat(*LookUpJobFormat(FindNamedMode("mono")->mode), 0));
}

TEST(Rastertoqz, SigtermWhileWaitingForRasterEndsThePageAndTheJob) {
    const std::vector<RasterPageSpec> pages{BlackPage(256, 400), BlackPage(256, 400)};
    const std::vector<std::uint8_t> raster = WriteRasterStream(pages, false);
    // The header and 100 of the first page's 400 lines.
    const std::size_t part = WriteRasterStream({BlackPage(256, 100)}, false).size();
    RunningFilter filter({"7", "user", "title", "1", "PrintMode=mono"});
    ASSERT_TRUE(filter.Started());
    ASSERT_TRUE(filter.Write(raster, 0, part));
    ASSERT_TRUE(filter.AwaitOutput()) << "the filter wrote nothing for the first lines";
    // The filter reads the rest of what was sent and waits for more raster,
    // which does not come (a pause makes the wait likely; the signal ends the
    // job either way).
    ::usleep(kPauseMicroseconds);
    filter.Signal(SIGTERM);
    const int status = filter.Finish();
    EXPECT_EQ(status, 0) << filter.errors;
    EXPECT_NE(filter.errors.find("INFO: Job cancelled; 1 page ended cleanly"), std::string::npos)
        << filter.errors;
    EXPECT_NE(filter.errors.find("\nPAGE: 1 1\n"), std::string::npos) << filter.errors;
    EXPECT_EQ(filter.errors.find("ERROR:"), std::string::npos) << filter.errors;
    const DecodedStream decoded = DecodeMono(filter.stream);
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    ASSERT_EQ(decoded.pages.size(), 1u);
    // The page ended where the signal found it: after the band seen before
    // the signal, within the 100 lines sent (bands of 16 lines).
    EXPECT_GE(decoded.pages[0].lineCount, 16);
    EXPECT_EQ(filter.errors.find("DEBUG: raster page 2"), std::string::npos) << "no second page is begun";
    EXPECT_LE(decoded.pages[0].lineCount, 112);
}

TEST(Rastertoqz, ReadsAFileOrStandardInputAlike) {
    const std::vector<std::uint8_t> raster = WriteRasterStream({BlackPage(64, 32), BlackPage(32, 16)}, true);
    char path[] = "/tmp/qzout_rastertoqz_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, raster.data(), raster.size()), static_cast<ssize_t>(raster.size()));
    ::close(fd);
    RunningFilter fromFile({"1", "user", "title", "1", "PrintMode=mono", path});
    ASSERT_TRUE(fromFile.Started());
    EXPECT_EQ(fromFile.Finish(), 0) << fromFile.errors;
    ::unlink(path);
    RunningFilter fromInput({"1", "user", "title", "1", "PrintMode=mono"});
    ASSERT_TRUE(fromInput.Started());
    ASSERT_TRUE(fromInput.Write(raster, 0, raster.size()));
    EXPECT_EQ(fromInput.Finish(), 0) << fromInput.errors;
    EXPECT_EQ(DecodeMono(fromFile.stream).pages.size(), 2u);
    EXPECT_TRUE(fromFile.stream == fromInput.stream);
}

TEST(Rastertoqz, ArgumentsAndFilesItCannotTake) {
    struct Row {
        const char *shows;
        std::vector<std::string> arguments;
        const char *says;
    };
    const Row rows[] = {
        {"too few arguments",
         {"1", "user", "title", "1"},
         "Usage: rastertoqz job user title copies options [file]"},
        {"too many", {"1", "user", "title", "1", "", "a", "b"}, "Usage: rastertoqz"},
        {"a file that is not there",
         {"1", "user", "title", "1", "", "/nonexistent/job.ras"},
         "ERROR: cannot open /nonexistent/job.ras: No such file or directory"},
        {"no raster on standard input",
         {"1", "user", "title", "1", ""},
         "ERROR: no raster data: the input is empty"},
    };
    for (const Row &row : rows) {
        RunningFilter filter(row.arguments);
        ASSERT_TRUE(filter.Started()) << row.shows;
        EXPECT_EQ(filter.Finish(), 1) << row.shows;
        EXPECT_NE(filter.errors.find(row.says), std::string::npos) << row.shows << ": " << filter.errors;
        EXPECT_TRUE(filter.stream.empty()) << row.shows;
    }
}

// A page of black at `dpi` asking for `copies`.
RasterPageSpec BlackPageAt(unsigned dpiX, unsigned dpiY, unsigned copies = 1) {
    RasterPageSpec page = BlackPage(64, 32);
    page.header.HWResolution[0] = dpiX;
    page.header.HWResolution[1] = dpiY;
    page.header.NumCopies = copies;
    return page;
}

// Raster that asks for more than a printer job can mean, each refused with
// the reason before the work it asks for: within a bound far below what
// the work would take, with nothing left in the filter's temporary folder.
TEST(Rastertoqz, HostileRasterIsRefusedWithinItsBound) {
    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("qzout_rastertoqz_tmp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    struct Row {
        const char *shows;
        std::vector<std::uint8_t> raster;
        const char *says;
        int pagesBefore;  // PAGE lines before the refusal
    };
    const Row rows[] = {
        {"1,804 bytes declaring a paper of 8000 x 1048575 points", WorstSmallRaster(),
         "ERROR: page 1: the paper is 8000 x 1048575 points, larger than the largest paper the printer takes "
         "(842 x 1224 points)",
         0},
        {"page 3 at 600 x 150 dpi in a 300 dpi job",
         WriteRasterStream({BlackPageAt(300, 300), BlackPageAt(300, 300), BlackPageAt(600, 150)}, true),
         "ERROR: page 3: the resolution 600 x 150 dpi is not one the printer prints", 2},
        {"page 2 at 600 dpi in a 300 dpi job",
         WriteRasterStream({BlackPageAt(300, 300), BlackPageAt(600, 600)}, true),
         "ERROR: page 2: the resolution 600 x 600 dpi differs from the job's 300 x 300 dpi", 1},
        {"2147483647 copies of a 2 KB raster", WriteRasterStream({BlackPageAt(300, 300, 2147483647u)}, true),
         "ERROR: page 1: 2147483647 copies asked for, more than the 9999 a job may have (CUPS's MaxCopies)",
         0},
        {"20,000 copies", WriteRasterStream({BlackPageAt(300, 300, 20000)}, true),
         "ERROR: page 1: 20000 copies asked for", 0},
    };
    constexpr auto kBound = std::chrono::seconds(30);  // the worst raster took minutes before
    for (const Row &row : rows) {
        ASSERT_FALSE(row.raster.empty()) << row.shows;
        const auto start = std::chrono::steady_clock::now();
        RunningFilter filter({"1", "user", "title", "1", "PrintMode=mono"});
        ASSERT_TRUE(filter.Started()) << row.shows;
        ASSERT_TRUE(filter.Write(row.raster, 0, row.raster.size())) << row.shows;
        EXPECT_EQ(filter.Finish(), 1) << row.shows << ": " << filter.errors;
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << row.shows;
        EXPECT_NE(filter.errors.find(row.says), std::string::npos) << row.shows << ": " << filter.errors;
        int pages = 0;
        for (std::size_t at = filter.errors.find("PAGE: "); at != std::string::npos;
             at = filter.errors.find("PAGE: ", at + 1))
            ++pages;
        EXPECT_EQ(pages, row.pagesBefore) << row.shows << ": " << filter.errors;
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << row.shows;
    }
    EXPECT_EQ(WorstSmallRaster().size(), 1804u);
    ::unsetenv("TMPDIR");
    std::filesystem::remove_all(temporary);
}

// SIGTERM while the filter sends the copies of a page: it stops sending,
// counts the copies sent whole, and ends the job cleanly at once.
TEST(Rastertoqz, SigtermStopsTheCopies) {
    const std::vector<std::uint8_t> raster =
        WriteRasterStream({BlackPageAt(300, 300, static_cast<unsigned>(9999))}, true);
    RunningFilter filter({"1", "user", "title", "1", "PrintMode=mono"});
    ASSERT_TRUE(filter.Started());
    ASSERT_TRUE(filter.Write(raster, 0, raster.size()));
    filter.CloseInput();
    // The filter's stream pipe fills and the filter waits on it, copies
    // still to send; reading some of it shows the copies have begun.
    ASSERT_TRUE(filter.AwaitOutput());
    filter.Signal(SIGTERM);
    EXPECT_EQ(filter.Finish(), 0) << filter.errors;
    EXPECT_NE(filter.errors.find("INFO: Job cancelled; 1 page ended cleanly"), std::string::npos)
        << filter.errors;
    const std::size_t page = filter.errors.find("PAGE: 1 ");
    ASSERT_NE(page, std::string::npos) << filter.errors;
    EXPECT_LT(std::atoi(filter.errors.c_str() + page + 8), 9999) << filter.errors;
    EXPECT_EQ(filter.errors.find("ERROR:"), std::string::npos) << filter.errors;
}

// The reader of the stream going away is reported with the system's
// reason and exit status 1, not a death by SIGPIPE.
TEST(Rastertoqz, AReaderThatGoesAwayIsAnErrorNotASignal) {
    const std::vector<std::uint8_t> raster = WriteRasterStream({BlackPage(256, 64)}, true);
    RunningFilter filter({"1", "user", "title", "1", "PrintMode=mono"});
    ASSERT_TRUE(filter.Started());
    filter.CloseOutput();
    ASSERT_TRUE(filter.Write(raster, 0, raster.size()));
    EXPECT_EQ(filter.Finish(), 1) << filter.errors;
    EXPECT_NE(filter.errors.find("cannot write the stream: Broken pipe"), std::string::npos) << filter.errors;
    EXPECT_NE(filter.errors.find("ERROR:"), std::string::npos) << filter.errors;
}

}  // namespace
}  // namespace qzout
