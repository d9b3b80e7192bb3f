#include "tools/io/image_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace qzout {
namespace {

constexpr std::uint32_t kMaxImageSide = 1u << 16;
constexpr std::size_t kPngMessageSize = 256;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// ---- PNG reading -----------------------------------------------------------
// libpng reports errors by longjmp. The functions that call setjmp keep only
// trivially destructible locals, and everything with a destructor lives in
// the caller, so a jump never skips a destructor.

struct PngErrorText {
    char text[kPngMessageSize] = {};
};

// The error pointer of every libpng structure here is a buffer of
// kPngMessageSize chars that outlives it.
void PngError(png_structp png, png_const_charp message) {
    auto *text = static_cast<char *>(png_get_error_ptr(png));
    if (text != nullptr) std::snprintf(text, kPngMessageSize, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngReadResult {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;  // 3 or 4 after the transforms
    int bitDepth = 0;  // 8 or 16
    std::vector<std::uint8_t> samples;
    std::vector<png_bytep> rows;
};

bool ReadPngFile(std::FILE *file, PngReadResult &result, PngErrorText &errorText) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errorText.text, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_image_width(png, info) > kMaxImageSide || png_get_image_height(png, info) > kMaxImageSide) {
        std::snprintf(errorText.text, sizeof errorText.text, "picture larger than %u pixels a side",
                      kMaxImageSide);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency to alpha
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.channels = png_get_channels(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    result.samples.resize(rowBytes * result.height);
    result.rows.resize(result.height);
    for (std::uint32_t y = 0; y < result.height; ++y) result.rows[y] = result.samples.data() + rowBytes * y;
    png_read_image(png, result.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A sample over white paper: alpha 0 is paper, alpha 65535 the sample.
std::uint16_t OverWhite(std::uint32_t sample, std::uint32_t alpha) {
    return static_cast<std::uint16_t>((sample * alpha + 65535u * (65535u - alpha) + 32767u) / 65535u);
}

bool ConvertPng(const PngReadResult &read, Image &image, std::string &error) {
    if ((read.channels != 3 && read.channels != 4) || (read.bitDepth != 8 && read.bitDepth != 16)) {
        error = "unexpected PNG layout after conversion";
        return false;
    }
    image.width = static_cast<int>(read.width);
    image.height = static_cast<int>(read.height);
    image.rgb.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 0);
    const int bytesPerSample = read.bitDepth / 8;
    for (std::uint32_t y = 0; y < read.height; ++y) {
        const png_bytep row = read.rows[y];
        for (std::uint32_t x = 0; x < read.width; ++x) {
            std::uint32_t sample[4] = {0, 0, 0, 65535};
            for (int c = 0; c < read.channels; ++c) {
                const png_bytep at =
                    row + (x * static_cast<std::uint32_t>(read.channels) + static_cast<std::uint32_t>(c)) *
                              static_cast<std::uint32_t>(bytesPerSample);
                sample[c] =
                    bytesPerSample == 2 ? (static_cast<std::uint32_t>(at[0]) << 8 | at[1]) : at[0] * 257u;
            }
            std::uint16_t *out = image.rgb.data() + (static_cast<std::size_t>(y) * read.width + x) * 3;
            for (int c = 0; c < 3; ++c) out[c] = OverWhite(sample[c], sample[3]);
        }
    }
    return true;
}

// ---- netpbm reading -------------------------------------------------------

class PnmScanner {
public:
    explicit PnmScanner(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next decimal number, skipping white space and # comments.
    bool Number(std::uint32_t &value) {
        SkipSpaceAndComments();
        if (at_ >= bytes_.size() || bytes_[at_] < '0' || bytes_[at_] > '9') return false;
        std::uint64_t number = 0;
        while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
            number = number * 10 + (bytes_[at_] - '0');
            if (number > 0xFFFFFFFFu) return false;
            ++at_;
        }
        value = static_cast<std::uint32_t>(number);
        return true;
    }

    // The next 0 or 1 of a P1 raster, which need not be separated.
    bool Bit(std::uint32_t &value) {
        SkipSpaceAndComments();
        if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return false;
        value = bytes_[at_++] - '0';
        return true;
    }

    // After the header's last number: exactly one white-space byte.
    bool EndOfHeader() {
        if (at_ >= bytes_.size() || !IsSpace(bytes_[at_])) return false;
        ++at_;
        return true;
    }

    std::span<const std::uint8_t> Rest() const { return bytes_.subspan(at_); }

private:
    static bool IsSpace(std::uint8_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    void SkipSpaceAndComments() {
        while (at_ < bytes_.size()) {
            if (IsSpace(bytes_[at_])) {
                ++at_;
            } else if (bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
            } else {
                break;
            }
        }
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::uint16_t ScaleSample(std::uint32_t sample, std::uint32_t maxValue) {
    if (sample >= maxValue) return 65535;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(sample) * 65535u + maxValue / 2) /
                                      maxValue);
}

}  // namespace

bool DecodePnm(std::span<const std::uint8_t> bytes, Image &image, std::string &error) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') {
        error = "not a netpbm picture (P1 to P6)";
        return false;
    }
    const int kind = bytes[1] - '0';
    const bool bitmap = kind == 1 || kind == 4;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    const bool ascii = kind <= 3;
    PnmScanner scanner(bytes.subspan(2));
    std::uint32_t width = 0, height = 0, maxValue = 1;
    if (!scanner.Number(width) || !scanner.Number(height) || (!bitmap && !scanner.Number(maxValue))) {
        error = "netpbm header incomplete";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
        error = "netpbm size " + std::to_string(width) + " x " + std::to_string(height) + " out of range";
        return false;
    }
    if (maxValue == 0 || maxValue > 65535) {
        error = "netpbm maxval " + std::to_string(maxValue) + " out of range 1 to 65535";
        return false;
    }
    if (!ascii && !scanner.EndOfHeader()) {
        error = "netpbm header not ended by white space";
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const std::span<const std::uint8_t> raster = scanner.Rest();
    const std::size_t bytesPerSample = maxValue > 255 ? 2 : 1;
    const std::size_t bitmapRowBytes = (width + 7) / 8;
    if (!ascii) {
        const std::size_t needed = bitmap
                                       ? bitmapRowBytes * height
                                       : static_cast<std::size_t>(width) * height * channels * bytesPerSample;
        if (raster.size() < needed) {
            error = "netpbm raster truncated: " + std::to_string(raster.size()) + " of " +
                    std::to_string(needed) + " bytes";
            return false;
        }
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t rgb[3] = {0, 0, 0};
            const std::size_t pixel = static_cast<std::size_t>(y) * width + x;
            if (bitmap) {
                std::uint32_t bit = 0;
                if (ascii) {
                    if (!scanner.Bit(bit)) {
                        error = "P1 raster truncated or not 0/1";
                        return false;
                    }
                } else {
                    bit = (raster[y * bitmapRowBytes + x / 8] >> (7 - x % 8)) & 1;
                }
                rgb[0] = rgb[1] = rgb[2] = bit ? 0 : 65535;
            } else {
                for (int c = 0; c < channels; ++c) {
                    std::uint32_t sample = 0;
                    if (ascii) {
                        if (!scanner.Number(sample)) {
                            error = "netpbm raster truncated or not a number";
                            return false;
                        }
                    } else {
                        const std::size_t at =
                            (pixel * channels + static_cast<std::size_t>(c)) * bytesPerSample;
                        sample = bytesPerSample == 2
                                     ? (static_cast<std::uint32_t>(raster[at]) << 8 | raster[at + 1])
                                     : raster[at];
                    }
                    rgb[c] = ScaleSample(sample, maxValue);
                }
                if (channels == 1) rgb[1] = rgb[2] = rgb[0];
            }
            std::memcpy(image.rgb.data() + pixel * 3, rgb, sizeof rgb);
        }
    }
    return true;
}

bool LoadImage(const std::string &path, Image &image, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    std::uint8_t signature[8] = {};
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    if (got == sizeof signature && std::memcmp(signature, kPngSignature, sizeof signature) == 0) {
        std::rewind(file);
        PngReadResult read;
        PngErrorText errorText;
        const bool ok = ReadPngFile(file, read, errorText);
        std::fclose(file);
        if (!ok) {
            error = path + ": PNG: " + (errorText.text[0] ? errorText.text : "cannot read");
            return false;
        }
        if (!ConvertPng(read, image, error)) {
            error = path + ": " + error;
            return false;
        }
        return true;
    }
    std::fclose(file);
    if (got >= 2 && signature[0] == 'P' && signature[1] >= '1' && signature[1] <= '6') {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        if (!DecodePnm(bytes, image, error)) {
            error = path + ": " + error;
            return false;
        }
        return true;
    }
    error = path + ": not a PNG or netpbm (P1 to P6) picture";
    return false;
}

// ---- PNG writing -----------------------------------------------------------

namespace {

// libpng's own writer reports only "Write Error"; these say why.
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto *file = static_cast<std::FILE *>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) == length) return;
    char text[kPngMessageSize];
    std::snprintf(text, sizeof text, "cannot write: %s", std::strerror(errno));
    png_error(png, text);
}

