// SPDX-License-Identifier: Apache-2.0
// HTTP Basic credentials taken apart, and refused when malformed.
#include "tools/ipp/password_check.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(PasswordCheck, BasicCredentialsAreParsedOrRefused) {
    const struct {
        const char *header;
        bool parsed;
        const char *user;
        const char *password;
    } cases[] = {
        {"Basic YWxpY2U6c2VjcmV0", true, "alice", "secret"},  // alice:secret
        {"Basic YWxpY2U6YTpi", true, "alice", "a:b"},         // alice:a:b
        {"Basic YWxpY2U6", true, "alice", ""},                // alice:
        {"Basic OnNlY3JldA==", false, nullptr, nullptr},      // :secret
        {"Basic YWxpY2U=", false, nullptr, nullptr},          // alice
        {"Basic ", false, nullptr, nullptr},
        {"Bearer YWxpY2U6c2VjcmV0", false, nullptr, nullptr},
        {"PeerCred root", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const auto &row : cases) {
        BasicCredentials credentials;
        ASSERT_EQ(ParseBasicAuthorization(row.header, credentials), row.parsed) << row.header;
        if (!row.parsed) continue;
        EXPECT_EQ(credentials.user, row.user);
        EXPECT_EQ(credentials.password, row.password);
    }
    BasicCredentials credentials;
    EXPECT_FALSE(ParseBasicAuthorization("Basic " + std::string(kMaxCredentialBytes + 4, 'A'), credentials));
}

TEST(PasswordCheck, AnUnknownUserOrNoServiceIsRefused) {
    EXPECT_FALSE(CheckPassword("", {"root", "x"}));
    EXPECT_FALSE(CheckPassword("login", {"no-such-user-qz", "x"}));
}

}  // namespace
}  // namespace qzout
