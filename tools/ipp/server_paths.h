// SPDX-License-Identifier: Apache-2.0
// Where the printer application keeps its state and where it listens on a
// unix-domain socket when nothing else is asked for: the system service's
// folders for root, the user's own folders for anyone else. Server and
// clients share these, so that a client finds the server of its user.
#pragma once

#include <string>

namespace qzout {

// The kept state's folder: /var/lib/qzprinter for root; for a user
// $XDG_STATE_HOME/qzprinter, or ~/.local/state/qzprinter when that is unset
// or not an absolute path.
std::string DefaultStateDir();

// The unix-domain socket's path: /run/qzprinter/qzprinter.sock for root;
// for a user $XDG_RUNTIME_DIR/qzprinter.sock, or qzprinter.sock in
// DefaultStateDir() when that is unset or not an absolute path.
std::string DefaultSocketPath();

}  // namespace qzout
