// SPDX-License-Identifier: Apache-2.0
// A program run as a separate process (the host tools run Ghostscript so,
// never linking it): its standard output a pipe that this process reads,
// its standard error collected on a thread of its own so that a chatty
// child never blocks on a full pipe, its standard input /dev/null or a
// file this process opened. A child may have a temporary folder of its own
// (made with mkdtemp, mode 0700, named by TMPDIR, TEMP and TMP in its
// environment), removed with all it holds once the child has ended.
//
// The child is started with fork and execve (posix_spawn cannot set its
// limits; setting them on its pid after a spawn would let it run unlimited
// for a moment). The child is always reaped: Finish() waits for it, Stop() ends it by its
// pid (SIGTERM, then SIGKILL when it does not go), and the destructor
// stops a child that is still running. Nothing else is ever signalled.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzout {

// How a child ended.
struct ChildEnd {
    bool exited = false;  // by exit(): status in exitStatus
    int exitStatus = 0;
    int signal = 0;  // killed by this signal (exited false)

    bool Succeeded() const { return exited && exitStatus == 0; }
    // "exit status 1", "killed by signal 9 (Killed)".
    std::string Describe() const;
};

// Limits the kernel puts on a child (setrlimit in the child before it runs
// the program, so that they hold from its first instruction); 0: none.
struct ChildLimits {
    rlim_t memoryBytes = 0;  // its address space (RLIMIT_AS): allocations beyond fail
    rlim_t cpuSeconds = 0;   // its processor time (RLIMIT_CPU): SIGXCPU, then SIGKILL
};

// How a child starts, beyond its arguments.
struct ChildOptions {
    int inputFd = -1;  // its standard input (this process keeps its own); -1: /dev/null
    // Further descriptors it gets, as 3, 4, ... in this order (this process
    // keeps its own); at most kMaxExtraFds, the rest refused by Start.
    std::vector<int> extraFds;
    bool privateTemporary = false;  // a temporary folder of its own
    ChildLimits limits;
};

// The most descriptors beyond the standard three a child is given.
inline constexpr std::size_t kMaxExtraFds = 4;

class ChildProcess {
public:
    // The standard error kept: its last this many bytes.
    static constexpr std::size_t kErrorKept = 64 * 1024;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts arguments[0] (looked up in PATH) with `arguments`. False with
    // the reason ("cannot run gs: No such file or directory") when it cannot
    // be started.
    bool Start(const std::vector<std::string> &arguments, std::string &error) {
        return Start(arguments, ChildOptions{}, error);
    }
    bool Start(const std::vector<std::string> &arguments, const ChildOptions &options, std::string &error);

    // The child's own temporary folder while it runs; empty without one.
    const std::string &TemporaryFolder() const { return temporary_; }

    // Sends SIGKILL to the running child by its pid, nothing more: safe from
    // another thread (a watchdog) while this one waits on the output, which
    // then ends; Finish() reaps it.
    void Kill();

    // The read end of the child's standard output; -1 once finished.
    int OutputFd() const { return output_; }

    // Closes the output pipe and waits for the child to end (a child still
    // running kGraceSeconds later is stopped). Returns how it ended; the
    // same again on later calls.
    ChildEnd Finish();

    // Ends the child now by its pid (SIGTERM, SIGKILL after kGraceSeconds)
    // and reaps it.
    ChildEnd Stop();

    // What the child wrote to standard error (the last kErrorKept bytes),
    // whole once the child has been finished or stopped.
    std::string ErrorText() const;

    bool Running() const { return pid_ > 0; }

private:
    static constexpr double kGraceSeconds = 2.0;

    ChildEnd Reap(bool signalFirst);
    void CollectErrors(int fd);
    void RemoveTemporary();

    pid_t pid_ = -1;
    std::mutex reapMutex_;  // held while the child is reaped, so that Kill() never signals a reaped pid
    int output_ = -1;
    std::string temporary_;
    ChildEnd end_;
    std::thread collector_;
    mutable std::mutex errorMutex_;
    std::string errors_;
};

// Reads the started `child`'s standard output to its end, keeping at most
// `outputLimit` bytes of it (the rest is read and dropped), and finishes
// it; how it ended, its standard error in `errors`.
ChildEnd ReadToEnd(ChildProcess &child, std::size_t outputLimit, std::string &output, std::string &errors);

// Runs `arguments` to its end as ReadToEnd reads it. False with the reason
// when it cannot be started.
bool RunToEnd(const std::vector<std::string> &arguments, const ChildOptions &options, std::size_t outputLimit,
              std::string &output, std::string &errors, ChildEnd &end, std::string &error);

}  // namespace qzout
