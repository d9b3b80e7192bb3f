// SPDX-License-Identifier: Apache-2.0
// Reading input pictures (PNG through libpng, JPEG through libjpeg, TIFF
// through libtiff, netpbm P1 to P6) and writing
// PNG and netpbm pictures. Every picture read becomes 16-bit RGB with any
// alpha composited over white paper.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/image/image.h"

namespace qzout {

// The largest picture the readers take. Each side at most 32767 pixels,
// the widest line a printer takes, and at most 2^27 pixels (134 million):
// more than the printable page of the largest paper at the highest
// resolution holds (A4 at 1200 dpi: 132 million), so no page needs a
// larger one. A picture beyond them is refused before anything is
// allocated for it.
struct PictureLimits {
    int maxSide = 32767;
    std::int64_t maxPixels = std::int64_t{1} << 27;
};

// Whether a picture of width x height pixels is within `limits`; false with
// "picture of W x H pixels is beyond what a page holds ..." otherwise.
bool WithinLimits(std::uint64_t width, std::uint64_t height, const PictureLimits &limits, std::string &error);

// Reads the picture in `path`, PNG, JPEG, TIFF or netpbm, told apart by
// their first bytes (JPEG and TIFF: tools/io/jpeg_reader.h, tiff_reader.h).
// PNG: 1 to 16 bits, grey, grey + alpha, RGB, RGBA, palette (with
// transparency), interlaced or not. Rows are read as they come, and memory
// is taken only for the rows the file can hold: a file that declares more
// than it has costs no more than it has. On failure returns false with a
// message naming the file and what is wrong in `error`.
bool LoadImage(const std::string &path, Image &image, std::string &error, const PictureLimits &limits = {});

// Decodes a netpbm picture held in memory: P1 to P6, comments, maxval up to
// 65535 (two bytes per sample, high byte first, above 255). For P1 and P4 a
// 1 is black.
bool DecodePnm(std::span<const std::uint8_t> bytes, Image &image, std::string &error,
               const PictureLimits &limits = {});

// Writes a PNG row by row, 8 bits per sample, grey (1 channel) or RGB (3).
// Use: Open, then height rows (WriteRow or WriteKeptRow in any mix), then
// Close; a failed call leaves the writer failed with its message in Error().
// Rows are filtered against the row above and deflated as runs. A row that
// recurs (paper, margins) is kept once, deflated by itself, and each time
// it recurs its compressed bytes are copied: a kept row costs no work per
// pixel, so a picture's cost grows with the rows that differ.
class PngWriter {
public:
    PngWriter();
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    bool Open(const std::string &path, int width, int height, int channels);
    bool WriteRow(const std::uint8_t *row);  // width x channels bytes
    // Keeps a copy of `row` (width x channels bytes) for WriteKeptRow and
    // returns its number; rows are kept until the next Open.
    int KeepRow(const std::uint8_t *row);
    bool WriteKeptRow(int kept);
    bool Close();
    const std::string &Error() const { return error_; }

private:
    struct State;
    bool Fail(const std::string &why);
    bool FailPng();
    bool Flush(int mode);
    bool Put(const std::uint8_t *bytes, std::size_t count);
    bool PutKeptRows();
    bool WriteChunk(const char *type, const std::uint8_t *data, std::size_t size);
    void Discard();
    std::unique_ptr<State> state_;
    std::string path_;
    std::string error_;
};

// Writes a whole picture of 8-bit samples (1 or 3 channels) as PNG.
bool WritePng(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error);

// Writes 8-bit samples as binary netpbm: P5 for 1 channel, P6 for 3.
bool WritePnm(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error);

}  // namespace qzout
