// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/job_files_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/system/write_all.h"

namespace qzout {
namespace {

constexpr int kMaxNameTries = 10000;
constexpr mode_t kStreamMode = 0644;
// mkstemp replaces the six X's with characters that make the name unique. The file sits in the
// target folder itself because link() cannot cross file systems.
constexpr std::string_view kTemporaryName = "/.qzjob-XXXXXX";
constexpr std::string_view kExtension = ".prn";

// The device's state: the folder and the current job's temporary file,
// made at the job's first byte.
struct JobFiles {
    std::string folder;
    std::string temporary;
    // -1 means that no temporary file is open; temporary is then empty.
    int fd = -1;
};

JobFiles *FilesOf(pappl_device_t *device) {
    return static_cast<JobFiles *>(papplDeviceGetData(device));
}

// Removes only the temporary name: after a successful link() the data lives on under its other
// name. A second call does nothing, as fd is -1 by then.
void DropTemporary(JobFiles &files) {
    if (files.fd < 0) return;
    close(files.fd);
    unlink(files.temporary.c_str());
    files.fd = -1;
    files.temporary.clear();
}

bool OpenTemporary(pappl_device_t *device, JobFiles &files) {
    std::string path = files.folder;
    path += kTemporaryName;
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        const int reason = errno;
        papplDeviceError(device, "Cannot make a file in %s: %s", files.folder.c_str(), std::strerror(reason));
        errno = reason;
        return false;
    }
    // mkstemp makes the file for its owner alone; a printed stream is for
    // whoever may read the folder. The lock tells a starting server's
    // recovery (job_recovery.h) that the stream's writer still runs.
    fchmod(fd, kStreamMode);
    flock(fd, LOCK_EX | LOCK_NB);
    files.fd = fd;
    files.temporary = path;
    return true;
}

// The folder of `uri` ("jobfiles:///srv/out" gives "/srv/out").
bool FolderOf(const char *uri, std::string &folder) {
    const std::string prefix = std::string(kJobFilesScheme) + "://";
    if (uri == nullptr || std::strncmp(uri, prefix.c_str(), prefix.size()) != 0) return false;
    folder = uri + prefix.size();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat info {};
    return !folder.empty() && folder.front() == '/' && stat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

bool Open(pappl_device_t *device, const char *uri, const char *) {
    std::string folder;
    if (!FolderOf(uri, folder)) {
        papplDeviceError(device, "%s is not a jobfiles:///FOLDER device of an existing folder",
                         uri ? uri : "");
        return false;
    }
    auto *files = new (std::nothrow) JobFiles;
    if (files == nullptr) return false;
    files->folder = folder;
    papplDeviceSetData(device, files);
    return true;
}

void Close(pappl_device_t *device) {
    JobFiles *files = FilesOf(device);
    if (files == nullptr) return;
    DropTemporary(*files);
    delete files;
    papplDeviceSetData(device, nullptr);
}

ssize_t Read(pappl_device_t *, void *, size_t) {
    return 0;
}

ssize_t Write(pappl_device_t *device, const void *buffer, size_t bytes) {
    JobFiles *files = FilesOf(device);
    if (files == nullptr || (files->fd < 0 && !OpenTemporary(device, *files))) return -1;
    std::string reason;
    errno = 0;
    if (!WriteAll(files->fd, buffer, bytes, reason)) {
        // The system's reason is kept for the caller's message: logging may change errno.
        const int error = errno != 0 ? errno : ENOSPC;
        papplDeviceError(device, "Cannot write %s: %s", files->temporary.c_str(), reason.c_str());
        errno = error;
        return -1;
    }
    return static_cast<ssize_t>(bytes);
}

pappl_preason_t Status(pappl_device_t *) {
    return PAPPL_PREASON_NONE;
}

bool IsJobFiles(pappl_job_t *job) {
    pappl_printer_t *printer = papplJobGetPrinter(job);
    const char *uri = printer != nullptr ? papplPrinterGetDeviceURI(printer) : nullptr;
    const std::string prefix = std::string(kJobFilesScheme) + ":";
    return uri != nullptr && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// "FOLDER/PRINTER-JOBID.prn", or with "-N" before the extension.
std::string NameFor(const JobFiles &files, pappl_job_t *job, int attempt) {
    const char *printer = papplPrinterGetName(papplJobGetPrinter(job));
    return files.folder + '/' + JobFileName(printer != nullptr ? printer : "", papplJobGetID(job), attempt);
}

bool IsPlainNameCharacter(char letter) {
    return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z') ||
           (letter >= '0' && letter <= '9') || letter == '-' || letter == '_' || letter == '.';
}

}  // namespace

std::string JobFileName(std::string_view printerName, int jobId, int attempt) {
    std::string name;
    for (const char letter : printerName.substr(0, kMaxPrinterPart))
        name += IsPlainNameCharacter(letter) ? letter : '_';
    if (name.empty()) name = "printer";
    // A leading dot would hide the file among the temporaries (".qzjob-").
    if (name.front() == '.') name.front() = '_';
    name += '-';
    name += std::to_string(jobId);
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += kExtension;
    return name;
}

void AddJobFilesScheme() {
    // PAPPL registers its own schemes (file, socket, usb, ...) when a device
    // is first opened, and not at all once a scheme was added to its empty
    // list: a device of its own is opened first.
    if (pappl_device_t *null = papplDeviceOpen("file:///dev/null", "qzprinter", nullptr, nullptr))
        papplDeviceClose(null);
    papplDeviceAddScheme(std::string(kJobFilesScheme).c_str(), PAPPL_DEVTYPE_FILE, nullptr, Open, Close, Read,
                         Write, Status, nullptr);
}

bool EndJobFile(pappl_job_t *job, pappl_device_t *device, bool printed) {
    if (device == nullptr || !IsJobFiles(job)) return true;
    // Bytes PAPPL still buffers reach Write here, so the flush must precede the look at fd: a
    // short job may get its temporary file only now.
    papplDeviceFlush(device);
    JobFiles *files = FilesOf(device);
    if (files == nullptr || files->fd < 0) return true;
    if (!printed) {
        DropTemporary(*files);
        return true;
    }
    // The data is forced to disk before the lasting name appears; errno is saved at once, as later
    // calls may change it.
    const bool synced = fsync(files->fd) == 0;
    const int syncError = errno;
    // link() never replaces an existing name: the first free one is taken.
    std::string name;
    bool linked = false;
    for (int attempt = 1; synced && !linked && attempt <= kMaxNameTries; ++attempt) {
        name = NameFor(*files, job, attempt);
        linked = link(files->temporary.c_str(), name.c_str()) == 0;
        // Only a taken name is worth another number; other errors end the search and are reported
        // below.
        if (!linked && errno != EEXIST) break;
    }
    const int linkError = errno;
    DropTemporary(*files);
    if (!linked) {
        papplJobSetMessage(job, "Cannot keep the job's stream in %s: %s", files->folder.c_str(),
                           std::strerror(synced ? linkError : syncError));
        return false;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Stream written to %s", name.c_str());
    return true;
}

}  // namespace qzout
