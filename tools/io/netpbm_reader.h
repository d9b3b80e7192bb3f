// SPDX-License-Identifier: Apache-2.0
// Netpbm pictures, P1 to P6: comments, maxval up to 65535 (two bytes per
// sample, high byte first, above 255), into 16-bit RGB. For P1 and P4 a 1
// is black.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/image/image.h"
#include "tools/io/byte_source.h"
#include "tools/io/image_io.h"

namespace qzout {

// Whether `first` (the file's first bytes) begin a netpbm picture: P1 to P6.
bool IsPnm(std::span<const std::uint8_t> first);

// Reads the netpbm picture in `source` (from its first byte). The size is
// checked against `limits` and against the bytes left, where known, before
// rows are taken. False with what is wrong in `error`.
bool ReadPnm(ByteSource &source, const PictureLimits &limits, Image &image, std::string &error);

// Decodes a netpbm picture held in memory.
bool DecodePnm(std::span<const std::uint8_t> bytes, Image &image, std::string &error,
               const PictureLimits &limits = {});

}  // namespace qzout
