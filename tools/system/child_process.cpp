// SPDX-License-Identifier: Apache-2.0
#include "tools/system/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char **environ;

namespace qzout {
namespace {

// The sleep between two waitpid tries in Reap(): about 400 tries fit in the two seconds of grace.
constexpr int kPollMilliseconds = 5;
constexpr std::size_t kReadChunk = 16 * 1024;

// Leaves -1 behind, so Reap() and the destructor can both call it on the same descriptor and the
// second call does nothing.
void CloseIfOpen(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The program a name runs: the name itself when it holds a slash, else
// the first executable of that name in PATH (as execvp looks), found before
// the fork, since the child may only call what is safe after one. Empty
// with ENOENT (or the access error) in `errorNumber` when there is none.
std::string FindProgram(const std::string &name, int &errorNumber) {
    // Stands unless a candidate fails for a more telling reason below.
    errorNumber = ENOENT;
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) {
        if (::access(name.c_str(), X_OK) == 0) return name;
        errorNumber = errno;
        return {};
    }
    const char *path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    // Takes one folder off the front per turn. With PATH "/a::/b" and the name "gs" it tries
    // "/a/gs", "./gs" (an empty entry means the current folder) and "/b/gs".
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        // A file that is there but may not be run (EACCES) is remembered while the search goes on,
        // so the caller hears of it rather than "no such file" if no later folder has the program.
        if (errno != ENOENT && errno != ENOTDIR) errorNumber = errno;
        if (colon == std::string_view::npos) return {};
        folders.remove_prefix(colon + 1);
    }
}

// The descriptors a child gets beyond its standard streams, as 3, 4, ...
struct ExtraFds {
    std::array<int, kMaxExtraFds> fds{};
    std::size_t count = 0;
};

// In the child: `extra` as descriptors 3, 4, ... Each is first moved above
// every target, so that placing one never overwrites another still to be
// placed (a source may itself be 3 or 4).
bool PlaceExtraFds(const ExtraFds &extra) {
    const int firstTarget = STDERR_FILENO + 1;
    const int above = firstTarget + static_cast<int>(kMaxExtraFds);
    std::array<int, kMaxExtraFds> moved{};
    for (std::size_t k = 0; k < extra.count; ++k) {
        moved[k] = ::fcntl(extra.fds[k], F_DUPFD, above);
        if (moved[k] < 0) return false;
    }
    for (std::size_t k = 0; k < extra.count; ++k) {
        if (::dup2(moved[k], firstTarget + static_cast<int>(k)) < 0) return false;
        ::close(moved[k]);
    }
    return true;
}

// In the child, between fork and exec (async-signal-safe calls only): its
// standard streams and further descriptors, the signals this process ignores or blocks back at
// their defaults, its limits, then the program. On failure the reason goes
// to `status` (closed on exec) and the child exits 127.
[[noreturn]] void BecomeChild(const char *program, char *const *argv, char *const *envp, int input,
                              int output, int errors, const ExtraFds &extra, int status,
                              const ChildLimits &limits) {
    const bool streams = ::dup2(input, STDIN_FILENO) >= 0 && ::dup2(output, STDOUT_FILENO) >= 0 &&
                         ::dup2(errors, STDERR_FILENO) >= 0 && PlaceExtraFds(extra);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXCPU})
        ::sigaction(number, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    bool limited = true;
    if (limits.memoryBytes > 0) {
        const rlimit memory{limits.memoryBytes, limits.memoryBytes};
        limited = limited && ::setrlimit(RLIMIT_AS, &memory) == 0;
    }
    if (limits.cpuSeconds > 0) {
        // SIGXCPU at the limit, SIGKILL a second later should it be caught.
        const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};
        limited = limited && ::setrlimit(RLIMIT_CPU, &cpu) == 0;
    }
    if (streams && limited) ::execve(program, argv, envp);
    const int reason = errno;
    [[maybe_unused]] const ssize_t told = ::write(status, &reason, sizeof reason);
    ::_exit(127);
}

// The environment variables that name a temporary folder.
constexpr std::string_view kTemporaryVariables[] = {"TMPDIR=", "TEMP=", "TMP=", "TEMPDIR="};

