// SPDX-License-Identifier: Apache-2.0
// A user name and password checked through PAM, for administrators who
// sign in over TCP (HTTP Basic authentication, as libcups clients and web
// browsers send it).
#pragma once

#include <string>
#include <string_view>

namespace qzout {

struct BasicCredentials {
    std::string user;
    std::string password;
};

// The user and password of an HTTP "Authorization: Basic ..." value; false
// for any other scheme, a value that is not base64 of "USER:PASSWORD", an
// empty user, or one over kMaxCredentialBytes.
inline constexpr std::size_t kMaxCredentialBytes = 1024;
bool ParseBasicAuthorization(std::string_view header, BasicCredentials &credentials);

// True when PAM service `service` authenticates `credentials` and its
// account is valid (pam_authenticate, pam_acct_mgmt). The PAM modules may
// take their time on a wrong password: call it from the client's thread.
bool CheckPassword(const std::string &service, const BasicCredentials &credentials);

}  // namespace qzout
