// SPDX-License-Identifier: Apache-2.0
// Who is at the other end of a client's connection, as the kernel knows
// it rather than as the client says: the user of a local socket's peer
// (SO_PEERCRED), the user that owns the other end of a loopback TCP
// connection (the kernel's socket table, /proc/net/tcp and tcp6), and
// whether a user is an administrator (root, or a member of the admin
// group).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzout {

// The user of the process at the other end of the unix-domain socket `fd`;
// nothing when `fd` is no such socket.
std::optional<uid_t> LocalSocketPeer(int fd);

// One end of a TCP connection: its address (4 bytes for IPv4, 16 for
// IPv6, in network order; an IPv4-mapped IPv6 address is taken as its IPv4
// address) and port.
struct Endpoint {
    std::vector<unsigned char> address;
    int port = -1;
};

// The ends of the connection on socket `fd`: ours (getsockname) and the
// peer's (getpeername); false for anything but a TCP socket.
bool EndpointsOf(int fd, Endpoint &local, Endpoint &peer);

// The owner of the loopback TCP connection whose client end is `client`
// and server end `server`, found in the socket table text `table` (the
// format of /proc/net/tcp: "sl local rem st ... uid ..."); nothing when no
// established connection matches. Both ends must be loopback addresses
// (127.0.0.0/8, ::1 or ::ffff:127.x.y.z).
std::optional<uid_t> LoopbackOwnerIn(std::string_view table, const Endpoint &client, const Endpoint &server);

// LoopbackOwnerIn over the kernel's /proc/net/tcp and /proc/net/tcp6.
std::optional<uid_t> LoopbackPeer(const Endpoint &client, const Endpoint &server);

// The login name of `uid`; nothing for a uid without one.
std::optional<std::string> UserName(uid_t uid);

// True for root and for a member of `adminGroup` (its primary or a
// supplementary group).
bool IsAdministrator(std::string_view user, std::string_view adminGroup);

}  // namespace qzout
