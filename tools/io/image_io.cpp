// SPDX-License-Identifier: Apache-2.0
#include "tools/io/image_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "tools/io/byte_source.h"
#include "tools/io/jpeg_reader.h"
#include "tools/io/netpbm_reader.h"
#include "tools/io/png_reader.h"
#include "tools/io/tiff_reader.h"

namespace qzout {
namespace {

// The bytes read to tell a picture's format: the longest signature, PNG's.
constexpr std::size_t kFirstBytes = kPngSignatureBytes;

}  // namespace

bool WithinLimits(std::uint64_t width, std::uint64_t height, const PictureLimits &limits,
                  std::string &error) {
    const auto side = static_cast<std::uint64_t>(limits.maxSide);
    if (width == 0 || height == 0 || width > side || height > side ||
        width * height > static_cast<std::uint64_t>(limits.maxPixels)) {
        error = "picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is beyond what a page holds (at most " + std::to_string(limits.maxSide) +
                " pixels a side and " + std::to_string(limits.maxPixels) + " pixels)";
        return false;
    }
    return true;
}

namespace {

// The size of the regular file open as `file`; nothing for pipes and
// devices.
bool RegularSize(std::FILE *file, std::optional<std::uint64_t> &size, std::string &error) {
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (S_ISREG(status.st_mode)) size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool ReadPicture(std::FILE *file, const PictureLimits &limits, Image &image, std::string &error) {
    std::optional<std::uint64_t> size;
    if (!RegularSize(file, size, error)) return false;
    std::uint8_t signature[kFirstBytes] = {};
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    if (got < sizeof signature && std::ferror(file)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    const std::span<const std::uint8_t> first(signature, got);
    if (IsPng(first)) {
        // libpng is told it has had the signature; what was read beyond it
        // comes first again.
        FileSource source(file, size, got, first.subspan(kPngSignatureBytes));
        return ReadPng(source, limits, image, error);
    }
    if (IsPnm(first)) {
        FileSource source(file, size, got, first);
        return ReadPnm(source, limits, image, error);
    }
    if (IsJpeg(first)) return ReadJpeg(file, first, limits, image, error);
    if (IsTiff(first)) return ReadTiff(file, limits, image, error);
    error = "not a PNG, JPEG, TIFF or netpbm (P1 to P6) picture";
    return false;
}

}  // namespace

bool LoadImage(const std::string &path, Image &image, std::string &error, const PictureLimits &limits) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    const bool read = ReadPicture(file, limits, image, error);
    std::fclose(file);
    if (!read) error = path + ": " + error;
    return read;
}

}  // namespace qzout
