#include "tools/system/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char **environ;

namespace qzout {
namespace {

constexpr int kPollMilliseconds = 5;
constexpr std::size_t kReadChunk = 16 * 1024;

void CloseIfOpen(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The attributes of a child: the signals this process ignores (SIGPIPE
// for one) back at their defaults, and no signal blocked.
bool MakeAttributes(posix_spawnattr_t &attributes) {
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    return posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
           posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setflags(&attributes, flags) == 0;
}

// The environment variables that name a temporary folder.
constexpr std::string_view kTemporaryVariables[] = {"TMPDIR=", "TEMP=", "TMP=", "TEMPDIR="};

// A new folder of mode 0700 in TMPDIR (or /tmp); empty when none can be made.
std::string MakePrivateFolder(int &errorNumber) {
    const char *base = std::getenv("TMPDIR");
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
        if (!temporary || folder.empty()) variables.emplace_back(variable);
    }
    if (!folder.empty()) {
        for (const std::string_view name : kTemporaryVariables)
            variables.push_back(std::string(name) + folder);
    }
    return variables;
}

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

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int result = posix_spawn_file_actions_init(&actions);
    if (result == 0 && options.inputFd >= 0)
        result = posix_spawn_file_actions_adddup2(&actions, options.inputFd, STDIN_FILENO);
    else if (result == 0)
        result = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    if (result == 0 && !MakeAttributes(attributes)) result = EINVAL;
    pid_t pid = -1;
    if (result == 0)
        result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (result != 0) {
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        error = "cannot run " + program + ": " + std::strerror(result);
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
        const std::lock_guard<std::mutex> lock(errorMutex_);
        errors_.append(buffer, static_cast<std::size_t>(got));
        if (errors_.size() > kErrorKept) errors_.erase(0, errors_.size() - kErrorKept);
    }
    ::close(fd);
}

std::string ChildProcess::ErrorText() const {
    const std::lock_guard<std::mutex> lock(errorMutex_);
    return errors_;
}

ChildEnd ChildProcess::Reap(bool signalFirst) {
    if (pid_ <= 0) return end_;
    if (signalFirst) ::kill(pid_, SIGTERM);
    // The child sees the end of its output pipe as a broken pipe and ends.
    CloseIfOpen(output_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kGraceSeconds);
    bool killed = false;
    int status = 0;
    for (;;) {
        const pid_t waited = ::waitpid(pid_, &status, WNOHANG);
        if (waited == pid_) break;
        if (waited < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            killed = true;
        }
        ::usleep(kPollMilliseconds * 1000);
    }
    pid_ = -1;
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

ChildEnd ChildProcess::Finish() {
    return Reap(false);
}

ChildEnd ChildProcess::Stop() {
    return Reap(true);
}

bool RunToEnd(const std::vector<std::string> &arguments, const ChildOptions &options, std::size_t outputLimit,
              std::string &output, std::string &errors, ChildEnd &end, std::string &error) {
    ChildProcess child;
    if (!child.Start(arguments, options, error)) return false;
    output.clear();
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(child.OutputFd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t room = outputLimit - std::min(outputLimit, output.size());
        output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    end = child.Finish();
    errors = child.ErrorText();
    return true;
}

}  // namespace qzout
