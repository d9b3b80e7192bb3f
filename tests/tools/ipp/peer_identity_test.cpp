// SPDX-License-Identifier: Apache-2.0
// The owner of a loopback connection from a socket table, and the real
// kernel's answer for a connection this test makes itself.
#include "tools/ipp/peer_identity.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qzout {
namespace {

// Columns as /proc/net/tcp prints them (on a little-endian machine).
const char *const kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F97 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n"
    "   1: 0100007F:D431 0100007F:1F97 01 00000000:00000000 00:00000000 00000000  1000        0 2\n"
    "   2: 0100007F:1F97 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 3\n"
    "   3: 0200007F:D431 0100007F:1F97 01 00000000:00000000 00:00000000 00000000  6666        0 8\n"
    "   3: 0A00000A:D432 0100007F:1F97 01 00000000:00000000 00:00000000 00000000  1001        0 4\n"
    "   4: 0100007F:D433 0100007F:1F97 06 00000000:00000000 00:00000000 00000000  1002        0 5\n"
    "   5: 0000000000000000FFFF00000100007F:D434 0000000000000000FFFF00000100007F:1F97 01 "
    "00000000:00000000 00:00000000 00000000  1003        0 6\n"
    "   6: 00000000000000000000000001000000:D435 00000000000000000000000001000000:1F97 01 "
    "00000000:00000000 00:00000000 00000000  1004        0 7\n";

TEST(PeerIdentity, TheClientEndOfALoopbackConnectionIsFound) {
    const bool littleEndian = htonl(1) != 1;
    if (!littleEndian) GTEST_SKIP() << "the table is written for a little-endian machine";
    const struct {
        const char *what;
        int clientPort;
        std::optional<uid_t> owner;
    } cases[] = {
        {"an IPv4 loopback client", 0xD431, 1000},
        {"a client from another address", 0xD432, std::nullopt},
        {"a connection no longer established", 0xD433, std::nullopt},
        {"an IPv4-mapped loopback client", 0xD434, 1003},
        {"an IPv6 client is not an IPv4 one", 0xD435, std::nullopt},
        {"no such connection", 0xD436, std::nullopt},
    };
    const Endpoint server{{127, 0, 0, 1}, 0x1F97};
    for (const auto &row : cases)
        EXPECT_EQ(LoopbackOwnerIn(kTable, {{127, 0, 0, 1}, row.clientPort}, server), row.owner) << row.what;
    // Another loopback address with the same port is another client.
    EXPECT_EQ(LoopbackOwnerIn(kTable, {{127, 0, 0, 2}, 0xD431}, server), std::optional<uid_t>(6666));
    // An IPv6 client asked for as such.
    Endpoint v6{std::vector<unsigned char>(16, 0), 0xD435};
    v6.address[15] = 1;
    Endpoint v6Server = v6;
    v6Server.port = 0x1F97;
    EXPECT_EQ(LoopbackOwnerIn(kTable, v6, v6Server), std::optional<uid_t>(1004));
    // Ends that are not loopback are never looked up.
    EXPECT_EQ(LoopbackOwnerIn(kTable, {{10, 0, 0, 10}, 0xD432}, server), std::nullopt);
}

TEST(PeerIdentity, TheKernelNamesThisProcessForItsOwnConnection) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    Endpoint near, far;
    ASSERT_TRUE(EndpointsOf(client, near, far));
    EXPECT_EQ(far.port, ntohs(address.sin_port));
    EXPECT_EQ(LoopbackPeer(near, far), geteuid());
    EXPECT_EQ(LocalSocketPeer(client), std::nullopt);
    close(client);
    close(listener);
}

TEST(PeerIdentity, RootIsAnAdministratorAndAnUnknownUserIsNot) {
    EXPECT_EQ(UserName(0), std::optional<std::string>("root"));
    EXPECT_TRUE(IsAdministrator("root", "lpadmin"));
    EXPECT_TRUE(IsAdministrator("root", ""));
    EXPECT_FALSE(IsAdministrator("no-such-user-qz", "lpadmin"));
    EXPECT_FALSE(IsAdministrator("nobody", "no-such-group-qz"));
}

}  // namespace
}  // namespace qzout