// A new folder of mode 0700 in TMPDIR (or /tmp); empty when none can be made.
std::string MakePrivateFolder(int &errorNumber) {
    const char *base = std::getenv("TMPDIR");
    // Held in a writable string because mkdtemp replaces the X's in place with the name it made.
    std::string path = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/qzout-child-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) {
        errorNumber = errno;
        return {};
    }
    return path;
}

// This process's environment with every temporary-folder variable naming
// `folder` (unchanged when it is empty).
std::vector<std::string> ChildEnvironment(const std::string &folder) {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        bool temporary = false;
        for (const std::string_view name : kTemporaryVariables)
            temporary = temporary || variable.starts_with(name);
        // The old entries are dropped, not just followed by new ones, so no variable appears
        // twice. With folder "/tmp/x", "HOME=/h" and "TMP=/var" become "HOME=/h" and then all four
        // names set to "/tmp/x".
        if (!temporary || folder.empty()) variables.emplace_back(variable);
    }
    if (!folder.empty()) {
        for (const std::string_view name : kTemporaryVariables)
            variables.push_back(std::string(name) + folder);
    }
    return variables;
}

// Builds the null-terminated array execve takes. The pointers lead into `strings`, which must
// outlive the result and stay unchanged.
std::vector<char *> Pointers(const std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (const std::string &text : strings) pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::string ChildEnd::Describe() const {
    if (exited) return "exit status " + std::to_string(exitStatus);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) Stop();
    CloseIfOpen(output_);
    if (collector_.joinable()) collector_.join();
    RemoveTemporary();
}

void ChildProcess::RemoveTemporary() {
    if (temporary_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(temporary_, ignored);
    temporary_.clear();
}

bool ChildProcess::Start(const std::vector<std::string> &arguments, const ChildOptions &options,
                         std::string &error) {
    const std::string program = arguments.empty() ? std::string() : arguments[0];
    if (options.extraFds.size() > kMaxExtraFds) {
        error =
            "cannot run " + program + ": more than " + std::to_string(kMaxExtraFds) + " further descriptors";
        return false;
    }
    ExtraFds extra;
    extra.count = options.extraFds.size();
    std::copy(options.extraFds.begin(), options.extraFds.end(), extra.fds.begin());
    int outputPipe[2];
    int errorPipe[2];
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        error = "cannot run " + program + ": " + std::strerror(errno);
        return false;
    }
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        error = "cannot run " + program + ": " + std::strerror(errno);
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        return false;
    }
    RemoveTemporary();
    int folderError = 0;
    if (options.privateTemporary) temporary_ = MakePrivateFolder(folderError);
    if (options.privateTemporary && temporary_.empty()) {
        error = "cannot make a temporary folder for " + program + ": " + std::strerror(folderError);
        for (const int fd : {outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]}) ::close(fd);
        return false;
    }
    std::vector<char *> argv = Pointers(arguments);
    const std::vector<std::string> environment = ChildEnvironment(temporary_);
    std::vector<char *> envp = Pointers(environment);

    int errorNumber = 0;
    const std::string path = FindProgram(program, errorNumber);
    int input = options.inputFd;
    const int nullInput = options.inputFd < 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (options.inputFd < 0) input = nullInput;
    int statusPipe[2] = {-1, -1};
    pid_t pid = -1;
    if (path.empty()) {
        pid = -1;
    } else if (input < 0 || ::pipe2(statusPipe, O_CLOEXEC) != 0) {
        errorNumber = errno;
    } else {
        pid = ::fork();
        if (pid == 0)
            BecomeChild(path.c_str(), argv.data(), envp.data(), input, outputPipe[1], errorPipe[1], extra,
                        statusPipe[1], options.limits);
        if (pid < 0) errorNumber = errno;
        ::close(statusPipe[1]);
        // The status pipe closes on exec; a reason on it means the exec failed.
        int reason = 0;
        ssize_t got = -1;
        do {
            got = pid > 0 ? ::read(statusPipe[0], &reason, sizeof reason) : 0;
        } while (got < 0 && errno == EINTR);
        ::close(statusPipe[0]);
        if (got == static_cast<ssize_t>(sizeof reason)) {
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            errorNumber = reason;
        }
    }
    if (nullInput >= 0) ::close(nullInput);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (pid <= 0) {
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        error = "cannot run " + program + ": " + std::strerror(errorNumber);
        RemoveTemporary();
        return false;
    }
    pid_ = pid;
    output_ = outputPipe[0];
    collector_ = std::thread(&ChildProcess::CollectErrors, this, errorPipe[0]);
    return true;
}

