// SPDX-License-Identifier: Apache-2.0
// A picture fitted to the page: aspect kept, centred, reduced by averaging.
#include "tools/sources/fitted_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qzout {
namespace {

// A picture whose every pixel holds its own coordinates.
Image CoordinatePicture(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.rgb.push_back(static_cast<std::uint16_t>(x * 1000));
            image.rgb.push_back(static_cast<std::uint16_t>(y * 1000));
            image.rgb.push_back(0);
        }
    }
    return image;
}

TEST(FittedImage, KeepsAspectAndCentres) {
    // 4 x 2 picture on a 40 x 40 page: 40 x 20 placed, rows 10 to 29.
    const Image picture = CoordinatePicture(4, 2);
    FittedImage fitted(picture, 40, 40);
    std::vector<std::uint16_t> row(40 * 3);
    std::string error;
    ASSERT_TRUE(fitted.Row(9, row.data(), error));
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](std::uint16_t v) { return v == 65535; }))
        << "above the picture: paper";
    ASSERT_TRUE(fitted.Row(10, row.data(), error));
    EXPECT_EQ(row[0], 0);          // left edge: source column 0
    EXPECT_EQ(row[39 * 3], 3000);  // right edge: source column 3
    EXPECT_EQ(row[1], 0);          // top: source row 0
    ASSERT_TRUE(fitted.Row(29, row.data(), error));
    EXPECT_EQ(row[1], 1000);  // bottom: source row 1
    ASSERT_TRUE(fitted.Row(30, row.data(), error));
    EXPECT_EQ(row[0], 65535);
    // Reduced 100 x 100 picture to 10 x 10: each pixel averages a block of 10.
    const Image big = CoordinatePicture(100, 100);
    FittedImage reduced(big, 10, 10);
    std::vector<std::uint16_t> small(10 * 3);
    ASSERT_TRUE(reduced.Row(0, small.data(), error));
    EXPECT_EQ(small[0], 4500);  // mean of 0, 1000, ..., 9000
    EXPECT_EQ(small[1], 4500);
}

}  // namespace
}  // namespace qzout
