// SPDX-License-Identifier: Apache-2.0
// The one write-all loop: every byte arrives, in order, through partial
// writes and writes a signal interrupts; a failing write stops it with the
// system's reason.
#include "tools/system/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qzout {
namespace {

// Counted in the handler (on the writer's thread) and read on the test's:
// a lock-free atomic, which a handler may touch and threads may share.
std::atomic<int> signalsCaught = 0;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void CountSignal(int) {
    signalsCaught.fetch_add(1, std::memory_order_relaxed);
}

std::vector<std::uint8_t> Pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(WriteAll, FailuresGiveTheSystemsReason) {
    // A reader that went away is a write error here, not a signal that ends
    // the test.
    const auto oldPipeAction = std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::uint8_t> bytes = Pattern(4096);
    const struct {
        const char *shows;
        std::function<int()> open;  // the descriptor written; closed after
        const char *reason;
    } rows[] = {
        {"a closed descriptor", [] { return -1; }, "Bad file descriptor"},
        {"a pipe whose reader is gone",
         [] {
             int ends[2];
             if (::pipe(ends) != 0) return -1;
             ::close(ends[0]);
             return ends[1];
         },
         "Broken pipe"},
        {"a full device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
         "No space left on device"},
        {"a descriptor open only for reading", [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); },
         "Bad file descriptor"},
    };
    for (const auto &row : rows) {
        const int fd = row.open();
        std::string reason;
        EXPECT_FALSE(WriteAll(fd, bytes.data(), bytes.size(), reason)) << row.shows;
        EXPECT_EQ(reason, row.reason) << row.shows;
        std::string none;
        EXPECT_TRUE(WriteAll(fd, bytes.data(), 0, none)) << row.shows << ": nothing to write, no write";
        EXPECT_EQ(none, "") << row.shows;
        if (fd >= 0) ::close(fd);
    }
    std::signal(SIGPIPE, oldPipeAction);
}

// Far more than a pipe holds: the writer blocks, and each signal sent to it
// then ends a write early (a partial write) or before its first byte
// (EINTR), which the loop must both carry on from.
TEST(WriteAll, EveryByteInOrderThroughPartialAndInterruptedWrites) {
    struct sigaction counting {};
    counting.sa_handler = CountSignal;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = 0;  // no SA_RESTART: a blocked write returns
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &old), 0);
    signalsCaught = 0;

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::vector<std::uint8_t> bytes = Pattern(std::size_t{4} << 20);
    bool written = false;
    std::string reason;
    // The writer closes its end when it returns, so that the reader below
    // sees the end however few bytes came.
    std::atomic<bool> returned = false;
    std::thread writer([&] {
        written = WriteAll(ends[1], bytes.data(), bytes.size(), reason);
        ::close(ends[1]);
        returned = true;
    });

    // Until the writer has caught several signals (the pipe is full, so it
    // waits in write) or has returned, with a generous bound for a busy
    // machine.
    constexpr int kSignals = 4;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (signalsCaught < kSignals && !returned && std::chrono::steady_clock::now() < giveUp) {
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int caught = signalsCaught;

    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> block(65536);
    for (ssize_t got = 0; (got = ::read(ends[0], block.data(), block.size())) > 0;)
        read.insert(read.end(), block.data(), block.data() + got);
    writer.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &old, nullptr);

    EXPECT_GE(caught, kSignals) << "the writer caught too few signals to show anything";
    EXPECT_TRUE(written) << reason;
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(read == bytes) << read.size() << " of " << bytes.size() << " bytes, or not in order";
}

}  // namespace
}  // namespace qzout
