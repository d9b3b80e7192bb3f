// SPDX-License-Identifier: Apache-2.0
// The server's local socket, for administrators. PAPPL 1.3.1 takes every
// client of a unix-domain socket as authorised without asking the
// authentication callback, so the kernel decides instead: the socket is
// made for its owner alone (umask 077 while it is bound), then given to
// the admin group with mode 0660 where the server may do so (as root, or a
// member of the group), so that only root, the server's user and the
// group's members can connect. A socket a dead server left behind is
// removed first; one a running server answers on is not.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace qzout {

// Listens on `path` for `system`, its folder made (0755) when missing.
// False with a message when it cannot. `grouped` tells whether the admin
// group may connect (else the server's own user alone).
bool ListenLocally(pappl_system_t *system, const std::string &path, const std::string &adminGroup,
                   bool &grouped, std::string &error);

}  // namespace qzout
