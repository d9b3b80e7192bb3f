// SPDX-License-Identifier: Apache-2.0
// CUPS raster streams made in memory through libcups's own writer, for the
// tests of what reads them: pages of any colour space, depth and order,
// compressed or not, and the offsets of header fields for tests that spoil
// a header after it is written.
#pragma once

#include <cups/raster.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qzout::testing {

// One page to write: its header and a function giving byte i of line y.
struct RasterPageSpec {
    cups_page_header2_t header;
    std::function<std::uint8_t(int y, std::size_t i)> byte;
};

// A page header for `width` x `height` pixels of CUPS colour space `space`
// with `channels` colours, `bits` per colour (8 or 16), in `order`, at
// 300 dpi, every count consistent.
inline cups_page_header2_t MakeRasterHeader(unsigned width, unsigned height, cups_cspace_t space,
                                            unsigned channels, unsigned bits, cups_order_t order) {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    header.cupsWidth = width;
    header.cupsHeight = height;
    header.cupsColorSpace = space;
    header.cupsNumColors = channels;
    header.cupsBitsPerColor = bits;
    header.cupsColorOrder = order;
    header.cupsBitsPerPixel = order == CUPS_ORDER_CHUNKED ? bits * channels : bits;
    header.cupsBytesPerLine = width * channels * bits / 8;
    header.HWResolution[0] = 300;
    header.HWResolution[1] = 300;
    return header;
}

// The stream libcups writes for `pages` (compressed with `compressed`).
// Empty when libcups refuses to write it.
inline std::vector<std::uint8_t> WriteRasterStream(const std::vector<RasterPageSpec> &pages,
                                                   bool compressed) {
    std::vector<std::uint8_t> stream;
    const auto write = [](void *context, unsigned char *bytes, std::size_t count) -> ssize_t {
        auto &out = *static_cast<std::vector<std::uint8_t> *>(context);
        out.insert(out.end(), bytes, bytes + count);
        return static_cast<ssize_t>(count);
    };
    cups_raster_t *raster =
        cupsRasterOpenIO(write, &stream, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    if (raster == nullptr) return {};
    bool written = true;
    for (const RasterPageSpec &page : pages) {
        cups_page_header2_t header = page.header;
        written = written && cupsRasterWriteHeader2(raster, &header) != 0;
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        for (unsigned y = 0; written && y < header.cupsHeight; ++y) {
            for (std::size_t i = 0; i < line.size(); ++i) line[i] = page.byte(static_cast<int>(y), i);
            written =
                cupsRasterWritePixels(raster, line.data(), static_cast<unsigned>(line.size())) == line.size();
        }
    }
    cupsRasterClose(raster);
    return written ? stream : std::vector<std::uint8_t>{};
}

// Where header field `offset` (offsetof(cups_page_header2_t, field)) of the
// stream's first page lies: the header follows the four-byte sync word as
// libcups wrote it, in this machine's byte order.
inline std::size_t FirstHeaderField(std::size_t offset) {
    return 4 + offset;
}

// Overwrites the 32-bit field at `at` of `stream`.
inline void PutWord(std::vector<std::uint8_t> &stream, std::size_t at, std::uint32_t value) {
    std::memcpy(stream.data() + at, &value, sizeof value);
}

// A descriptor to read `bytes` from: an unlinked temporary file, at its
// start. -1 when it cannot be made.
inline int DescriptorOf(const std::vector<std::uint8_t> &bytes) {
    char path[] = "/tmp/qzout_raster_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return -1;
    ::unlink(path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace qzout::testing
