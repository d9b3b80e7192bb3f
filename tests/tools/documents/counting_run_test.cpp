// SPDX-License-Identifier: Apache-2.0
// The counting run's pipes as the job sees them: the report read to its last
// line while the run keeps the pipe open, bounded whatever its length; orders
// to a run that has gone refused without a signal; and a real Ghostscript
// run that counts a PDF, reports its pages' sizes and renders the pages its
// orders name.
#include "tools/documents/counting_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/three_page_pdf.h"
#include "tools/documents/placement_prologue.h"
#include "tools/system/child_process.h"
#include "tools/system/write_all.h"

namespace qzout {
namespace {

constexpr std::string_view kReportEnd = "\nqzout-report-end\n";

TEST(CountingRunPipes, TheReportEndsAtItsLastLineAndKeepsItsLimit) {
    struct Row {
        const char *shows;
        std::string written;  // by the run, which keeps its end open
        std::size_t limit;
        std::string kept;
    };
    const std::string longReport = std::string(100000, 'x');
    const Row rows[] = {
        {"a short report", "qzout-page-count 3" + std::string(kReportEnd), 1000,
         "qzout-page-count 3" + std::string(kReportEnd)},
        {"a report beyond the limit still ends at its last line", longReport + std::string(kReportEnd), 10,
         "xxxxxxxxxx"},
    };
    for (const Row &row : rows) {
        CountingRunPipes pipes;
        std::string error;
        ASSERT_TRUE(pipes.Open(error)) << error;
        const int runReport = pipes.RunEnds()[1];
        // Written from a thread, as the run would, the report pipe left open.
        std::thread run([&] {
            std::string reason;
            EXPECT_TRUE(WriteAll(runReport, row.written.data(), row.written.size(), reason)) << reason;
        });
        EXPECT_EQ(pipes.ReadReport(row.limit), row.kept) << row.shows;
        run.join();
    }
}

TEST(CountingRunPipes, AReportCutShortEndsWithTheRun) {
    CountingRunPipes pipes;
    std::string error;
    ASSERT_TRUE(pipes.Open(error)) << error;
    std::string reason;
    ASSERT_TRUE(WriteAll(pipes.RunEnds()[1], "qzout-page-count 2\n", 19, reason)) << reason;
    pipes.CloseRunEnds();
    EXPECT_EQ(pipes.ReadReport(1000), "qzout-page-count 2\n");
}

TEST(CountingRunPipes, OrdersToARunThatHasGoneRaiseNoSignal) {
    // SIGPIPE at its default would end this test.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    struct sigaction before {};
    ::sigaction(SIGPIPE, &defaults, &before);
    CountingRunPipes pipes;
    std::string error;
    ASSERT_TRUE(pipes.Open(error)) << error;
    pipes.CloseRunEnds();
    EXPECT_FALSE(pipes.SendOrders(kQuitOrders));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE left pending";
    ::sigaction(SIGPIPE, &before, nullptr);
}

TEST(CountingRunPipes, OrdersArriveWhole) {
    CountingRunPipes pipes;
    std::string error;
    ASSERT_TRUE(pipes.Open(error)) << error;
    const int runOrders = pipes.RunEnds()[0];
    // Longer than a pipe holds, taken while they are written.
    const std::string orders = CountingRunOrders("1,4,7", std::string(200000, ' ') + "showpage");
    std::string received;
    std::thread run([&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(runOrders, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(got));
    });
    EXPECT_TRUE(pipes.SendOrders(orders));
    run.join();
    EXPECT_EQ(received, orders);
    EXPECT_EQ(received.substr(0, 22), "/PageList (1,4,7) def ");
    EXPECT_EQ(CountingRunOrders("", "x"), "x\n") << "every page: no page list";
}

// A real run: a three-page PDF of pages 300 x 400, 500 x 200 turned a
// quarter and 300 x 400 points counted and its sizes reported, then pages
// 1 and 3 rendered on the orders, each on a device of 30 x 40 pixels at
// 7.2 dpi (PGM, a page per file).
TEST(CountingRun, GhostscriptCountsReportsAndRendersItsOrders) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qzout_counting_" + std::to_string(::getpid()));
    const std::string pdf = test::MakeThreePagePdf(folder);
    ASSERT_FALSE(pdf.empty());
    CountingRunPipes pipes;
    std::string error;
    ASSERT_TRUE(pipes.Open(error)) << error;
    std::vector<std::string> arguments{
        "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r7.2", "-g30x40", "-dFIXEDMEDIA"};
    for (const std::string &permission : CountingRunPermissions()) arguments.push_back(permission);
    arguments.insert(arguments.end(), {"-sOutputFile=" + (folder / "page-%d.pgm").string(), "-c",
                                       CountingRunProgram(10), "-f", "/dev/fd/0"});
    ChildOptions options;
    options.inputFd = ::open(pdf.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(options.inputFd, 0);
    options.extraFds = pipes.RunEnds();
    ChildProcess run;
    ASSERT_TRUE(run.Start(arguments, options, error)) << error;
    ::close(options.inputFd);
    pipes.CloseRunEnds();
    const std::string report = pipes.ReadReport(1 << 20);
    EXPECT_NE(report.find(std::string(kCountMarker) + "3\n"), std::string::npos) << report;
    const std::vector<PageExtent> sizes = ReadPageSizes(report, 3);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[1].width, 200) << report;
    EXPECT_EQ(sizes[1].height, 500) << report;
    EXPECT_EQ(sizes[2].width, 300) << report;
    EXPECT_TRUE(pipes.SendOrders(CountingRunOrders("1,3", "")));
    EXPECT_TRUE(run.Finish().Succeeded()) << run.ErrorText();
    EXPECT_TRUE(std::filesystem::exists(folder / "page-2.pgm")) << "the second page of the orders";
    EXPECT_FALSE(std::filesystem::exists(folder / "page-3.pgm")) << "a page the orders left out";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qzout
