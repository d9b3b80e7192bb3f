// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/local_socket.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qzout {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kOwnerOnly = 077;
constexpr mode_t kGroupSocketMode = 0660;
constexpr mode_t kOwnSocketMode = 0600;

bool SomeoneListens(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

// A stale socket is removed; anything else at the path is left and refused.
bool ClearPath(const std::string &path, std::string &error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return true;
    if (!S_ISSOCK(info.st_mode)) {
        error = path + " exists and is not a socket";
        return false;
    }
    if (SomeoneListens(path)) {
        error = "another server listens on " + path;
        return false;
    }
    unlink(path.c_str());
    return true;
}

bool MakeParent(const std::string &path, std::string &error) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return true;
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST) return true;
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
}

// The socket's group made `gid`. A server run with the admin group as its
// own (the unit's Group=) makes it so already and asks for no chown, which
// its system call filter refuses.
bool HasGroup(const std::string &path, gid_t gid) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    return info.st_gid == gid || chown(path.c_str(), static_cast<uid_t>(-1), gid) == 0;
}

}  // namespace

bool ListenLocally(pappl_system_t *system, const std::string &path, const std::string &adminGroup,
                   bool &grouped, std::string &error) {
    grouped = false;
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        error = "the socket path " + path + " is too long";
        return false;
    }
    if (!MakeParent(path, error) || !ClearPath(path, error)) return false;
    const mode_t previous = umask(kOwnerOnly);
    const bool listening = papplSystemAddListeners(system, path.c_str());
    umask(previous);
    if (!listening) {
        error = "cannot listen on " + path;
        return false;
    }
    const group *admin = adminGroup.empty() ? nullptr : getgrnam(adminGroup.c_str());
    grouped = admin != nullptr && HasGroup(path, admin->gr_gid) && chmod(path.c_str(), kGroupSocketMode) == 0;
    if (!grouped) chmod(path.c_str(), kOwnSocketMode);
    return true;
}

}  // namespace qzout
