// SPDX-License-Identifier: Apache-2.0
// Where the printer application keeps its state and listens locally when
// the command line does not say: the system's folders for root, the user's
// own (XDG base directories) for anyone else. The server and its client
// commands share these, so that a client finds the server it would start.
#pragma once

#include <string>

namespace qzout {

// What the defaults are decided from: whether the process is root and the
// environment it was given. Empty strings stand for unset variables.
struct PathEnvironment {
    bool root = false;
    std::string home;           // $HOME, or the password database's home folder
    std::string xdgStateHome;   // $XDG_STATE_HOME
    std::string xdgRuntimeDir;  // $XDG_RUNTIME_DIR
};

// The calling process's PathEnvironment (geteuid, getenv, getpwuid).
PathEnvironment CurrentPathEnvironment();

// The state folder: /var/lib/qzprinter for root; otherwise
// $XDG_STATE_HOME/qzprinter, or HOME/.local/state/qzprinter where that is
// unset or not absolute (relative XDG paths are ignored, as the XDG base
// directory rules say). Empty when neither can be had (no home folder).
std::string DefaultStateDir(const PathEnvironment &environment);
std::string DefaultStateDir();

// The local socket: /run/qzprinter/qzprinter.sock for root; otherwise
// $XDG_RUNTIME_DIR/qzprinter.sock, or STATE-DIR/qzprinter.sock where that
// is unset or not absolute. Empty when no state folder can be had either.
std::string DefaultSocketPath(const PathEnvironment &environment);
std::string DefaultSocketPath();

}  // namespace qzout
