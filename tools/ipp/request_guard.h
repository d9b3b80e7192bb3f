// SPDX-License-Identifier: Apache-2.0
// The access policy (access_policy.h) applied to PAPPL's clients. PAPPL
// 1.3.1 asks its authentication callback about every IPP request and every
// administrative web page that comes over TCP once an authentication
// service is set, so the callback is where the policy is applied: the
// requester is found (PAM for a password, the kernel's socket table on
// loopback), the operation's need is decided, Get-Jobs of a user who is
// not an administrator is narrowed to their own jobs, and Create-Printer
// with a device that writes files is refused. What PAPPL does not ask
// about is mended beside it: its web form for adding a printer takes any
// device URI and aborts the server without avahi, so it is replaced.
// Clients of the local socket are not asked about by PAPPL at all: the
// socket's own permissions admit administrators only (printer_system.cpp).
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace qzout {

struct GuardSettings {
    std::string adminGroup;   // the group whose members administer (lpadmin)
    std::string authService;  // the PAM service that checks passwords
};

// PAPPL's authentication callback (papplSystemSetAuthCallback, scheme
// "Basic"); `data` is a GuardSettings that outlives the system.
http_status_t GuardRequest(pappl_client_t *client, const char *group, gid_t groupId, void *data);

// Puts the project's own page at /addprinter in place of PAPPL's; before
// papplSystemRun.
void AddWebGuards(pappl_system_t *system);

}  // namespace qzout
