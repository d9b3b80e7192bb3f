// SPDX-License-Identifier: Apache-2.0
// rastertoqz: the CUPS filter that turns CUPS raster into the printer's
// stream.
//
//   rastertoqz job user title copies options [file]
//
// Reads the raster from FILE or standard input, writes the stream on
// standard output and talks to the scheduler in lines on standard error
// (tools/cups/filter_messages.h). The options argument carries the job's
// options: PrintMode, Dither and BandHeight, as the PPD offers them, and
// the print-mode codes qz-variant, qz-group, qz-option, qz-grade and
// qz-four-plane (tools/cups/filter_options.h). Exit status 0 when the job
// is printed or cancelled (SIGTERM) and ended cleanly, 1 on any failure.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/cups/filter_messages.h"
#include "tools/cups/raster_filter.h"
#include "tools/system/write_all.h"

namespace {

constexpr int kArgumentsWithoutFile = 6;
constexpr int kArgumentsWithFile = 7;
constexpr int kOptionsArgument = 5;
constexpr int kFileArgument = 6;

// Set by SIGTERM, which the scheduler sends when the job is cancelled: a
// signal handler can only leave word in a flag of this kind.
volatile std::sig_atomic_t cancelRequested = 0;

extern "C" void OnTerminate(int) {
    cancelRequested = 1;
}

// Without SA_RESTART, so that a read waiting for raster returns and the
// reader sees the flag.
void CatchTermination() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (the backend ended) is a write error that the
    // filter reports with ERROR: and exit status 1, not a signal that kills
    // it without a word.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char **argv) {
    const qzout::FilterMessages messages([](const std::string &line) {
        std::fputs(line.c_str(), stderr);
        std::fputc('\n', stderr);
    });
    if (argc != kArgumentsWithoutFile && argc != kArgumentsWithFile) {
        std::fputs("Usage: rastertoqz job user title copies options [file]\n", stderr);
        return qzout::kFilterFailed;
    }
    CatchTermination();

    int fd = STDIN_FILENO;
    if (argc == kArgumentsWithFile) {
        fd = ::open(argv[kFileArgument], O_RDONLY);
        if (fd < 0) {
            messages.Error(std::string("cannot open ") + argv[kFileArgument] + ": " + std::strerror(errno));
            return qzout::kFilterFailed;
        }
    }
    qzout::FilterInput input;
    input.rasterFd = fd;
    input.options = argv[kOptionsArgument];
    input.ppdPath = std::getenv("PPD");
    input.cancelled = &cancelRequested;
    const int status = qzout::RunRasterFilter(
        input,
        [](const std::uint8_t *bytes, std::size_t count) {
            std::string reason;
            return qzout::WriteAll(STDOUT_FILENO, bytes, count, reason);
        },
        messages);
    if (fd != STDIN_FILENO) ::close(fd);
    return status;
}