void ChildProcess::CollectErrors(int fd) {
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Locked only after the read returns, so ErrorText() need not wait for a silent child.
        const std::lock_guard<std::mutex> lock(errorMutex_);
        errors_.append(buffer, static_cast<std::size_t>(got));
        // Drops the oldest bytes: with 64 KiB held and 16 KiB new, the first 16 KiB go.
        if (errors_.size() > kErrorKept) errors_.erase(0, errors_.size() - kErrorKept);
    }
    ::close(fd);
}

std::string ChildProcess::ErrorText() const {
    const std::lock_guard<std::mutex> lock(errorMutex_);
    return errors_;
}

ChildEnd ChildProcess::Reap(bool signalFirst) {
    // With no child to wait for, the stored result is returned, which lets Finish() and Stop() be
    // repeated.
    if (pid_ <= 0) return end_;
    if (signalFirst) ::kill(pid_, SIGTERM);
    // The child sees the end of its output pipe as a broken pipe and ends.
    CloseIfOpen(output_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kGraceSeconds);
    bool killed = false;
    int status = 0;
    for (;;) {
        {
            // Each try is non-blocking and the lock is released between tries, so Kill() can step
            // in during the wait. Clearing pid_ under the same lock as the waitpid keeps Kill()
            // from signalling a number the system may have given to another process.
            const std::lock_guard<std::mutex> lock(reapMutex_);
            const pid_t waited = ::waitpid(pid_, &status, WNOHANG);
            if (waited < 0 && errno != EINTR) status = 0;
            if (waited == pid_ || (waited < 0 && errno != EINTR)) {
                pid_ = -1;
                break;
            }
        }
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            // SIGKILL is sent once; the loop then goes on until the child has been reaped.
            killed = true;
        }
        ::usleep(kPollMilliseconds * 1000);
    }
    // The join returns once the error pipe has ended, so errors_ is complete before the caller
    // gets the result.
    if (collector_.joinable()) collector_.join();
    RemoveTemporary();
    end_ = ChildEnd{};
    if (WIFEXITED(status)) {
        end_.exited = true;
        end_.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end_.signal = WTERMSIG(status);
    }
    return end_;
}

void ChildProcess::Kill() {
    const std::lock_guard<std::mutex> lock(reapMutex_);
    // pid_ stays set: the child is ended here but still has to be reaped.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

ChildEnd ChildProcess::Finish() {
    return Reap(false);
}

ChildEnd ChildProcess::Stop() {
    return Reap(true);
}

ChildEnd ReadToEnd(ChildProcess &child, std::size_t outputLimit, std::string &output, std::string &errors) {
    output.clear();
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(child.OutputFd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // With a limit of 100 and 90 bytes held, a read of 30 adds 10, and later reads add none.
        // Reading on past the limit keeps the child from blocking on a full pipe.
        const std::size_t room = outputLimit - std::min(outputLimit, output.size());
        output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    // Finish() comes before ErrorText() because it joins the collector, without which the text
    // could lack its last part.
    const ChildEnd end = child.Finish();
    errors = child.ErrorText();
    return end;
}

bool RunToEnd(const std::vector<std::string> &arguments, const ChildOptions &options, std::size_t outputLimit,
              std::string &output, std::string &errors, ChildEnd &end, std::string &error) {
    ChildProcess child;
    // On failure `output`, `errors` and `end` are left as they were; only `error` is set.
    if (!child.Start(arguments, options, error)) return false;
    end = ReadToEnd(child, outputLimit, output, errors);
    return true;
}

}  // namespace qzout
