// SPDX-License-Identifier: Apache-2.0
// What the picture tests share: a temporary file name of the test's own,
// and the check that a picture read holds the samples expected.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/image/image.h"

namespace qzout::testing {

// A path in the temporary folder named after the test (`test`), this
// process and `name`.
inline std::string TempPicturePath(const std::string &test, const std::string &name) {
    return (std::filesystem::temp_directory_path() /
            ("qzout_" + test + "_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// 16-bit RGB samples, a pixel's three together.
using Rgb = std::vector<std::uint16_t>;

// `image` is width x height pixels holding `expected`, each sample within 1.
inline void ExpectPixels(const Image &image, int width, int height, const Rgb &expected,
                         const std::string &shows) {
    ASSERT_EQ(image.width, width) << shows;
    ASSERT_EQ(image.height, height) << shows;
    ASSERT_EQ(image.rgb.size(), expected.size()) << shows;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(image.rgb[i], expected[i], 1) << shows << ": sample " << i;
    }
}

}  // namespace qzout::testing
