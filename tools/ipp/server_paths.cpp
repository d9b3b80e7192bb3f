// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/server_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qzout {
namespace {

constexpr const char *kSystemStateDir = "/var/lib/qzprinter";
constexpr const char *kSystemSocket = "/run/qzprinter/qzprinter.sock";
constexpr const char *kUserStateBelowHome = "/.local/state";
constexpr const char *kFolderName = "/qzprinter";
constexpr const char *kSocketName = "/qzprinter.sock";

std::string Variable(const char *name) {
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool IsAbsolute(const std::string &path) {
    return !path.empty() && path.front() == '/';
}

// $HOME where it is set and absolute, else the password database's entry.
std::string HomeFolder() {
    std::string home = Variable("HOME");
    if (IsAbsolute(home)) return home;
    const passwd *entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && IsAbsolute(entry->pw_dir)) return entry->pw_dir;
    return std::string();
}

}  // namespace

PathEnvironment CurrentPathEnvironment() {
    PathEnvironment environment;
    environment.root = geteuid() == 0;
    environment.home = HomeFolder();
    environment.xdgStateHome = Variable("XDG_STATE_HOME");
    environment.xdgRuntimeDir = Variable("XDG_RUNTIME_DIR");
    return environment;
}

std::string DefaultStateDir(const PathEnvironment &environment) {
    if (environment.root) return kSystemStateDir;
    if (IsAbsolute(environment.xdgStateHome)) return environment.xdgStateHome + kFolderName;
    if (IsAbsolute(environment.home)) return environment.home + kUserStateBelowHome + kFolderName;
    return std::string();
}

std::string DefaultStateDir() {
    return DefaultStateDir(CurrentPathEnvironment());
}

std::string DefaultSocketPath(const PathEnvironment &environment) {
    if (environment.root) return kSystemSocket;
    if (IsAbsolute(environment.xdgRuntimeDir)) return environment.xdgRuntimeDir + kSocketName;
    const std::string state = DefaultStateDir(environment);
    return state.empty() ? state : state + kSocketName;
}

std::string DefaultSocketPath() {
    return DefaultSocketPath(CurrentPathEnvironment());
}

}  // namespace qzout
