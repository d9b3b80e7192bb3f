// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/password_check.h"

#include <cups/http.h>
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qzout {
namespace {

constexpr std::string_view kBasicScheme = "Basic ";

// Answers PAM's prompts: the password to a prompt that hides what is
// typed, the user name to one that shows it; messages are ignored.
int Converse(int count, const pam_message **messages, pam_response **responses, void *data) {
    const auto *credentials = static_cast<const BasicCredentials *>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto *answers =
        static_cast<pam_response *>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    for (int index = 0; index < count; ++index) {
        const int style = messages[index]->msg_style;
        const char *text = style == PAM_PROMPT_ECHO_OFF  ? credentials->password.c_str()
                           : style == PAM_PROMPT_ECHO_ON ? credentials->user.c_str()
                                                         : nullptr;
        if (text == nullptr) continue;
        answers[index].resp = strdup(text);
        if (answers[index].resp == nullptr) {
            for (int made = 0; made < index; ++made) std::free(answers[made].resp);
            std::free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

}  // namespace

bool ParseBasicAuthorization(std::string_view header, BasicCredentials &credentials) {
    if (header.substr(0, kBasicScheme.size()) != kBasicScheme) return false;
    const std::string encoded(header.substr(kBasicScheme.size()));
    if (encoded.empty() || encoded.size() > kMaxCredentialBytes) return false;
    std::vector<char> decoded(kMaxCredentialBytes + 1);
    int size = static_cast<int>(decoded.size());
    if (httpDecode64_2(decoded.data(), &size, encoded.c_str()) == nullptr || size <= 0) return false;
    const std::string text(decoded.data(), static_cast<std::size_t>(size));
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || text.find('\0') != std::string::npos) return false;
    credentials.user = text.substr(0, colon);
    credentials.password = text.substr(colon + 1);
    return true;
}

bool CheckPassword(const std::string &service, const BasicCredentials &credentials) {
    if (service.empty()) return false;
    pam_conv conversation{Converse, const_cast<BasicCredentials *>(&credentials)};
    pam_handle_t *handle = nullptr;
    if (pam_start(service.c_str(), credentials.user.c_str(), &conversation, &handle) != PAM_SUCCESS)
        return false;
    int status = pam_authenticate(handle, PAM_SILENT);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_SILENT);
    pam_end(handle, status);
    return status == PAM_SUCCESS;
}

}  // namespace qzout
