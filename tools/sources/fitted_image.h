// SPDX-License-Identifier: Apache-2.0
// A picture as a page: scaled to fit the printable page, aspect kept,
// centred, white around it.
#pragma once

#include <vector>

#include "tools/image/image.h"
#include "tools/sources/page_source.h"

namespace qzout {

// A picture scaled to fit a page of width x height, aspect kept, centred,
// white around it: bilinear when enlarged, averaged over each output pixel's
// footprint when reduced. 16-bit RGB. Keeps a reference to `image`.
class FittedImage final : public PageSource {
public:
    FittedImage(const Image &image, int width, int height, int dpi = 0);
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *rgb, std::string &error) override;

private:
    struct Tap {  // the source pixels first .. first + count - 1 and their weights for one output coordinate
        int first;
        int count;
        std::vector<float> weights;
    };
    static std::vector<Tap> MakeTaps(int sourceSize, int placedSize, int offset, int outputSize);

    const Image &image_;
    SourceFormat format_;
    std::vector<Tap> columnTaps_;  // per output column; count 0: outside the picture
    std::vector<Tap> rowTaps_;     // per output row
};

}  // namespace qzout
