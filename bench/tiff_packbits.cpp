// SPDX-License-Identifier: Apache-2.0
#include "bench/tiff_packbits.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace qzbench {
namespace {

// A growing file in memory behind libtiff's client procedures.
struct MemoryFile {
    std::vector<std::uint8_t> &bytes;
    // The end of the written data; bytes.size() is only the room available and is usually larger.
    std::size_t size = 0;
    std::size_t position = 0;
};

tmsize_t ReadNothing(thandle_t, void *, tmsize_t) {
    return 0;
}

tmsize_t WriteBytes(thandle_t handle, void *data, tmsize_t count) {
    auto &file = *static_cast<MemoryFile *>(handle);
    const std::size_t end = file.position + static_cast<std::size_t>(count);
    // At least doubles, so repeated small writes seldom reallocate: needing 5000 bytes with room
    // for 4096 grows the buffer to 8192.
    if (end > file.bytes.size()) file.bytes.resize(std::max(end, 2 * file.bytes.size()));
    std::memcpy(file.bytes.data() + file.position, data, static_cast<std::size_t>(count));
    file.position = end;
    // Rewriting an earlier part after a seek must not shorten the file.
    file.size = std::max(file.size, end);
    return count;
}

toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
    auto &file = *static_cast<MemoryFile *>(handle);
    const std::size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : file.size;
    file.position = base + static_cast<std::size_t>(offset);
    return static_cast<toff_t>(file.position);
}

int CloseNothing(thandle_t) {
    return 0;
}

toff_t SizeOf(thandle_t handle) {
    return static_cast<toff_t>(static_cast<MemoryFile *>(handle)->size);
}

// Zero tells libtiff that the file cannot be mapped.
int MapNothing(thandle_t, void **, toff_t *) {
    return 0;
}

void UnmapNothing(thandle_t, void *, toff_t) {}

// libtiff reports through global handlers; the benchmark keeps it quiet and
// reads the result codes instead.
void IgnoreMessage(const char *, const char *, va_list) {}

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

}  // namespace

// file_ starts with room for the uncompressed page plus 4096 bytes, so it need not grow during the
// timed writes unless the output exceeds that.
TiffPackBits::TiffPackBits(const RasterPage &page)
    : mode_(page.mode),
      width_(page.width),
      height_(page.height),
      planeBytes_(static_cast<std::size_t>(page.height) * static_cast<std::size_t>(page.lineBytes)),
      planes_(planeBytes_ * static_cast<std::size_t>(page.mode.planeCount)),
      // libtiff's own size for the strip buffer: the strip and a tenth.
      rawBuffer_(planeBytes_ + planeBytes_ / 10 + 1024, 0),
      file_(planeBytes_ * static_cast<std::size_t>(page.mode.planeCount) + 4096, 0) {
    for (int plane = 0; plane < page.mode.planeCount; ++plane) {
        std::uint8_t *strip = planes_.data() + static_cast<std::size_t>(plane) * planeBytes_;
        for (int line = 0; line < page.height; ++line) {
            std::memcpy(strip + static_cast<std::size_t>(line) * page.lineBytes, page.Line(line, plane),
                        static_cast<std::size_t>(page.lineBytes));
        }
    }
    // These handlers are global to the process, so they silence other users of libtiff as well.
    TIFFSetWarningHandler(IgnoreMessage);
    TIFFSetErrorHandler(IgnoreMessage);
}

// On failure, error names the step that failed and the two results stay unset; libtiff's own
// wording is dropped by IgnoreMessage.
bool TiffPackBits::EncodePage(double &seconds, std::uint64_t &codeBytes, std::string &error) {
    // Declared before the TIFF so that it outlives it: TIFFClose still writes through the
    // callbacks.
    MemoryFile file{file_};
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen(
        "page", "w", &file, ReadNothing, WriteBytes, SeekTo, CloseNothing, SizeOf, MapNothing, UnmapNothing));
    if (!tiff) {
        error = "libtiff: TIFFClientOpen failed";
        return false;
    }
    TIFF *const t = tiff.get();
    // The chain stops at the first refusal. Rows per strip equal to the height, with separate
    // planes, gives one strip per plane, so the plane number serves as strip number below. The
    // buffer passed last stays owned by this object, and libtiff does not free it.
    const bool tagged =
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width_)) &&
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height_)) &&
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(mode_.bitsPerPixel)) &&
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(mode_.planeCount)) &&
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE) &&
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     mode_.planeCount == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_SEPARATED) &&
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height_)) &&
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS) &&
        TIFFWriteBufferSetup(t, rawBuffer_.data(), static_cast<tmsize_t>(rawBuffer_.size()));
    if (!tagged) {
        error = "libtiff: the page's tags were refused";
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    for (int plane = 0; plane < mode_.planeCount; ++plane) {
        const tmsize_t written =
            TIFFWriteEncodedStrip(t, static_cast<std::uint32_t>(plane),
                                  planes_.data() + static_cast<std::size_t>(plane) * planeBytes_,
                                  static_cast<tmsize_t>(planeBytes_));
        if (written < 0) {
            error = "libtiff: TIFFWriteEncodedStrip failed";
            return false;
        }
    }
    // Read before the byte counts are gathered and the TIFF is closed, which keeps both out of the
    // time.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    codeBytes = 0;
    for (int plane = 0; plane < mode_.planeCount; ++plane) {
        // Sums the compressed strips only, without the TIFF's header and directory.
        codeBytes += TIFFGetStrileByteCount(t, static_cast<std::uint32_t>(plane));
    }
    return true;
}

}  // namespace qzbench
