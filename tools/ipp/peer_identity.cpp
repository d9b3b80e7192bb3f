// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/peer_identity.h"

#include <grp.h>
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

constexpr const char *kSocketTables[] = {"/proc/net/tcp", "/proc/net/tcp6"};
constexpr std::string_view kEstablished = "01";
constexpr std::size_t kPasswdBuffer = 16384;
constexpr int kMaxGroups = 4096;

// One end of a connection in the table: the address in hexadecimal as the
// kernel prints it (IPv4: one 32-bit word; IPv6: four) and the port.
struct End {
    std::string address;
    int port = -1;
};

bool ParseEnd(const std::string &text, End &end) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || (colon != 8 && colon != 32)) return false;
    end.address = text.substr(0, colon);
    char *stop = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &stop, 16);
    if (*stop != '\0' || port < 0 || port > 65535) return false;
    end.port = static_cast<int>(port);
    return true;
}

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

// 127.0.0.0/8, ::1, or ::ffff:127.x.y.z.
bool IsLoopback(const std::string &hex) {
    const std::vector<unsigned char> bytes = AddressBytes(hex);
    if (bytes.size() == 4) return bytes[0] == 127;
    if (bytes.size() != 16) return false;
    const auto zeroUpTo = [&bytes](std::size_t end) {
        return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                           [](unsigned char byte) { return byte == 0; });
    };
    if (zeroUpTo(15) && bytes[15] == 1) return true;
    return zeroUpTo(10) && bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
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

std::optional<uid_t> LoopbackOwnerIn(std::string_view table, int clientPort, int serverPort) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        End client, server;
        if (state != kEstablished || !ParseEnd(local, client) || !ParseEnd(remote, server)) continue;
        if (client.port != clientPort || server.port != serverPort) continue;
        if (!IsLoopback(client.address) || !IsLoopback(server.address)) continue;
        char *stop = nullptr;
        const unsigned long owner = std::strtoul(uid.c_str(), &stop, 10);
        if (*stop == '\0') return static_cast<uid_t>(owner);
    }
    return std::nullopt;
}

std::optional<uid_t> LoopbackPeer(int clientPort, int serverPort) {
    for (const char *path : kSocketTables) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        if (std::optional<uid_t> owner = LoopbackOwnerIn(text.str(), clientPort, serverPort)) return owner;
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
