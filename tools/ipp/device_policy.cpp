// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/device_policy.h"

#include <algorithm>

namespace qzout {
namespace {

char Lower(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool SameScheme(std::string_view given, std::string_view known) {
    return given.size() == known.size() && std::equal(given.begin(), given.end(), known.begin(),
                                                      [](char a, char b) { return Lower(a) == b; });
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char letter) {
        return static_cast<unsigned char>(letter) < 0x20 || letter == 0x7f;
    });
}

}  // namespace

bool ClientMayUseDevice(std::string_view deviceUri) {
    const std::size_t colon = deviceUri.find(':');
    if (colon == std::string_view::npos || HasControlCharacter(deviceUri)) return false;
    const std::string_view scheme = deviceUri.substr(0, colon);
    return std::any_of(std::begin(kClientDeviceSchemes), std::end(kClientDeviceSchemes),
                       [scheme](std::string_view known) { return SameScheme(scheme, known); });
}

}  // namespace qzout
