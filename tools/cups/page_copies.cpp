// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/page_copies.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qzout {
namespace {

constexpr std::size_t kCopyBlock = 32768;

// An unlinked temporary file in TMPDIR (which CUPS sets for its filters to
// its own temporary directory) or /tmp; null when none can be made.
std::FILE *UnlinkedTemporaryFile() {
    const char *directory = std::getenv("TMPDIR");
    std::string path = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                       "/rastertoqz-copies-XXXXXX";
    // mkstemp writes the chosen name into path, which the unlink then uses. With the name gone,
    // the file's space is released once it is closed, even if the process is killed.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return nullptr;
    ::unlink(path.c_str());
    std::FILE *file = ::fdopen(fd, "w+b");
    // fdopen takes over the descriptor only when it succeeds.
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

PageCopies::~PageCopies() {
    if (file_ != nullptr) std::fclose(file_);
}

bool PageCopies::Begin(std::string &error) {
    if (file_ == nullptr) file_ = UnlinkedTemporaryFile();
    if (file_ == nullptr) {
        error = std::string("cannot make a temporary file for the copies: ") + std::strerror(errno);
        return false;
    }
    // Truncating does not move the file position, so without the rewind new bytes could land
    // beyond the start, after a gap of zeros.
    std::rewind(file_);
    if (::ftruncate(fileno(file_), 0) != 0) {
        error = std::string("cannot empty the temporary file of the copies: ") + std::strerror(errno);
        return false;
    }
    keeping_ = true;
    failed_ = false;
    kept_ = 0;
    return true;
}

bool PageCopies::Keep(const std::uint8_t *bytes, std::size_t count) {
    if (!keeping_) return true;
    // A failure sticks until the next Begin; kept_ may then be too high, but Send refuses before
    // using it.
    if (std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
    kept_ += count;
    return !failed_;
}

bool PageCopies::Send(int times, const StreamSink &out, const volatile std::sig_atomic_t *cancelled,
                      int &sent, std::string &error) {
    keeping_ = false;
    sent = 0;
    if (failed_ || std::fflush(file_) != 0) {
        error = "cannot keep the page for its copies (temporary file full?)";
        return false;
    }
    const auto stopped = [cancelled] { return cancelled != nullptr && *cancelled != 0; };
    std::array<std::uint8_t, kCopyBlock> block;
    for (int copy = 0; copy < times && !stopped(); ++copy) {
        std::rewind(file_);
        std::uint64_t left = kept_;
        while (left > 0) {
            if (stopped()) return true;
            const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
            if (std::fread(block.data(), 1, want, file_) != want) {
                error = "cannot read the page back for its copies";
                return false;
            }
            errno = 0;
            if (!out(block.data(), want)) {
                const int reason = errno;
                error = "cannot write the stream";
                if (reason != 0) error += std::string(": ") + std::strerror(reason);
                return false;
            }
            left -= want;
        }
        ++sent;
    }
    std::fseek(file_, 0, SEEK_END);
    return true;
}

}  // namespace qzout