void PngFlushData(png_structp png) {
    auto *file = static_cast<std::FILE *>(png_get_io_ptr(png));
    if (std::fflush(file) == 0) return;
    char text[kPngMessageSize];
    std::snprintf(text, sizeof text, "cannot write: %s", std::strerror(errno));
    png_error(png, text);
}

bool PngOpenWrite(std::FILE *file, png_structp &png, png_infop &info, int width, int height, int channels,
                  char *message) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, PngError, PngWarning);
    if (png == nullptr) return false;
    info = png_create_info_struct(png);
    if (info == nullptr) return false;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, file, PngWriteData, PngFlushData);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

bool PngWriteOneRow(png_structp png, const std::uint8_t *row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool PngFinishWrite(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

}  // namespace

PngWriter::~PngWriter() {
    Discard();
}

void PngWriter::Discard() {
    if (png_ != nullptr) {
        auto png = static_cast<png_structp>(png_);
        auto info = static_cast<png_infop>(info_);
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    png_ = nullptr;
    info_ = nullptr;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool PngWriter::Open(const std::string &path, int width, int height, int channels) {
    Discard();
    path_ = path;
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3)) {
        error_ = path + ": bad picture size";
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error_ = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    png_structp png = nullptr;
    png_infop info = nullptr;
    message_.fill('\0');
    const bool ok = PngOpenWrite(file_, png, info, width, height, channels, message_.data());
    png_ = png;
    info_ = info;
    if (!ok) {
        error_ = path + ": PNG: " + (message_[0] ? message_.data() : "cannot start writing");
        Discard();
    }
    return ok;
}

bool PngWriter::WriteRow(const std::uint8_t *row) {
    if (png_ == nullptr) return false;
    if (!PngWriteOneRow(static_cast<png_structp>(png_), row)) {
        error_ = path_ + ": PNG: " + message_.data();
        Discard();
        return false;
    }
    return true;
}

bool PngWriter::Close() {
    if (png_ == nullptr) return false;
    bool ok = PngFinishWrite(static_cast<png_structp>(png_), static_cast<png_infop>(info_));
    if (!ok) error_ = path_ + ": PNG: " + message_.data();
    auto png = static_cast<png_structp>(png_);
    auto info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    png_ = nullptr;
    info_ = nullptr;
    if (std::fclose(file_) != 0 && ok) {
        error_ = path_ + ": cannot write: " + std::strerror(errno);
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

bool WritePng(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    if (samples.size() < rowBytes * static_cast<std::size_t>(height)) {
        error = path + ": too few samples for the picture size";
        return false;
    }
    PngWriter writer;
    bool ok = writer.Open(path, width, height, channels);
    for (int y = 0; ok && y < height; ++y)
        ok = writer.WriteRow(samples.data() + rowBytes * static_cast<std::size_t>(y));
    if (ok) ok = writer.Close();
    if (!ok) error = writer.Error();
    return ok;
}

bool WritePnm(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(channels);
    if ((channels != 1 && channels != 3) || samples.size() < size) {
        error = path + ": bad picture for netpbm";
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << (channels == 1 ? "P5\n" : "P6\n") << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(size));
    if (!out) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace qzout
