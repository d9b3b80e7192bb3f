// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/server_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace qzout {
namespace {

constexpr std::string_view kSystemStateDir = "/var/lib/qzprinter";
constexpr std::string_view kSystemSocket = "/run/qzprinter/qzprinter.sock";
constexpr std::string_view kSocketName = "/qzprinter.sock";
constexpr std::string_view kStateName = "/qzprinter";

// An environment variable's value when it is an absolute path (the XDG
// folders' rule: a relative one is ignored), else empty.
std::string AbsoluteFromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// The user's home: $HOME when absolute, else the password database's.
std::string HomeDir() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) return home;
    const passwd *entry = getpwuid(geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
    return "/";
}

}  // namespace

std::string DefaultStateDir() {
    if (geteuid() == 0) return std::string(kSystemStateDir);
    std::string base = AbsoluteFromEnvironment("XDG_STATE_HOME");
    if (base.empty()) base = HomeDir() + "/.local/state";
    return base + std::string(kStateName);
}

std::string DefaultSocketPath() {
    if (geteuid() == 0) return std::string(kSystemSocket);
    const std::string runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + std::string(kSocketName);
    return DefaultStateDir() + std::string(kSocketName);
}

}  // namespace qzout
