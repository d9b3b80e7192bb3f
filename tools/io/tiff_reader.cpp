// SPDX-License-Identifier: Apache-2.0
#include "tools/io/tiff_reader.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <vector>

namespace qzout {
namespace {

constexpr std::uint32_t kOpaque = 255;

// libtiff's messages go to standard error unless caught: they are kept for
// the refusal instead.
thread_local std::string *tiffMessage = nullptr;

// Keeps only the first error of a read, cut to 255 characters. With no read running in this thread
// the pointer is null and the message is dropped.
void OnTiffError(const char *, const char *format, va_list arguments) {
    if (tiffMessage == nullptr || !tiffMessage->empty()) return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    *tiffMessage = text;
}

void OnTiffWarning(const char *, const char *, va_list) {}

std::uint16_t OverWhite(std::uint32_t sample, std::uint32_t alpha) {
    return static_cast<std::uint16_t>((sample * alpha + 255 * (kOpaque - alpha)) / kOpaque * 257);
}

}  // namespace

// The number 42 must be stored in the byte order the first two letters name. BigTIFF, which has 43
// there, is not matched.
bool IsTiff(std::span<const std::uint8_t> first) {
    return first.size() >= 4 && ((first[0] == 'I' && first[1] == 'I' && first[2] == 42 && first[3] == 0) ||
                                 (first[0] == 'M' && first[1] == 'M' && first[2] == 0 && first[3] == 42));
}

bool ReadTiff(std::FILE *file, const PictureLimits &limits, Image &image, std::string &error) {
    std::string message;
    tiffMessage = &message;
    const TIFFErrorHandler previousError = TIFFSetErrorHandler(OnTiffError);
    const TIFFErrorHandler previousWarning = TIFFSetWarningHandler(OnTiffWarning);
    // Puts the previous handlers back on every return. Declared after `message`, it is destroyed
    // first, so the pointer is cleared before the string it points to is gone.
    struct Restore {
        TIFFErrorHandler error, warning;
        ~Restore() {
            TIFFSetErrorHandler(error);
            TIFFSetWarningHandler(warning);
            tiffMessage = nullptr;
        }
    } restore{previousError, previousWarning};

    // libtiff reads through its own descriptor: a duplicate, closed with it.
    // It shares the file's offset, which the first bytes' reading moved.
    const int descriptor = ::dup(fileno(file));
    // A pipe cannot seek, so it fails here and is refused with "cannot read".
    const bool rewound = descriptor >= 0 && ::lseek(descriptor, 0, SEEK_SET) == 0;
    // The "m" turns memory mapping off, so libtiff reads through the descriptor.
    TIFF *tiff = rewound ? TIFFFdOpen(descriptor, "picture", "rm") : nullptr;
    if (tiff == nullptr) {
        // After a failed open the descriptor is still ours to close; once open, TIFFClose closes
        // it.
        if (descriptor >= 0) ::close(descriptor);
        error = "TIFF: " + (message.empty() ? std::string("cannot read") : message);
        return false;
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Comes before the buffer below, which takes 4 bytes per pixel: 512 MiB at the default limit
    // of 2^27 pixels.
    if (!WithinLimits(width, height, limits, error)) {
        TIFFClose(tiff);
        return false;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // Top left is asked for because libtiff's plain RGBA call puts the bottom row first. The last
    // argument makes it stop at the first decoding error instead of going on with a damaged
    // picture.
    const bool read =
        TIFFReadRGBAImageOriented(tiff, width, height, pixels.data(), ORIENTATION_TOPLEFT, 1) == 1;
    // Closed before the result is looked at, so both outcomes release it; `message` holds its own
    // copy of the error text.
    TIFFClose(tiff);
    if (!read) {
        error = "TIFF: " + (message.empty() ? std::string("cannot read its pixels") : message);
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t alpha = TIFFGetA(pixel);
        image.rgb[i * 3 + 0] = OverWhite(TIFFGetR(pixel), alpha);
        image.rgb[i * 3 + 1] = OverWhite(TIFFGetG(pixel), alpha);
        image.rgb[i * 3 + 2] = OverWhite(TIFFGetB(pixel), alpha);
    }
    return true;
}

}  // namespace qzout
