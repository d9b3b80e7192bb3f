// SPDX-License-Identifier: Apache-2.0
// For tests that read a named pipe on a thread while the code under test
// writes it: a writer that fails before it opens the pipe would leave the
// reader waiting in open() for ever.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qzout::testing {

// Lets the reader of `fifo` finish: until `read` is set, opens the write end
// for a moment, so that a reader still waiting to open sees an empty pipe.
inline void ReleaseReader(const std::string &fifo, const std::atomic<bool> &read) {
    while (!read) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace qzout::testing
