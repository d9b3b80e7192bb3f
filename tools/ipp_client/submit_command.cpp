// SPDX-License-Identifier: Apache-2.0
// qzprinter submit: each file a Print-Job of its own on the printer, its
// format found by the server; prints each job's id, one a line. Only
// regular files are sent, read through a descriptor opened without
// following the caller into a FIFO or a terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {
namespace {

constexpr std::size_t kChunkBytes = 65536;
// The server finds the format itself from the document's first bytes.
constexpr const char *kAnyFormat = "application/octet-stream";

// A file opened for reading, closed when it goes.
class Document {
public:
    ~Document() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open(const std::string &path, std::string &error) {
        // O_NONBLOCK: opening a FIFO does not wait for a writer; the kind is
        // checked on the descriptor itself, so a file swapped meanwhile is
        // what gets checked.
        fd_ = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        struct stat status {};
        if (fd_ < 0 || fstat(fd_, &status) != 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            error = path + ": not a regular file";
            return false;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        size_ = status.st_size;
        return true;
    }
    int Fd() const { return fd_; }
    off_t Size() const { return size_; }

private:
    int fd_ = -1;
    off_t size_ = 0;
};

std::string BaseName(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

IppMessage PrintJobRequest(ClientContext &context, const PrinterEntry &printer, const std::string &path) {
    const ClientOptions &options = context.options;
    IppMessage request = context.session.PrinterRequest(IPP_OP_PRINT_JOB, printer.uri);
    const std::string title = options.title.empty() ? BaseName(path) : options.title;
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, kAnyFormat);
    cups_option_t *settings = nullptr;
    int count = 0;
    for (const auto &[name, value] : options.settings)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &settings);
    if (options.copies > 0) count = cupsAddIntegerOption("copies", options.copies, count, &settings);
    cupsEncodeOptions2(request.get(), count, settings, IPP_TAG_JOB);
    cupsFreeOptions(count, settings);
    return request;
}

// Sends the document after the request; false with a message.
bool SendDocument(http_t *http, const Document &document, const std::string &path, std::string &error) {
    std::array<char, kChunkBytes> chunk{};
    for (;;) {
        const ssize_t got = read(document.Fd(), chunk.data(), chunk.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (cupsWriteRequestData(http, chunk.data(), static_cast<std::size_t>(got)) != HTTP_STATUS_CONTINUE) {
            error = path + ": the server stopped taking the document: " + LastStatusMessage();
            return false;
        }
    }
}

// One file printed; its job id in `job`.
bool SubmitFile(ClientContext &context, const PrinterEntry &printer, const std::string &path, int &job,
                std::string &error) {
    Document document;
    if (!document.Open(path, error)) return false;
    http_t *http = context.session.Connection();
    IppMessage request = PrintJobRequest(context, printer, path);
    // The length is left open: a file that grows or shrinks while it is
    // read is sent as read, chunked.
    http_status_t status =
        cupsSendRequest(http, request.get(), printer.resource.c_str(), CUPS_LENGTH_VARIABLE);
    if (status == HTTP_STATUS_CONTINUE && !SendDocument(http, document, path, error)) {
        IppMessage ignored(cupsGetResponse(http, printer.resource.c_str()));
        return false;
    }
    IppMessage response(cupsGetResponse(http, printer.resource.c_str()));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        error = path + ": " + LastStatusMessage();
        return false;
    }
    job = IntegerAttribute(response.get(), "job-id", 0);
    if (job > 0) return true;
    error = path + ": the server's answer names no job";
    return false;
}

}  // namespace

int RunSubmit(ClientContext &context, std::string &error) {
    if (context.options.files.empty()) {
        error = "needs a FILE to print";
        return kClientUsage;
    }
    PrinterEntry printer;
    if (!FindPrinter(context.session, context.options.printer, printer, error)) return kClientFailed;
    int status = kClientDone;
    for (const std::string &path : context.options.files) {
        int job = 0;
        std::string fileError;
        if (SubmitFile(context, printer, path, job, fileError)) {
            std::printf("%d\n", job);
            std::fflush(stdout);
            continue;
        }
        // The other files are still printed; the failure is kept for the end.
        std::fprintf(stderr, "qzprinter submit: %s\n", Printable(fileError).c_str());
        error = "not every file was printed";
        status = kClientFailed;
    }
    return status;
}

}  // namespace qzout
