// SPDX-License-Identifier: Apache-2.0
// Who may do what on the printer application, as CUPS's default policy
// has it: anyone may print and ask about printers; a job is seen and
// changed only by its owner and administrators; printers, their devices
// and defaults, and the system only by administrators. Over TCP an
// administrator signs in with a password (PAM) and, beyond loopback, over
// TLS; a user is known by the kernel on loopback (the socket table) and by
// their password elsewhere; a name a client merely claims decides nothing
// but the owner of a job printed by an unknown remote client.
#pragma once

#include <cups/ipp.h>

#include <optional>
#include <string>

namespace qzout {

// What an operation needs.
enum class Need {
    kAnyone,         // print, validate, ask about printers and the system
    kListOwnJobs,    // Get-Jobs: an administrator sees all, anyone else their own
    kJobOwner,       // one job seen or changed: its owner or an administrator
    kAdministrator,  // printers, devices, defaults, the system, all jobs at once
};

// The need of IPP operation `operation`; `adminAsked` is PAPPL's word that
// it asks for the admin group (it names the group for its own
// administrative operations), which makes any operation kAdministrator.
Need NeedOf(ipp_op_t operation, bool adminAsked);

// The client as far as it is known.
struct Requester {
    bool loopback = false;                 // a loopback address
    bool encrypted = false;                // over TLS
    bool signedIn = false;                 // a password checked by PAM
    bool administrator = false;            // signedIn, and root or in the admin group
    std::optional<std::string> knownUser;  // from the kernel or PAM; nothing for a remote stranger
};

enum class Verdict {
    kAllow,
    kSignIn,  // 401: a password is needed (or was wrong)
    kRefuse,  // 403: not for this user
};

// The verdict for `need` from `requester` on a job of `jobOwner` (for
// kJobOwner; nothing when the job does not exist, which is PAPPL's to
// answer). Administration needs a signed-in administrator, beyond loopback
// over TLS; a job's owner is matched by the known user only.
Verdict Decide(Need need, const Requester &requester, const std::optional<std::string> &jobOwner);

}  // namespace qzout
