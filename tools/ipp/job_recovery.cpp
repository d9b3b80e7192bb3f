// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/job_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace qzout {
namespace {

constexpr std::string_view kJobLine = "Job ";
constexpr std::string_view kPrinterLine = "<Printer ";
constexpr std::string_view kJobFilesUri = "uri=\"jobfiles://";
constexpr std::string_view kStreamPrefix = ".qzjob-";
constexpr int kFirstUnfinished = 3;  // pending; held 4, processing 5, stopped 6
constexpr int kLastUnfinished = 6;
constexpr int kAborted = 8;
constexpr mode_t kStateMode = 0600;

// The value of NAME="..." in a line of the state, and where it stands
// (from the space before NAME to past the closing quote).
struct Field {
    std::size_t begin = std::string::npos;
    std::size_t end = std::string::npos;
    std::string value;
};

// " NAME=\"", built by appending (GCC 12 warns falsely on a chain of +).
std::string FieldKey(std::string_view name) {
    std::string key(1, ' ');
    key.append(name).append("=\"");
    return key;
}

Field FindField(const std::string &line, std::string_view name) {
    Field field;
    const std::string key = FieldKey(name);
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return field;
    const std::size_t close = line.find('"', at + key.size());
    if (close == std::string::npos) return field;
    field.begin = at;
    field.end = close + 1;
    field.value = line.substr(at + key.size(), close - at - key.size());
    return field;
}

int NumberOf(const std::string &text) {
    char *stop = nullptr;
    const long value = std::strtol(text.c_str(), &stop, 10);
    return stop != text.c_str() && *stop == '\0' && value > 0 && value < 1000000000 ? static_cast<int>(value)
                                                                                    : 0;
}

void SetField(std::string &line, std::string_view name, const std::string &value) {
    const Field field = FindField(line, name);
    std::string text = FieldKey(name);
    text.append(value).push_back('"');
    if (field.begin == std::string::npos) {
        line += text;
    } else {
        line.replace(field.begin, field.end - field.begin, text);
    }
}

void DropField(std::string &line, std::string_view name) {
    const Field field = FindField(line, name);
    if (field.begin != std::string::npos) line.erase(field.begin, field.end - field.begin);
}

// PAPPL's job files: "p" five digits "j" nine digits "-" and a name.
bool IsPapplJobFile(const std::string &name) {
    if (name.size() < 17 || name[0] != 'p' || name[6] != 'j' || name[16] != '-') return false;
    const auto digits = [&name](std::size_t from, std::size_t to) {
        return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                           name.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char letter) { return letter >= '0' && letter <= '9'; });
    };
    return digits(1, 6) && digits(7, 16);
}

bool IsRegularFile(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirCloser {
    void operator()(DIR *folder) const { closedir(folder); }
};

// A stream whose writer still runs holds a lock on it (job_files_device):
// one that can be locked has no writer left.
bool NobodyHolds(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

void Remove(const std::string &path, Recovery &recovery) {
    if (unlink(path.c_str()) == 0) {
        recovery.removed.push_back(path);
    } else if (errno != ENOENT) {
        recovery.errors.push_back("cannot remove " + path + ": " + std::strerror(errno));
    }
}

void ClearFolder(const std::string &folder, bool spool, Recovery &recovery) {
    const std::unique_ptr<DIR, DirCloser> listing(opendir(folder.c_str()));
    if (!listing) {
        if (errno != ENOENT) recovery.errors.push_back("cannot read " + folder + ": " + std::strerror(errno));
        return;
    }
    while (const dirent *entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        const bool leftover = spool ? IsPapplJobFile(name) : name.rfind(kStreamPrefix, 0) == 0;
        if (!leftover || !IsRegularFile(path)) continue;
        if (!spool && !NobodyHolds(path)) continue;
        Remove(path, recovery);
    }
}

bool ReadFile(const std::string &path, std::string &text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

// The new state beside the old, renamed over it: a crash leaves one or the other.
bool WriteFile(const std::string &path, const std::string &text, std::string &error) {
    const std::string temporary = path + ".recovered";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kStateMode);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    const int writeError = done == text.size() ? 0 : (errno != 0 ? errno : ENOSPC);
    const bool synced = writeError == 0 && fsync(fd) == 0;
    close(fd);
    if (!synced || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(writeError != 0 ? writeError : errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string AbortUnfinishedJobs(std::string_view state, std::time_t now, std::vector<RecoveredJob> &jobs) {
    std::istringstream lines{std::string(state)};
    std::string line, result, printer;
    while (std::getline(lines, line)) {
        if (line.rfind(kPrinterLine, 0) == 0) printer = FindField(line, "name").value;
        if (line.rfind(kJobLine, 0) == 0) {
            const int jobState = NumberOf(FindField(line, "state").value);
            if (jobState >= kFirstUnfinished && jobState <= kLastUnfinished) {
                jobs.push_back({printer, NumberOf(FindField(line, "id").value), jobState});
                SetField(line, "state", std::to_string(kAborted));
                SetField(line, "completed", std::to_string(static_cast<long long>(now)));
                DropField(line, "filename");
            }
        }
        result += line;
        result += '\n';
    }
    return result;
}

std::vector<std::string> JobFilesFoldersIn(std::string_view state) {
    std::vector<std::string> folders;
    std::istringstream lines{std::string(state)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kPrinterLine, 0) != 0) continue;
        const std::size_t at = line.find(kJobFilesUri);
        if (at == std::string::npos) continue;
        const std::size_t from = at + kJobFilesUri.size();
        const std::size_t close = line.find('"', from);
        if (close == std::string::npos) continue;
        std::string folder = line.substr(from, close - from);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
    }
    return folders;
}

Recovery RecoverUnfinishedJobs(const std::string &statePath, const std::string &spoolDir,
                               std::vector<std::string> folders) {
    Recovery recovery;
    std::string state;
    if (ReadFile(statePath, state)) {
        const std::string recovered = AbortUnfinishedJobs(state, std::time(nullptr), recovery.jobs);
        std::string error;
        if (!recovery.jobs.empty() && !WriteFile(statePath, recovered, error))
            recovery.errors.push_back(error);
        const std::vector<std::string> kept = JobFilesFoldersIn(state);
        folders.insert(folders.end(), kept.begin(), kept.end());
    }
    ClearFolder(spoolDir, true, recovery);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string &folder : folders) ClearFolder(folder, false, recovery);
    return recovery;
}

}  // namespace qzout
