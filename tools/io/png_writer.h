// SPDX-License-Identifier: Apache-2.0
// Writing PNG pictures: libpng writes the container, zlib deflates the
// image data (see png_writer.cpp for how a recurring row is compressed
// once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qzout {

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

}  // namespace qzout
