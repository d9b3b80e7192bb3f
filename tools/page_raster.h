// The host's rendering of one page: RGB rows from a page source are
// separated into the job's planes, halftoned to each plane's levels and
// packed into the job's bits per pixel, line by line, as the library wants
// them. Only a few rows are held at a time.
#pragma once

#include "tools/halftone.h"
#include "tools/job_driver.h"
#include "tools/page_source.h"
#include "tools/print_modes.h"

#include <cstdint>
#include <vector>

namespace qzout {

class PageRasterizer final : public PageLines {
public:
    // Keeps a reference to `source`, which must outlive the rasterizer.
    PageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method);
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // A plane whose line is all level 0 is handed over with null data.
    void Line(int y, std::span<PlaneLineView> planes) override;

    // The levels of plane `plane` of the line last made.
    const std::vector<std::uint8_t> &Levels(int plane) const { return levels_[static_cast<std::size_t>(plane)]; }

private:
    PageSource &source_;
    JobFormat format_;
    int width_;
    int height_;
    std::vector<std::uint16_t> rgb_;
    std::vector<std::vector<float>> amounts_;        // per plane
    std::vector<std::vector<std::uint8_t>> levels_;  // per plane
    std::vector<std::vector<std::uint8_t>> packed_;  // per plane
    std::vector<PlaneHalftoner> halftoners_;
};

}  // namespace qzout
