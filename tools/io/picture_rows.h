// SPDX-License-Identifier: Apache-2.0
// The rows of a picture as a reader fills them, one at a time, with memory
// taken only for the rows the input can still back.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/image/image.h"

namespace qzout {

// Makes `image` a picture of width x 0 pixels that will grow to `height`
// rows, with room for the rows the input can still back: `rowsBacked`
// (all of them when not known). So a file that declares more than it holds
// never gets memory for what it lacks.
void StartRows(Image &image, std::uint32_t width, std::uint32_t height,
               std::optional<std::uint64_t> rowsBacked);

// The next row of `image` (width x 3 samples), to be filled.
std::uint16_t *AddRow(Image &image);

}  // namespace qzout
