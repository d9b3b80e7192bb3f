// SPDX-License-Identifier: Apache-2.0
// The default state folder and local socket for root and for other users,
// from a table of environments: set, unset and relative XDG variables.
#include "tools/ipp/server_paths.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

struct Case {
    const char *what;
    PathEnvironment environment;
    const char *stateDir;
    const char *socketPath;
};

TEST(ServerPaths, DefaultsFollowTheUserAndTheEnvironment) {
    const Case cases[] = {
        {"root ignores the user's variables",
         {true, "/root", "/root/st", "/run/user/0"},
         "/var/lib/qzprinter",
         "/run/qzprinter/qzprinter.sock"},
        {"a user with both XDG folders",
         {false, "/home/a", "/home/a/st", "/run/user/1000"},
         "/home/a/st/qzprinter",
         "/run/user/1000/qzprinter.sock"},
        {"a user without XDG folders",
         {false, "/home/a", "", ""},
         "/home/a/.local/state/qzprinter",
         "/home/a/.local/state/qzprinter/qzprinter.sock"},
        {"relative XDG folders are ignored",
         {false, "/home/a", "st", "run"},
         "/home/a/.local/state/qzprinter",
         "/home/a/.local/state/qzprinter/qzprinter.sock"},
        {"a runtime folder without a state home",
         {false, "/home/a", "", "/run/user/7"},
         "/home/a/.local/state/qzprinter",
         "/run/user/7/qzprinter.sock"},
        {"no home and no XDG folders: nothing", {false, "", "", ""}, "", ""},
        {"a relative home is no home", {false, "home", "", ""}, "", ""},
    };
    for (const Case &row : cases) {
        EXPECT_EQ(DefaultStateDir(row.environment), row.stateDir) << row.what;
        EXPECT_EQ(DefaultSocketPath(row.environment), row.socketPath) << row.what;
    }
}

}  // namespace
}  // namespace qzout
