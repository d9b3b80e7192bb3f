// What the host renders a page from: a source of RGB rows at the device's
// resolution, the printable page of a paper size, and a picture fitted to
// that page.
#pragma once

#include "tools/image_io.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qzout {

// Rows of one page at device resolution, asked for in order 0, 1, 2, ...
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Fills 3 x Width() samples (R, G, B; 0 .. 65535; white is 65535) of row y.
    virtual void Row(int y, std::uint16_t *rgb) = 0;
};

enum class Paper { kA4, kLetter };

// The printable page: the paper less a margin of 1/8 inch on every side.
struct PageGeometry {
    int dpi = 600;
    int width = 0;   // pixels
    int height = 0;  // lines
};

// The printable page of `paper` at `dpi` (300, 600 or 1200 in practice).
PageGeometry MakeGeometry(Paper paper, int dpi);

// "a4" or "letter" (any case) into `paper`; false for other names.
bool ParsePaper(std::string_view name, Paper &paper);

// A picture scaled to fit a page of width x height, aspect kept, centred,
// white around it: bilinear when enlarged, averaged over each output pixel's
// footprint when reduced. Keeps a reference to `image`.
class FittedImage final : public PageSource {
public:
    FittedImage(const Image &image, int width, int height);
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Row(int y, std::uint16_t *rgb) override;

private:
    struct Tap {  // the source pixels first .. first + count - 1 and their weights for one output coordinate
        int first;
        int count;
        std::vector<float> weights;
    };
    static std::vector<Tap> MakeTaps(int sourceSize, int placedSize, int offset, int outputSize);

    const Image &image_;
    int width_;
    int height_;
    std::vector<Tap> columnTaps_;  // per output column; count 0: outside the picture
    std::vector<Tap> rowTaps_;     // per output row
};

}  // namespace qzout
