// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/peer_identity.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace qzout {
namespace {

// The process's own view (/proc/net links there), which a confined
// service keeps where the rest of /proc is hidden (ProcSubset=pid).
constexpr const char *kSocketTables[] = {"/proc/self/net/tcp", "/proc/self/net/tcp6"};
constexpr std::string_view kEstablished = "01";
constexpr std::size_t kPasswdBuffer = 16384;
constexpr int kMaxGroups = 4096;

// The bytes of an address as the kernel prints it: each 32-bit word in
// hexadecimal in the host's byte order (127.0.0.1 is "0100007F" on a
// little-endian machine), so each word's bytes in memory are the
// address's bytes in network order.
std::vector<unsigned char> AddressBytes(const std::string &hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t at = 0; at + 8 <= hex.size(); at += 8) {
        const auto word = static_cast<std::uint32_t>(std::strtoul(hex.substr(at, 8).c_str(), nullptr, 16));
        unsigned char part[sizeof word];
        std::memcpy(part, &word, sizeof word);
        bytes.insert(bytes.end(), part, part + sizeof word);
    }
    return bytes;
}

constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// An IPv4-mapped IPv6 address as its IPv4 address; any other as it is.
std::vector<unsigned char> Unmapped(std::vector<unsigned char> bytes) {
    if (bytes.size() == 16 && std::equal(std::begin(kMappedPrefix), std::end(kMappedPrefix), bytes.begin()))
        bytes.erase(bytes.begin(), bytes.begin() + 12);
    return bytes;
}

// One end of a connection in the table: the address in hexadecimal as the
// kernel prints it (IPv4: one 32-bit word; IPv6: four), a colon, the port.
bool ParseEnd(const std::string &text, Endpoint &end) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || (colon != 8 && colon != 32)) return false;
    end.address = Unmapped(AddressBytes(text.substr(0, colon)));
    char *stop = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &stop, 16);
    if (*stop != '\0' || port < 0 || port > 65535) return false;
    end.port = static_cast<int>(port);
    return true;
}

bool FromSocketAddress(const sockaddr_storage &address, Endpoint &end) {
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        const auto *bytes = reinterpret_cast<const unsigned char *>(&v4.sin_addr);
        end.address.assign(bytes, bytes + sizeof v4.sin_addr);
        end.port = ntohs(v4.sin_port);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        const auto *bytes = reinterpret_cast<const unsigned char *>(&v6.sin6_addr);
        end.address = Unmapped(std::vector<unsigned char>(bytes, bytes + sizeof v6.sin6_addr));
        end.port = ntohs(v6.sin6_port);
        return true;
    }
    return false;
}

// 127.0.0.0/8 or ::1 (mapped addresses were made IPv4 before).
bool IsLoopback(const std::vector<unsigned char> &bytes) {
    if (bytes.size() == 4) return bytes[0] == 127;
    if (bytes.size() != 16) return false;
    const auto zeroUpTo = [&bytes](std::size_t end) {
        return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                           [](unsigned char byte) { return byte == 0; });
    };
    return zeroUpTo(15) && bytes[15] == 1;
}

bool Same(const Endpoint &a, const Endpoint &b) {
    return a.port == b.port && a.address == b.address;
}

}  // namespace

std::optional<uid_t> LocalSocketPeer(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    sockaddr_storage address{};
    socklen_t addressSize = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &addressSize) != 0 ||
        address.ss_family != AF_UNIX)
        return std::nullopt;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool EndpointsOf(int fd, Endpoint &local, Endpoint &peer) {
    sockaddr_storage ours{}, theirs{};
    socklen_t oursSize = sizeof ours, theirsSize = sizeof theirs;
    return getsockname(fd, reinterpret_cast<sockaddr *>(&ours), &oursSize) == 0 &&
           getpeername(fd, reinterpret_cast<sockaddr *>(&theirs), &theirsSize) == 0 &&
           FromSocketAddress(ours, local) && FromSocketAddress(theirs, peer);
}

std::optional<uid_t> LoopbackOwnerIn(std::string_view table, const Endpoint &client, const Endpoint &server) {
    if (!IsLoopback(client.address) || !IsLoopback(server.address)) return std::nullopt;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        Endpoint near, far;
        if (state != kEstablished || !ParseEnd(local, near) || !ParseEnd(remote, far)) continue;
        if (!Same(near, client) || !Same(far, server)) continue;
        char *stop = nullptr;
        const unsigned long owner = std::strtoul(uid.c_str(), &stop, 10);
        if (*stop == '\0') return static_cast<uid_t>(owner);
    }
    return std::nullopt;
}

std::optional<uid_t> LoopbackPeer(const Endpoint &client, const Endpoint &server) {
    for (const char *path : kSocketTables) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        if (std::optional<uid_t> owner = LoopbackOwnerIn(text.str(), client, server)) return owner;
    }
    return std::nullopt;
}

std::optional<std::string> UserName(uid_t uid) {
    std::vector<char> buffer(kPasswdBuffer);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return std::string(found->pw_name);
}

bool IsAdministrator(std::string_view user, std::string_view adminGroup) {
    const std::string name(user);
    std::vector<char> buffer(kPasswdBuffer);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_uid == 0) return true;
    if (adminGroup.empty()) return false;
    std::vector<char> groupBuffer(kPasswdBuffer);
    group groupEntry{};
    group *admin = nullptr;
    const std::string groupName(adminGroup);
    if (getgrnam_r(groupName.c_str(), &groupEntry, groupBuffer.data(), groupBuffer.size(), &admin) != 0 ||
        admin == nullptr)
        return false;
    std::vector<gid_t> groups(kMaxGroups);
    int count = kMaxGroups;
    if (getgrouplist(name.c_str(), found->pw_gid, groups.data(), &count) < 0) return false;
    for (int index = 0; index < count; ++index)
        if (groups[static_cast<std::size_t>(index)] == admin->gr_gid) return true;
    return false;
}

}  // namespace qzout
