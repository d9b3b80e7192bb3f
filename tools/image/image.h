// SPDX-License-Identifier: Apache-2.0
// A picture held in memory: what the picture readers make and the fitted
// picture source reads. Nothing here needs a picture library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzout {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> rgb;  // 3 samples per pixel, 0 .. 65535, rows top to bottom

    const std::uint16_t *Pixel(int x, int y) const {
        return rgb.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   3;
    }
};

}  // namespace qzout
