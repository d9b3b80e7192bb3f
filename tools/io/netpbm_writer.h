// SPDX-License-Identifier: Apache-2.0
// Writing netpbm pictures (binary, 8 bits per sample).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qzout {

// Writes 8-bit samples as binary netpbm: P5 for 1 channel, P6 for 3.
bool WritePnm(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error);

}  // namespace qzout
