// SPDX-License-Identifier: Apache-2.0
// Copies of a page for a printer stream that cannot repeat a page itself:
// the page's stream is kept while it is written, then sent again. The
// library's stream of a page does not depend on the page's place in the
// job (each page begins with its own band header, band height and plane
// list), so a copy is the same bytes once more. The bytes are kept in an
// unlinked temporary file, not in memory.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/host/job_driver.h"

namespace qzout {

class PageCopies {
public:
    PageCopies() = default;
    ~PageCopies();
    PageCopies(const PageCopies &) = delete;
    PageCopies &operator=(const PageCopies &) = delete;

    // Starts keeping a page's bytes, forgetting those of the page before.
    // False with a message when no temporary file can be made.
    bool Begin(std::string &error);
    // Whether bytes are being kept.
    bool Keeping() const { return keeping_; }
    // Keeps `count` bytes (when keeping); false when they cannot be written.
    bool Keep(const std::uint8_t *bytes, std::size_t count);
    // Sends the bytes kept `times` times to `out` and stops keeping; `sent`
    // receives the copies sent whole. Once `cancelled` (when given) is
    // non-zero, sending stops: before the next copy, or within the copy
    // being sent at its next block, since a cancelled job's stream goes no
    // further (CUPS stops the backend with the filters). False with a
    // message when the bytes cannot be read back or `out` refuses them.
    bool Send(int times, const StreamSink &out, const volatile std::sig_atomic_t *cancelled, int &sent,
              std::string &error);
    // Stops keeping without sending.
    void Stop() { keeping_ = false; }

private:
    std::FILE *file_ = nullptr;
    bool keeping_ = false;
    bool failed_ = false;  // a write to the file failed
    std::uint64_t kept_ = 0;
};

}  // namespace qzout
