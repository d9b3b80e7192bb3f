// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/counting_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/documents/placement_prologue.h"
#include "tools/system/write_all.h"

namespace qzout {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
// The report's last line. The run keeps the report pipe open (its
// descriptor 4, which PostScript cannot close) while it renders, so the
// report ends at this line, not at the pipe's end.
constexpr std::string_view kReportEnd = "\nqzout-report-end\n";

// `text` with its line ends as a PostScript string's escapes.
std::string PostScriptLines(std::string_view text) {
    std::string escaped;
    for (const char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    return escaped;
}

void CloseIfOpen(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

CountingRunPipes::~CountingRunPipes() {
    CloseRunEnds();
    CloseIfOpen(orders_);
    CloseIfOpen(report_);
}

bool CountingRunPipes::Open(std::string &error) {
    int orders[2];
    int report[2];
    if (::pipe2(orders, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for Ghostscript: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for Ghostscript: ") + std::strerror(errno);
        ::close(orders[0]);
        ::close(orders[1]);
        return false;
    }
    runOrders_ = orders[0];
    orders_ = orders[1];
    report_ = report[0];
    runReport_ = report[1];
    return true;
}

void CountingRunPipes::CloseRunEnds() {
    CloseIfOpen(runOrders_);
    CloseIfOpen(runReport_);
}

std::string CountingRunPipes::ReadReport(std::size_t limit) {
    std::string report;
    // The report's last bytes, kept whatever the limit dropped.
    std::string tail;
    char buffer[kReadChunk];
    while (!tail.ends_with(kReportEnd)) {
        const ssize_t got = ::read(report_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::string_view read(buffer, static_cast<std::size_t>(got));
        const std::size_t room = limit - std::min(limit, report.size());
        report.append(read.substr(0, room));
        tail.append(read.substr(read.size() - std::min(read.size(), kReportEnd.size())));
        tail.erase(0, tail.size() - std::min(tail.size(), kReportEnd.size()));
    }
    CloseIfOpen(report_);
    return report;
}

bool CountingRunPipes::SendOrders(std::string_view orders) {
    // A pipe whose reader has gone raises SIGPIPE for the writing thread:
    // blocked here, and taken back should this write have raised it, so that
    // a process that does not ignore it (a host program) is not ended by it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    std::string reason;
    const bool sent = WriteAll(orders_, orders.data(), orders.size(), reason);
    if (!sent && !pendingBefore) {
        const timespec none{0, 0};
        static_cast<void>(::sigtimedwait(&pipeSignal, nullptr, &none));
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    CloseIfOpen(orders_);
    return sent;
}

std::vector<std::string> CountingRunPermissions() {
    return {"--permit-file-read=/dev/fd/0", "--permit-file-read=/dev/fd/3", "--permit-file-write=/dev/fd/4"};
}

std::string CountingRunProgram(int maxPages) {
    // The report is one file object, written by the count's own program
    // (which writes into qzOut), ended by its last line and flushed (closed)
    // before the orders are read.
    std::string program =
        "(/dev/fd/0) (r) file runpdfbegin /qzOut (/dev/fd/4) (w) file def qzOut (" +
        std::string(kCountMarker) +
        ") writestring qzOut pdfpagecount 16 string cvs writestring qzOut (\\n) writestring ";
    program += PageSizeProgram(maxPages);
    program += "qzOut (" + PostScriptLines(kReportEnd) + ") writestring qzOut closefile runpdfend ";
    program += "(/dev/fd/3) (r) file cvx exec";
    return program;
}

std::string CountingRunOrders(const std::string &pageList, const std::string &prologue) {
    std::string orders;
    // -sPageList would define the same name, in systemdict.
    if (!pageList.empty()) orders += "/PageList (" + pageList + ") def ";
    orders += prologue;
    if (!orders.ends_with('\n')) orders += '\n';
    return orders;
}

}  // namespace qzout
