// SPDX-License-Identifier: Apache-2.0
#include "tools/io/picture_rows.h"

#include <algorithm>

namespace qzout {

void StartRows(Image &image, std::uint32_t width, std::uint32_t height,
               std::optional<std::uint64_t> rowsBacked) {
    image.width = static_cast<int>(width);
    image.height = 0;
    image.rgb.clear();
    const std::uint64_t rows = std::min<std::uint64_t>(height, rowsBacked.value_or(0));
    image.rgb.reserve(static_cast<std::size_t>(rows * width * 3));
}

std::uint16_t *AddRow(Image &image) {
    const std::size_t rowSamples = static_cast<std::size_t>(image.width) * 3;
    image.rgb.resize(image.rgb.size() + rowSamples);
    ++image.height;
    return image.rgb.data() + image.rgb.size() - rowSamples;
}

}  // namespace qzout
