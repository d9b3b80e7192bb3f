// SPDX-License-Identifier: Apache-2.0
// Memory of qzout print on a real document: every page of the PDF manual in
// Debian's ghostscript-doc (42 pages in Debian 12), fetched with apt-get
// download into the build tree once, against one page of it, at 300 dpi in
// the six-plane standard mode. With one Ghostscript run, qzout's own peak
// must not grow with the page count; Ghostscript's (which renders one page
// at a time in its own process) is shown beside it. With several runs
// sharing the pages (read ahead, a page per run), the peak must stay within
// the read-ahead bound and not grow past the pages the runs hold. Prints
// the figures and the time per page.
//
// Slow (about half a minute), so labelled "slow": the presets leave it out
// and .ci/run runs it as a leg of its own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/apps/qzout/run_qzout.h"
#include "tools/documents/ghostscript_document.h"

extern char **environ;

namespace qzout {
namespace {

namespace fs = std::filesystem;

constexpr long kFlatMarginKb = 4 * 1024;  // qzout's peak may differ by allocator noise, not by pages
// One page read ahead: the manual's A4 page at 300 dpi as 8-bit CMYK.
constexpr long kPageKb = 2480L * 3508 * 4 / 1024;
constexpr int kPollMicroseconds = 5000;

struct Measured {
    int status = -1;
    long ownPeakKb = 0;   // qzout itself (VmHWM while it runs)
    long treePeakKb = 0;  // the largest of qzout and Ghostscript (wait4)
    double seconds = 0;
};

// The high-water mark of `pid`'s resident memory, 0 when it cannot be read.
long HighWaterKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

Measured RunQzout(const std::vector<std::string> &arguments) {
    Measured measured;
    std::vector<char *> argv{const_cast<char *>(QZOUT_BINARY)};
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, QZOUT_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return measured;
    int status = 0;
    rusage usage{};
    for (;;) {
        const long peak = HighWaterKb(pid);
        if (peak > 0) measured.ownPeakKb = peak;
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
        ::usleep(kPollMicroseconds);
    }
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.treePeakKb = usage.ru_maxrss;
    return measured;
}

// The PDF of ghostscript-doc, fetched and unpacked under QZ_TEST_MATERIAL
// when it is not there yet; empty when apt-get cannot fetch it.
fs::path ManualPdf() {
    const fs::path folder = fs::path(QZ_TEST_MATERIAL) / "ghostscript-doc";
    const auto find = [&folder]() -> fs::path {
        const fs::path docs = folder / "tree/usr/share/doc/ghostscript";
        if (!fs::is_directory(docs)) return {};
        for (const fs::directory_entry &entry : fs::directory_iterator(docs)) {
            if (entry.path().extension() == ".pdf") return entry.path();
        }
        return {};
    };
    if (fs::path found = find(); !found.empty()) return found;
    fs::create_directories(folder);
    const std::string fetch = "cd '" + folder.string() +
                              "' && apt-get download ghostscript-doc >/dev/null 2>&1 && "
                              "dpkg-deb -x ghostscript-doc_*.deb tree && rm -f ghostscript-doc_*.deb";
    if (std::system(fetch.c_str()) != 0) return {};
    return find();
}

TEST(DocumentMemory, PeakDoesNotGrowWithThePageCount) {
    const fs::path pdf = ManualPdf();
    if (pdf.empty()) GTEST_SKIP() << "apt-get download ghostscript-doc failed: no real PDF to measure";
    const std::string stream = (fs::path(QZ_TEST_MATERIAL) / "document_memory.bin").string();
    const std::vector<std::string> shared{"print", pdf.string(), "--dpi", "300", "--quiet", "-o", stream};
    std::vector<std::string> common = shared;
    common.insert(common.end(), {"--gs-processes", "1"});

    std::vector<std::string> onePage = common;
    onePage.insert(onePage.end(), {"--pages", "1"});
    const Measured one = RunQzout(onePage);
    ASSERT_EQ(one.status, 0);
    const Measured all = RunQzout(common);
    ASSERT_EQ(all.status, 0);

    const testing::CommandRun inspect = testing::Qzout("inspect " + stream);
    ASSERT_EQ(inspect.status, 0) << inspect.output;
    const std::size_t pagesAt = inspect.output.find(" pages,");
    ASSERT_NE(pagesAt, std::string::npos) << inspect.output;
    const int pages = std::atoi(inspect.output.c_str() + inspect.output.rfind(' ', pagesAt - 1) + 1);
    EXPECT_GE(pages, 20) << pdf << " is no longer the long manual it was: " << inspect.output;

    std::printf("%s at 300 dpi, standard mode (6 planes):\n", pdf.filename().c_str());
    std::printf("  1 page:   qzout peak %6ld KB, with Ghostscript %6ld KB, %6.2f s\n", one.ownPeakKb,
                one.treePeakKb, one.seconds);
    std::printf("  %d pages: qzout peak %6ld KB, with Ghostscript %6ld KB, %6.2f s (%.3f s per page)\n",
                pages, all.ownPeakKb, all.treePeakKb, all.seconds, all.seconds / pages);
    EXPECT_LE(all.ownPeakKb, one.ownPeakKb + kFlatMarginKb) << "qzout's memory grew with the page count";
    // Ghostscript keeps the document's fonts and resources between pages, so
    // its peak may rise a little, never in proportion to the pages.
    EXPECT_LE(all.treePeakKb, 2 * one.treePeakKb);

    // Several runs: each reader holds a page, so the peak rises with the
    // runs up to the bound, and is reached once every run has a page.
    std::vector<std::string> sixteenPages = shared;
    sixteenPages.insert(sixteenPages.end(), {"--gs-processes", "8", "--pages", "1-16"});
    std::vector<std::string> everyPage = shared;
    everyPage.insert(everyPage.end(), {"--gs-processes", "8"});
    const Measured some = RunQzout(sixteenPages);
    ASSERT_EQ(some.status, 0);
    const Measured split = RunQzout(everyPage);
    ASSERT_EQ(split.status, 0);
    std::printf("  8 runs, 16 pages: qzout peak %6ld KB, %6.2f s\n", some.ownPeakKb, some.seconds);
    std::printf("  8 runs, %d pages: qzout peak %6ld KB, %6.2f s\n", pages, split.ownPeakKb, split.seconds);
    EXPECT_LE(split.ownPeakKb, one.ownPeakKb + static_cast<long>(kReadAheadBytes / 1024));
    // How many pages are in flight at the peak depends on how the runs and
    // the renderer meet, by one page either way, never on the page count.
    EXPECT_LE(split.ownPeakKb, some.ownPeakKb + kFlatMarginKb + kPageKb)
        << "qzout's memory grew with the page count";
    fs::remove(stream);
}

}  // namespace
}  // namespace qzout
