// SPDX-License-Identifier: Apache-2.0
#include "tools/sources/fitted_image.h"

#include <algorithm>
#include <cmath>

namespace qzout {

// Output coordinates outside the placed span keep count 0, which Row takes as white. Both sizes
// must be 1 or more.
std::vector<FittedImage::Tap> FittedImage::MakeTaps(int sourceSize, int placedSize, int offset,
                                                    int outputSize) {
    std::vector<Tap> taps(static_cast<std::size_t>(outputSize), Tap{0, 0, {}});
    const double scale = static_cast<double>(sourceSize) / placedSize;  // source pixels per output pixel
    for (int out = offset; out < offset + placedSize && out < outputSize; ++out) {
        if (out < 0) continue;
        Tap &tap = taps[static_cast<std::size_t>(out)];
        const int local = out - offset;
        // Equal sizes come here too: the centre is then local itself and the fraction 0, so pixels
        // pass unchanged.
        if (scale <= 1.0) {
            // Enlarging: linear between the two nearest source centres.
            const double centre = (local + 0.5) * scale - 0.5;
            // With 2 source pixels on 4, output pixel 0 has its centre at -0.25 and takes source
            // pixel 0 alone; pixel 1 has 0.25, so weights 0.75 and 0.25; pixel 3 has 1.25, where
            // left is already the last pixel and the count is 1.
            const int left = std::clamp(static_cast<int>(std::floor(centre)), 0, sourceSize - 1);
            const int right = std::min(left + 1, sourceSize - 1);
            const double fraction = std::clamp(centre - left, 0.0, 1.0);
            tap.first = left;
            tap.count = right - left + 1;
            if (tap.count == 1) {
                tap.weights = {1.0f};
            } else {
                tap.weights = {static_cast<float>(1.0 - fraction), static_cast<float>(fraction)};
            }
        } else {
            // Reducing: the average over the output pixel's footprint.
            const double from = local * scale;
            const double to = std::min((local + 1) * scale, static_cast<double>(sourceSize));
            // 5 pixels on 2 give a scale of 2.5: output pixel 0 covers 0 to 2.5, so source pixels
            // 0 to 2 with weights 0.4, 0.4 and 0.2.
            const int first = static_cast<int>(std::floor(from));
            const int last = std::min(static_cast<int>(std::ceil(to)) - 1, sourceSize - 1);
            tap.first = first;
            tap.count = last - first + 1;
            tap.weights.resize(static_cast<std::size_t>(tap.count));
            for (int i = 0; i < tap.count; ++i) {
                const double cover =
                    std::min(to, first + i + 1.0) - std::max(from, static_cast<double>(first + i));
                tap.weights[static_cast<std::size_t>(i)] = static_cast<float>(cover / (to - from));
            }
        }
    }
    return taps;
}

FittedImage::FittedImage(const Image &image, int width, int height, int dpi)
    : image_(image), format_{width, height, dpi, dpi, ColourSpace::kRgb, 16} {
    // The largest size of the picture's aspect that fits the page.
    const double fit =
        std::min(static_cast<double>(width) / image.width, static_cast<double>(height) / image.height);
    // A very flat picture could round to 0 pixels on one side; at least 1 keeps the division in
    // MakeTaps defined.
    const int placedWidth = std::clamp(static_cast<int>(std::lround(image.width * fit)), 1, width);
    const int placedHeight = std::clamp(static_cast<int>(std::lround(image.height * fit)), 1, height);
    // An odd spare pixel goes to the right or the bottom, as the halves are rounded down.
    columnTaps_ = MakeTaps(image.width, placedWidth, (width - placedWidth) / 2, width);
    rowTaps_ = MakeTaps(image.height, placedHeight, (height - placedHeight) / 2, height);
}

bool FittedImage::Row(int y, std::uint16_t *rgb, std::string &) {
    const int width = format_.width;
    std::fill(rgb, rgb + static_cast<std::size_t>(width) * 3, std::uint16_t{65535});
    const Tap &rowTap = rowTaps_[static_cast<std::size_t>(y)];
    if (rowTap.count == 0) return true;
    for (int x = 0; x < width; ++x) {
        const Tap &columnTap = columnTaps_[static_cast<std::size_t>(x)];
        if (columnTap.count == 0) continue;
        float sum[3] = {0, 0, 0};
        for (int j = 0; j < rowTap.count; ++j) {
            const float rowWeight = rowTap.weights[static_cast<std::size_t>(j)];
            for (int i = 0; i < columnTap.count; ++i) {
                const float weight = rowWeight * columnTap.weights[static_cast<std::size_t>(i)];
                const std::uint16_t *pixel = image_.Pixel(columnTap.first + i, rowTap.first + j);
                for (int c = 0; c < 3; ++c) sum[c] += weight * pixel[c];
            }
        }
        // The float weights may add up to slightly more than 1, so the sum is clamped before it is
        // narrowed.
        for (int c = 0; c < 3; ++c) {
            rgb[x * 3 + c] = static_cast<std::uint16_t>(std::clamp(std::lround(sum[c]), 0L, 65535L));
        }
    }
    return true;
}

}  // namespace qzout
