// SPDX-License-Identifier: Apache-2.0
// A page of raster lines as the page benchmark keeps it: the print mode's
// codes, the page's size, and every line's bytes, plane after plane, as the
// host hands them to OutputProduceTwo. The preparation tool writes such
// pages into the benchmark's cache; the benchmark reads them back.
//
// File layout (little-endian 32-bit fields):
//   "QZRASTER", version 1,
//   variant, group, option and grade code, plane count, bits per pixel,
//   width (pixels), height (lines),
//   then per line and plane one byte: 0 the plane's line is all zero (no
//   bytes follow), 1 its lineBytes bytes follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qzbench {

// The print mode of a page and the raster it asks for.
struct RasterMode {
    std::int16_t variantCode;
    std::int16_t groupCode;
    std::int16_t optionCode;
    std::int16_t gradeCode;
    int planeCount;
    int bitsPerPixel;
};

// Line by line, each line holding its planes one after the other.
struct RasterPage {
    RasterMode mode{};
    int width = 0;   // pixels
    int height = 0;  // lines
    int lineBytes = 0;
    std::vector<std::uint8_t> bytes;

    RasterPage() = default;
    // A blank page of width x height in `pageMode`.
    RasterPage(const RasterMode &pageMode, int pageWidth, int pageHeight);

    std::uint8_t *Line(int line, int plane) {
        return bytes.data() + (static_cast<std::size_t>(line) * mode.planeCount + plane) * lineBytes;
    }
    const std::uint8_t *Line(int line, int plane) const {
        return bytes.data() + (static_cast<std::size_t>(line) * mode.planeCount + plane) * lineBytes;
    }
};

// Writes a page line by line as it is made: Open, height x WriteLine, Close.
// A failed call leaves the writer failed with its message in Error().
class RasterPageWriter {
public:
    RasterPageWriter() = default;
    ~RasterPageWriter();
    RasterPageWriter(const RasterPageWriter &) = delete;
    RasterPageWriter &operator=(const RasterPageWriter &) = delete;

    bool Open(const std::string &path, const RasterMode &mode, int width, int height);
    // planes[p]: lineBytes bytes of plane p, or null for a line of zeros.
    bool WriteLine(const std::uint8_t *const *planes);
    // False when fewer or more lines than the height were written.
    bool Close();
    const std::string &Error() const { return error_; }

private:
    bool Fail(const std::string &message);
    std::FILE *file_ = nullptr;
    std::string path_;
    RasterMode mode_{};
    int height_ = 0;
    int lineBytes_ = 0;
    int linesWritten_ = 0;
    std::string error_;
};

// Reads a page that RasterPageWriter wrote; false with a message naming
// the file when it cannot be read or is not such a page.
bool ReadRasterPage(const std::string &path, RasterPage &page, std::string &error);

}  // namespace qzbench
