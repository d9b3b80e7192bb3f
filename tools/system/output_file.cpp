// SPDX-License-Identifier: Apache-2.0
#include "tools/system/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <string_view>

#include "tools/system/write_all.h"

namespace qzout {
namespace {

constexpr int kNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file
constexpr mode_t kPermissionBits = 07777;

// The folder part of `path` ("." for a bare name) and the name part.
std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WritesThrough(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISBLK(mode)) return "is a block device: refusing to write a print stream onto it";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

std::string OutputFile::Failure(const char *what, int errorNumber) const {
    return path_ + ": " + what + ": " + std::strerror(errorNumber);
}

bool OutputFile::Open(const std::string &path, std::string &error) {
    Discard();
    path_ = path;
    if (path.empty()) {
        error = "the output path is empty";
        return false;
    }
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) {
            error = Failure("cannot look at it", errno);
            return false;
        }
        return OpenTemporary(0, false, error);
    }
    if (S_ISREG(link.st_mode)) return OpenTemporary(link.st_mode & kPermissionBits, true, error);
    if (WritesThrough(link.st_mode)) return OpenDirect(error);
    if (S_ISLNK(link.st_mode)) {
        struct stat target;
        if (::stat(path.c_str(), &target) == 0 && WritesThrough(target.st_mode)) return OpenDirect(error);
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            error = path + ": " + KindOf(target.st_mode);
            return false;
        }
        return OpenTemporary(0, false, error);  // the link is replaced; its target stays as it is
    }
    error = path + ": " + KindOf(link.st_mode);
    return false;
}

bool OutputFile::OpenDirect(std::string &error) {
    // No O_CREAT and no O_TRUNC: a device or pipe is used as it is.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        error = Failure("cannot open", errno);
        return false;
    }
    struct stat opened;
    if (::fstat(fd_, &opened) != 0 || !WritesThrough(opened.st_mode)) {
        // Replaced by something else since it was looked at.
        ::close(fd_);
        fd_ = -1;
        error = path_ + ": changed while it was being opened";
        return false;
    }
    direct_ = true;
    return true;
}

namespace {

// The temporary files of `path` are named ".NAME.qzout-PID-N.tmp": the pid
// of the process writing it, so that a run beside one left by a process
// that no longer runs (ended by SIGKILL, or a power cut) knows it for stale.
std::string TemporaryStem(const std::string &path) {
    return FolderOf(path) + "/." + NameOf(path) + ".qzout-";
}

bool StillRuns(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Removes the temporary files of `path` whose writer no longer runs. A
// name not made by this scheme, or whose pid runs, is left alone.
void RemoveStaleTemporaries(const std::string &path) {
    std::string prefix(1, '.');
    prefix += NameOf(path);
    prefix += ".qzout-";
    DIR *folder = ::opendir(FolderOf(path).c_str());
    if (folder == nullptr) return;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos) continue;
        pid_t pid = 0;
        const auto [end, fault] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (fault != std::errc() || end != rest.data() + dash || StillRuns(pid)) continue;
        ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

}  // namespace

bool OutputFile::OpenTemporary(mode_t keptMode, bool keepMode, std::string &error) {
    RemoveStaleTemporaries(path_);
    const std::string stem = TemporaryStem(path_) + std::to_string(::getpid()) + "-";
    std::random_device entropy;
    std::mt19937_64 names(
        entropy() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = stem + std::to_string(names() % 1000000000u) + ".tmp";
        // O_EXCL: a new file, never one that is there (nor a link placed there).
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
        if (fd_ >= 0) {
            temporary_ = candidate;
            keptMode_ = keptMode;
            keepMode_ = keepMode;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Failure("cannot create a file in its folder", errno);
    return false;
}

bool OutputFile::Write(const std::uint8_t *bytes, std::size_t count, std::string &error) {
    if (fd_ < 0) {
        error = path_ + ": not open for writing";
        return false;
    }
    std::string reason;
    if (WriteAll(fd_, bytes, count, reason)) return true;
    error = path_ + ": cannot write: " + reason;
    return false;
}

bool OutputFile::Commit(std::string &error) {
    if (fd_ < 0) {
        error = path_ + ": not open for writing";
        return false;
    }
    if (keepMode_ && ::fchmod(fd_, keptMode_) != 0) {
        error = Failure("cannot keep the permissions of the file replaced", errno);
        Discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error = Failure("cannot write", errno);
        Discard();
        return false;
    }
    if (direct_) {
        direct_ = false;
        return true;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = Failure("cannot replace it", errno);
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    direct_ = false;
}

}  // namespace qzout
