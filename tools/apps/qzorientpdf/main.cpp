// SPDX-License-Identifier: Apache-2.0
// qzorientpdf: the PDF prefilter of the qzoutput PPD, which CUPS runs just
// before pdftopdf (the PPD's *cupsPreFilter) with the job's options.
//
//   qzorientpdf job user title copies options [file]
//
// Copies the PDF from FILE or standard input to standard output. When the
// job asks for a quarter turn (landscape, orientation-requested 4 or 5) and
// pdftopdf's automatic rotation is on, the pages whose shape differs from
// the turned paper's get a widened trim box first, so that pdftopdf turns
// them once, for the orientation, and not a second time by its automatic
// rotation (tools/cups_pdf/orientation_turn.h). Anything else, and a
// document qpdf cannot read, is copied unchanged: pdftopdf then does and
// reports what it always does. Exit status 0, or 1 when the input cannot
// be read or the output not written.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/cups_pdf/orientation_turn.h"
#include "tools/cups_pdf/trim_widening.h"
#include "tools/system/write_all.h"

namespace {

constexpr int kArgumentsWithoutFile = 6;
constexpr int kArgumentsWithFile = 7;
constexpr int kOptionsArgument = 5;
constexpr int kFileArgument = 6;
constexpr int kFailed = 1;
constexpr std::size_t kReadBlock = 65536;

void Say(const char *level, const std::string &text) {
    std::fprintf(stderr, "%s: qzorientpdf: %s\n", level, text.c_str());
}

// Reads `fd` to its end, handing each block read to `take`; false with
// the system's reason when a read fails, or when `take` does.
template <typename Take>
bool ReadBlocks(int fd, Take take, std::string &reason) {
    char block[kReadBlock];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return false;
        }
        if (!take(block, static_cast<std::size_t>(got), reason)) return false;
    }
}

bool WriteOut(const char *bytes, std::size_t count, std::string &reason) {
    return qzout::WriteAll(STDOUT_FILENO, bytes, count, reason);
}

// A job that needs no widening: the document passed on block by block.
bool CopyThrough(int fd, std::string &reason) {
    return ReadBlocks(fd, WriteOut, reason);
}

// A job that may: the whole document read (qpdf needs to seek in it), the
// pages of the other shape widened, and the result, or the document as it
// came when nothing changed or qpdf cannot read it, passed on.
bool WidenThrough(int fd, const qzout::OrientationTurn &turn, std::string &reason) {
    std::string input;
    const auto keep = [&input](const char *bytes, std::size_t count, std::string &) {
        input.append(bytes, count);
        return true;
    };
    if (!ReadBlocks(fd, keep, reason)) return false;
    const qzout::WidenedPdf result = qzout::WidenPagesTo(turn.target, input.data(), input.size());
    if (!result.parsed) {
        Say("DEBUG", "not read as a PDF (" + result.fault + "), passed on as it is");
        return WriteOut(input.data(), input.size(), reason);
    }
    Say("DEBUG", "trim boxes widened on " + std::to_string(result.widenedPages) + " of " +
                     std::to_string(result.pages) +
                     " pages, so that pdftopdf turns them only for the orientation");
    const std::string &output = result.widenedPages > 0 ? result.bytes : input;
    return WriteOut(output.data(), output.size(), reason);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != kArgumentsWithoutFile && argc != kArgumentsWithFile) {
        std::fputs("Usage: qzorientpdf job user title copies options [file]\n", stderr);
        return kFailed;
    }
    // A reader that goes away is a write error reported as such.
    std::signal(SIGPIPE, SIG_IGN);
    int fd = STDIN_FILENO;
    if (argc == kArgumentsWithFile) {
        fd = ::open(argv[kFileArgument], O_RDONLY);
        if (fd < 0) {
            Say("ERROR", std::string("cannot open ") + argv[kFileArgument] + ": " + std::strerror(errno));
            return kFailed;
        }
    }
    cups_option_t *options = nullptr;
    const int optionCount = cupsParseOptions(argv[kOptionsArgument], 0, &options);
    const qzout::PageShape paper = qzout::PaperShapeOf(std::getenv("PPD"), optionCount, options);
    const qzout::OrientationTurn turn = qzout::OrientationTurnOf(optionCount, options, paper);
    cupsFreeOptions(optionCount, options);

    std::string reason;
    const bool passed = turn.clashes ? WidenThrough(fd, turn, reason) : CopyThrough(fd, reason);
    if (fd != STDIN_FILENO) ::close(fd);
    if (!passed) {
        Say("ERROR", "cannot pass the document on: " + reason);
        return kFailed;
    }
    return 0;
}
