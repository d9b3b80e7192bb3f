// SPDX-License-Identifier: Apache-2.0
// Byte strings written and printed as hexadecimal, for test tables and
// failure messages.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace qz::test {

// "12 34 4F" -> {0x12, 0x34, 0x4F}.
inline std::vector<std::uint8_t> Hex(const std::string &text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// {0x12, 0x34} -> "12 34".
inline std::string ToHex(const std::uint8_t *bytes, std::size_t length) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < length; ++index) {
        if (index != 0) {
            text += ' ';
        }
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 0x0F];
    }
    return text;
}

inline std::string ToHex(const std::vector<std::uint8_t> &bytes) {
    return ToHex(bytes.data(), bytes.size());
}

}  // namespace qz::test
