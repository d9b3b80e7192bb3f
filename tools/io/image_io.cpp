// SPDX-License-Identifier: Apache-2.0
#include "tools/io/image_io.h"

#include "tools/io/jpeg_reader.h"
#include "tools/io/tiff_reader.h"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

namespace qzout {
namespace {

constexpr std::size_t kPngMessageSize = 256;
constexpr std::size_t kSignatureBytes = 8;
constexpr std::uint8_t kPngSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Deflate codes at most 258 bytes in a symbol of at least two bits: no
// compressed stream of n bytes stands for more than 1032 x n bytes.
constexpr std::uint64_t kDeflateMostRatio = 1032;

// ---- where a picture's bytes come from ------------------------------------

// A picture's bytes: a file read as it goes, or bytes in memory. The
// readers take rows as they come and hold nothing of the file but its
// header and one row at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes into `into`; fewer only at the end or on a failure.
    virtual std::size_t Read(std::uint8_t *into, std::size_t count) = 0;
    // The bytes left to read, where they are known (memory, a regular file).
    virtual std::optional<std::uint64_t> Left() const = 0;
    // Why a Read came short of the end, if it failed; empty otherwise.
    virtual const std::string &Failure() const = 0;

    // The next byte, or -1 at the end.
    int Get() {
        std::uint8_t byte = 0;
        return Read(&byte, 1) == 1 ? byte : -1;
    }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(std::uint8_t *into, std::size_t count) override {
        const std::size_t taken = std::min(count, bytes_.size() - at_);
        if (taken > 0) std::memcpy(into, bytes_.data() + at_, taken);
        at_ += taken;
        return taken;
    }
    std::optional<std::uint64_t> Left() const override { return bytes_.size() - at_; }
    const std::string &Failure() const override { return failure_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    const std::string failure_;  // memory does not fail
};

// A file of `size` bytes (when known) of which `consumed` have been read;
// `replay`, bytes read to tell the format, come first again.
class FileSource final : public ByteSource {
public:
    FileSource(std::FILE *file, std::optional<std::uint64_t> size, std::uint64_t consumed,
               std::span<const std::uint8_t> replay)
        : file_(file), size_(size), signature_(replay), read_(consumed - replay.size()) {}

    std::size_t Read(std::uint8_t *into, std::size_t count) override {
        std::size_t taken = std::min(count, signature_.size() - signatureAt_);
        if (taken > 0) std::memcpy(into, signature_.data() + signatureAt_, taken);
        signatureAt_ += taken;
        if (taken < count) {
            const std::size_t got = std::fread(into + taken, 1, count - taken, file_);
            if (got < count - taken && std::ferror(file_)) failure_ = std::strerror(errno);
            taken += got;
        }
        read_ += taken;
        return taken;
    }
    std::optional<std::uint64_t> Left() const override {
        if (!size_) return std::nullopt;
        return *size_ > read_ ? *size_ - read_ : 0;
    }
    const std::string &Failure() const override { return failure_; }

private:
    std::FILE *file_;
    std::optional<std::uint64_t> size_;
    std::span<const std::uint8_t> signature_;
    std::size_t signatureAt_ = 0;
    std::uint64_t read_;
    std::string failure_;
};

// ---- limits and rows ---------------------------------------------------------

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

// Makes `image` a picture of width x 0 pixels that will grow to `height`
// rows, with room for the rows the input can still back: `rowsBacked`
// (all of them when not known). So a file that declares more than it holds
// never gets memory for what it lacks.
void StartRows(Image &image, std::uint32_t width, std::uint32_t height,
               std::optional<std::uint64_t> rowsBacked) {
    image.width = static_cast<int>(width);
    image.height = 0;
    image.rgb.clear();
    const std::uint64_t rows = std::min<std::uint64_t>(height, rowsBacked.value_or(0));
    image.rgb.reserve(static_cast<std::size_t>(rows * width * 3));
}

// The next row of `image`, to be filled.
std::uint16_t *AddRow(Image &image) {
    const std::size_t rowSamples = static_cast<std::size_t>(image.width) * 3;
    image.rgb.resize(image.rgb.size() + rowSamples);
    ++image.height;
    return image.rgb.data() + image.rgb.size() - rowSamples;
}

// ---- PNG reading -----------------------------------------------------------
// libpng reports errors by longjmp. The functions that call setjmp keep only
// trivially destructible locals, and everything with a destructor lives in
// the caller, so a jump never skips a destructor.

// The error pointer of every libpng structure here is a buffer of
// kPngMessageSize chars that outlives it.
void PngError(png_structp png, png_const_charp message) {
    auto *text = static_cast<char *>(png_get_error_ptr(png));
    if (text != nullptr) std::snprintf(text, kPngMessageSize, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// What the PNG reader is at, for the message when the file ends early.
enum class PngStage { kHeader, kRows, kEnd };

struct PngInput {
    ByteSource *source;
    PngStage stage = PngStage::kHeader;
    std::uint32_t row = 0;
    std::uint32_t height = 0;
    bool interlaced = false;
};

// libpng's own reader says only "Read Error"; this one says where the file
// ends or why it cannot be read.
void PngReadData(png_structp png, png_bytep data, png_size_t length) {
    auto *input = static_cast<PngInput *>(png_get_io_ptr(png));
    if (input->source->Read(data, length) == length) return;
    char text[kPngMessageSize];
    const std::string &failure = input->source->Failure();
    if (!failure.empty()) {
        std::snprintf(text, sizeof text, "cannot read: %s", failure.c_str());
    } else if (input->stage == PngStage::kHeader) {
        std::snprintf(text, sizeof text, "the file ends before the image data (inside the header chunks)");
    } else if (input->stage == PngStage::kRows && !input->interlaced) {
        std::snprintf(text, sizeof text, "the file ends before the image data is complete (row %u of %u)",
                      input->row + 1, input->height);
    } else if (input->stage == PngStage::kRows) {
        std::snprintf(text, sizeof text, "the file ends before the image data is complete");
    } else {
        std::snprintf(text, sizeof text, "the file ends after the image data, before its end chunk");
    }
    png_error(png, text);
}

// A sample over white paper: alpha 0 is paper, alpha 65535 the sample.
std::uint16_t OverWhite(std::uint32_t sample, std::uint32_t alpha) {
    return static_cast<std::uint16_t>((sample * alpha + 65535u * (65535u - alpha) + 32767u) / 65535u);
}

// The rows as libpng hands them over: 3 or 4 channels of 8 or 16 bits.
struct PngLayout {
    std::uint32_t width = 0;
    int channels = 0;
    int bytesPerSample = 0;
    std::size_t rowBytes = 0;
};

void ConvertPngRow(const png_byte *row, const PngLayout &layout, std::uint16_t *out) {
    for (std::uint32_t x = 0; x < layout.width; ++x) {
        std::uint32_t sample[4] = {0, 0, 0, 65535};
        for (int c = 0; c < layout.channels; ++c) {
            const png_byte *at =
                row + (x * static_cast<std::uint32_t>(layout.channels) + static_cast<std::uint32_t>(c)) *
                          static_cast<std::uint32_t>(layout.bytesPerSample);
            sample[c] =
                layout.bytesPerSample == 2 ? (static_cast<std::uint32_t>(at[0]) << 8 | at[1]) : at[0] * 257u;
        }
        for (int c = 0; c < 3; ++c)
            out[x * 3 + static_cast<std::uint32_t>(c)] = OverWhite(sample[c], sample[3]);
    }
}

// Reads the rows after png_read_update_info into `image`. Non-interlaced:
// one row at a time. Interlaced: the passes need the whole picture at
// once, so it is taken only when the file is large enough to hold it.
void ReadPngRows(png_structp png, PngInput &input, const PngLayout &layout, std::uint32_t height,
                 std::optional<std::uint64_t> rowsBacked, std::vector<png_byte> &samples,
                 std::vector<png_bytep> &rows, Image &image, char *text) {
    input.stage = PngStage::kRows;
    input.height = height;
    StartRows(image, layout.width, height, rowsBacked);
    if (!input.interlaced) {
        samples.resize(layout.rowBytes);
        for (std::uint32_t y = 0; y < height; ++y) {
            input.row = y;
            png_read_row(png, samples.data(), nullptr);
            ConvertPngRow(samples.data(), layout, AddRow(image));
        }
        return;
    }
    if (rowsBacked && *rowsBacked < height) {
        std::snprintf(text, kPngMessageSize,
                      "the file is too small to hold the interlaced image it declares");
        png_longjmp(png, 1);
    }
    samples.resize(layout.rowBytes * height);
    rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = samples.data() + layout.rowBytes * y;
    png_read_image(png, rows.data());
    for (std::uint32_t y = 0; y < height; ++y) ConvertPngRow(rows[y], layout, AddRow(image));
}

// WithinLimits with its message in libpng's error text, for the function
// that holds the setjmp, which must keep no string of its own.
bool PngWithinLimits(std::uint32_t width, std::uint32_t height, const PictureLimits &limits, char *text) {
    std::string refusal;
    if (WithinLimits(width, height, limits, refusal)) return true;
    std::snprintf(text, kPngMessageSize, "%s", refusal.c_str());
    return false;
}

bool ReadPng(ByteSource &source, const PictureLimits &limits, Image &image, std::vector<png_byte> &samples,
             std::vector<png_bytep> &rows, char *text) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, text, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngInput input{&source};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &input, PngReadData);
    png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
    png_read_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    if (!PngWithinLimits(width, height, limits, text)) png_longjmp(png, 1);
    // The compressed rows left in the file cannot stand for more rows than this.
    const std::size_t storedRowBytes = png_get_rowbytes(png, info) + 1;  // with its filter byte
    const std::optional<std::uint64_t> left = source.Left();
    const std::optional<std::uint64_t> rowsBacked =
        left ? std::optional<std::uint64_t>(*left * kDeflateMostRatio / storedRowBytes) : std::nullopt;
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency to alpha
    png_set_gray_to_rgb(png);
    input.interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    const PngLayout layout{width, png_get_channels(png, info), png_get_bit_depth(png, info) / 8,
                           png_get_rowbytes(png, info)};
    if ((layout.channels != 3 && layout.channels != 4) ||
        (layout.bytesPerSample != 1 && layout.bytesPerSample != 2)) {
        std::snprintf(text, kPngMessageSize, "unexpected PNG layout after conversion");
        png_longjmp(png, 1);
    }
    ReadPngRows(png, input, layout, height, rowsBacked, samples, rows, image, text);
    input.stage = PngStage::kEnd;
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- netpbm reading -------------------------------------------------------

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The header numbers and plain raster of a netpbm picture, one byte of
// look-ahead over its source.
class PnmScanner {
public:
    explicit PnmScanner(ByteSource &source) : source_(source) {}

    // The next decimal number, skipping white space and # comments.
    bool Number(std::uint32_t &value) {
        SkipSpaceAndComments();
        if (!IsDigit(Peek())) return false;
        std::uint64_t number = 0;
        while (IsDigit(Peek())) {
            number = number * 10 + static_cast<std::uint64_t>(Peek() - '0');
            if (number > 0xFFFFFFFFu) return false;
            Advance();
        }
        value = static_cast<std::uint32_t>(number);
        return true;
    }

    // The next 0 or 1 of a P1 raster, which need not be separated.
    bool Bit(std::uint32_t &value) {
        SkipSpaceAndComments();
        if (Peek() != '0' && Peek() != '1') return false;
        value = static_cast<std::uint32_t>(Peek() - '0');
        Advance();
        return true;
    }

    // After the header's last number: exactly one white-space byte.
    bool EndOfHeader() {
        if (!IsSpace(Peek())) return false;
        Advance();
        return true;
    }

    // The raster bytes after the header; true when all `count` are there.
    bool Raw(std::uint8_t *into, std::size_t count) { return source_.Read(into, count) == count; }

    std::optional<std::uint64_t> Left() const {
        const std::optional<std::uint64_t> left = source_.Left();
        if (!left || ahead_ < 0) return left;
        return *left + 1;
    }
    const std::string &Failure() const { return source_.Failure(); }

private:
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    int Peek() {
        if (ahead_ == kNothing) ahead_ = source_.Get();
        return ahead_;
    }
    void Advance() { ahead_ = kNothing; }
    void SkipSpaceAndComments() {
        for (;;) {
            if (IsSpace(Peek())) {
                Advance();
            } else if (Peek() == '#') {
                while (Peek() >= 0 && Peek() != '\n' && Peek() != '\r') Advance();
            } else {
                return;
            }
        }
    }

    static constexpr int kNothing = -2;  // no byte looked ahead (-1 is the end)
    ByteSource &source_;
    int ahead_ = kNothing;
};

std::uint16_t ScaleSample(std::uint32_t sample, std::uint32_t maxValue) {
    if (sample >= maxValue) return 65535;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(sample) * 65535u + maxValue / 2) /
                                      maxValue);
}

// What the header of a netpbm picture says.
struct PnmHeader {
    int kind = 0;  // 1 to 6
    std::uint32_t width = 0, height = 0, maxValue = 1;
    bool Bitmap() const { return kind == 1 || kind == 4; }
    bool Plain() const { return kind <= 3; }
    int Channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
    std::size_t BytesPerSample() const { return maxValue > 255 ? 2 : 1; }
    // Raster bytes of one row: exact for the binary formats; for the plain
    // ones the fewest a row can take (a bit is one byte; a number one digit
    // and a separator).
    std::uint64_t RowBytes() const {
        const std::uint64_t samples = std::uint64_t{width} * static_cast<std::uint64_t>(Channels());
        if (kind == 4) return (width + 7u) / 8u;
        if (kind == 1) return width;
        if (Plain()) return 2 * samples;
        return samples * BytesPerSample();
    }
};

bool ReadPnmHeader(ByteSource &source, PnmScanner &scanner, const PictureLimits &limits, PnmHeader &header,
                   std::string &error) {
    std::uint8_t magic[2] = {};
    if (source.Read(magic, 2) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') {
        error = "not a netpbm picture (P1 to P6)";
        return false;
    }
    header.kind = magic[1] - '0';
    if (!scanner.Number(header.width) || !scanner.Number(header.height) ||
        (!header.Bitmap() && !scanner.Number(header.maxValue))) {
        error = "netpbm header incomplete";
        return false;
    }
    if (!WithinLimits(header.width, header.height, limits, error)) return false;
    if (header.maxValue == 0 || header.maxValue > 65535) {
        error = "netpbm maxval " + std::to_string(header.maxValue) + " out of range 1 to 65535";
        return false;
    }
    if (!header.Plain() && !scanner.EndOfHeader()) {
        error = "netpbm header not ended by white space";
        return false;
    }
    return true;
}

// Reads the raster row by row into `image`.
bool ReadPnmRaster(PnmScanner &scanner, const PnmHeader &header, Image &image, std::string &error) {
    const std::uint32_t width = header.width;
    const int channels = header.Channels();
    const std::size_t bytesPerSample = header.BytesPerSample();
    std::vector<std::uint8_t> raw(header.Plain() ? 0 : static_cast<std::size_t>(header.RowBytes()));
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const auto truncated = [&] {
            const std::string &failure = scanner.Failure();
            error = failure.empty() ? "netpbm raster truncated or damaged at row " + std::to_string(y + 1) +
                                          " of " + std::to_string(header.height)
                                    : "cannot read: " + failure;
            return false;
        };
        if (!header.Plain() && !scanner.Raw(raw.data(), raw.size())) return truncated();
        std::uint16_t *out = AddRow(image);
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            if (header.Bitmap()) {
                std::uint32_t bit = 0;
                if (!header.Plain()) {
                    bit = (raw[x / 8] >> (7 - x % 8)) & 1;
                } else if (!scanner.Bit(bit)) {
                    return truncated();
                }
                out[0] = out[1] = out[2] = bit ? 0 : 65535;
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                std::uint32_t sample = 0;
                if (header.Plain()) {
                    if (!scanner.Number(sample)) return truncated();
                } else {
                    const std::size_t at =
                        (x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) *
                        bytesPerSample;
                    sample = bytesPerSample == 2 ? (static_cast<std::uint32_t>(raw[at]) << 8 | raw[at + 1])
                                                 : raw[at];
                }
                out[c] = ScaleSample(sample, header.maxValue);
            }
            if (channels == 1) out[1] = out[2] = out[0];
        }
    }
    return true;
}

bool ReadPnm(ByteSource &source, const PictureLimits &limits, Image &image, std::string &error) {
    PnmScanner scanner(source);
    PnmHeader header;
    if (!ReadPnmHeader(source, scanner, limits, header, error)) return false;
    const std::uint64_t rowBytes = header.RowBytes();
    const std::uint64_t needed = rowBytes * header.height - (header.Plain() && header.kind != 1 ? 1 : 0);
    const std::optional<std::uint64_t> left = scanner.Left();
    if (left && *left < needed) {
        error = "netpbm raster truncated: " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels take " + (header.Plain() ? "at least " : "") +
                std::to_string(needed) + " bytes, the file holds " + std::to_string(*left);
        return false;
    }
    StartRows(
        image, header.width, header.height,
        left ? std::optional<std::uint64_t>(*left / std::max<std::uint64_t>(rowBytes, 1)) : std::nullopt);
    return ReadPnmRaster(scanner, header, image, error);
}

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
    std::uint8_t signature[kSignatureBytes] = {};
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    if (got < sizeof signature && std::ferror(file)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (got == sizeof signature && std::memcmp(signature, kPngSignature, sizeof signature) == 0) {
        FileSource source(file, size, got, {});  // libpng is told it has had the signature
        std::vector<png_byte> samples;
        std::vector<png_bytep> rows;
        char text[kPngMessageSize] = {};
        if (ReadPng(source, limits, image, samples, rows, text)) return true;
        error = std::string("PNG: ") + (text[0] != '\0' ? text : "cannot read");
        return false;
    }
    if (got >= 2 && signature[0] == 'P' && signature[1] >= '1' && signature[1] <= '6') {
        FileSource source(file, size, got, std::span<const std::uint8_t>(signature, got));
        return ReadPnm(source, limits, image, error);
    }
    const std::span<const std::uint8_t> first(signature, got);
    if (IsJpeg(first)) return ReadJpeg(file, first, limits, image, error);
    if (IsTiff(first)) return ReadTiff(file, limits, image, error);
    error = "not a PNG, JPEG, TIFF or netpbm (P1 to P6) picture";
    return false;
}

}  // namespace

bool DecodePnm(std::span<const std::uint8_t> bytes, Image &image, std::string &error,
               const PictureLimits &limits) {
    MemorySource source(bytes);
    return ReadPnm(source, limits, image, error);
}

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

// ---- PNG writing -----------------------------------------------------------
// libpng writes the container: the signature, the header and every chunk
// with its length and CRC. The image data is deflated through zlib here and
// handed to libpng chunk by chunk, so that a kept row's compressed bytes can
// be copied into it: each kept row is a deflate segment of its own (a fresh
// compressor, ended by a full flush, so it is byte-aligned and refers to
// nothing before it), and the running compressor is fully flushed before
// one is copied in, so that nothing after refers back across it. The
// image data's checksum takes a kept row through adler32_combine.

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;  // image data per IDAT chunk
constexpr int kDeflateLevel = 6;
constexpr int kRawDeflate = -15;  // windowBits: a 32 KB window, no zlib wrapper
constexpr int kMemoryLevel = 8;
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KB window, no dictionary
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr int kKeptRun = 64;  // copies of a kept row deflated as one segment

void PutBigEndian(std::vector<std::uint8_t> &bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Where libpng's writer puts its bytes, and why it could not.
struct PngOutput {
    std::FILE *file = nullptr;
    int failure = 0;  // errno of the write that failed; 0 while none has
};

// libpng's own writer says only "Write Error"; this one keeps errno for the
// message.
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto *output = static_cast<PngOutput *>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, output->file) == length) return;
    output->failure = errno != 0 ? errno : EIO;
    png_error(png, "cannot write");
}

// This writer never asks libpng to flush: the file is flushed when it is
// closed, and a failure then reported. Given in place of libpng's default
// flush, which would take the I/O pointer for a FILE *.
void PngFlushData(png_structp) {}

// The signature and the header of a picture of 8-bit samples, grey
// (1 channel) or RGB (3), not interlaced. Holds the setjmp: no local here
// has a destructor. False when libpng reports an error.
bool PngWriteHeader(png_structp png, png_infop info, int width, int height, int channels) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

// One chunk of `type` (four letters) holding `size` bytes of `data`. Holds
// the setjmp: no local here has a destructor. False when libpng reports an
// error.
bool PngWriteChunk(png_structp png, const char *type, const std::uint8_t *data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

// A run-length deflater over raw deflate; false when zlib cannot start one.
bool StartDeflater(z_stream &stream) {
    stream = z_stream{};
    return deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_RLE) == Z_OK;
}

// `input` deflated by itself and ended by a full flush into `deflated`: a
// segment that can stand anywhere between byte-aligned, unfinished
// deflate blocks.
bool DeflateSegment(std::span<const std::uint8_t> input, std::vector<std::uint8_t> &deflated,
                    std::vector<std::uint8_t> &scratch) {
    z_stream segment;
    if (!StartDeflater(segment)) return false;
    segment.next_in = const_cast<std::uint8_t *>(input.data());
    segment.avail_in = static_cast<uInt>(input.size());
    int result = Z_OK;
    do {
        segment.next_out = scratch.data();
        segment.avail_out = static_cast<uInt>(scratch.size());
        result = deflate(&segment, Z_FULL_FLUSH);
        deflated.insert(deflated.end(), scratch.data(),
                        scratch.data() + (scratch.size() - segment.avail_out));
    } while (result == Z_OK && segment.avail_out == 0);
    deflateEnd(&segment);
    return result == Z_OK;
}

}  // namespace

struct PngWriter::State {
    PngOutput output;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[kPngMessageSize] = {};  // libpng's last error, its error pointer
    z_stream deflater{};
    bool deflaterStarted = false;
    std::size_t rowBytes = 0;
    int height = 0;
    int rows = 0;                        // rows written
    std::vector<std::uint8_t> filtered;  // the filter byte, then the row
    std::vector<std::uint8_t> above;     // the row above, for the up filter
    int keptAbove = -1;                  // the kept row above, not yet copied into `above`
    bool unflushed = false;              // the deflater holds history since its last full flush
    uLong adler = 1;                     // of the image data so far
    std::vector<std::uint8_t> chunk;     // compressed bytes waiting for their IDAT chunk
    std::vector<std::uint8_t> out;       // the deflater's output
    struct Kept {
        std::vector<std::uint8_t> row;
        std::vector<std::uint8_t> deflated;  // the filter byte and the row, a segment of its own
        uLong adler;                         // of the filter byte and the row
        // kKeptRun copies of the row, one segment, made when first needed:
        // deflate takes at most 258 bytes a symbol, and a long segment's
        // own codes make those symbols a few bits each.
        std::vector<std::uint8_t> deflatedRun;
        uLong runAdler = 0;
    };
    std::vector<Kept> kept;
    int pendingKept = -1;  // the kept row of the rows not yet put out
    int pendingRows = 0;

    ~State() {
        if (png != nullptr) png_destroy_write_struct(&png, &info);
        if (deflaterStarted) deflateEnd(&deflater);
        if (output.file != nullptr) std::fclose(output.file);
    }
};

PngWriter::PngWriter() = default;

PngWriter::~PngWriter() {
    Discard();
}

void PngWriter::Discard() {
    state_.reset();
}

bool PngWriter::Fail(const std::string &why) {
    error_ = path_ + ": " + why;
    Discard();
    return false;
}

// The writer failed with what libpng reported: the write that failed, or
// libpng's own message.
bool PngWriter::FailPng() {
    const int failure = state_->output.failure;
    if (failure != 0) return Fail(std::string("PNG: cannot write: ") + std::strerror(failure));
    return Fail(std::string("PNG: ") + state_->message);
}

bool PngWriter::WriteChunk(const char *type, const std::uint8_t *data, std::size_t size) {
    return PngWriteChunk(state_->png, type, data, size) || FailPng();
}

// Compressed bytes into the image data, an IDAT chunk whenever one is full.
bool PngWriter::Put(const std::uint8_t *bytes, std::size_t count) {
    std::vector<std::uint8_t> &chunk = state_->chunk;
    chunk.insert(chunk.end(), bytes, bytes + count);
    if (chunk.size() < kChunkBytes) return true;
    if (!WriteChunk("IDAT", chunk.data(), chunk.size())) return false;
    state_->chunk.clear();
    return true;
}

// Runs the deflater over its input with `mode` (Z_NO_FLUSH, Z_FULL_FLUSH,
// Z_FINISH) and puts out what it makes.
bool PngWriter::Flush(int mode) {
    z_stream &deflater = state_->deflater;
    std::vector<std::uint8_t> &out = state_->out;
    for (;;) {
        deflater.next_out = out.data();
        deflater.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&deflater, mode);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Fail("PNG: cannot compress");
        if (!Put(out.data(), out.size() - deflater.avail_out)) return false;
        if (mode == Z_FINISH ? result == Z_STREAM_END : deflater.avail_out != 0) return true;
    }
}

bool PngWriter::Open(const std::string &path, int width, int height, int channels) {
    Discard();
    path_ = path;
    error_.clear();
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3)) {
        error_ = path + ": bad picture size";
        return false;
    }
    state_ = std::make_unique<State>();
    State &state = *state_;
    state.output.file = std::fopen(path.c_str(), "wb");
    if (state.output.file == nullptr) return Fail(std::string("cannot create: ") + std::strerror(errno));
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.message, PngError, PngWarning);
    if (state.png != nullptr) state.info = png_create_info_struct(state.png);
    if (state.info == nullptr) return Fail("PNG: cannot start writing");
    png_set_write_fn(state.png, &state.output, PngWriteData, PngFlushData);
    state.deflaterStarted = StartDeflater(state.deflater);
    if (!state.deflaterStarted) return Fail("PNG: cannot start compressing");
    state.rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    state.height = height;
    state.filtered.resize(state.rowBytes + 1);
    state.above.assign(state.rowBytes, 0);  // the row above the first is zeros
    state.out.resize(kChunkBytes);
    if (!PngWriteHeader(state.png, state.info, width, height, channels)) return FailPng();
    return Put(kZlibHeader, sizeof kZlibHeader);
}

bool PngWriter::WriteRow(const std::uint8_t *row) {
    if (!state_) return false;
    if (state_->rows == state_->height) return Fail("PNG: a row beyond the picture's height");
    if (!PutKeptRows()) return false;
    State &state = *state_;
    if (state.keptAbove >= 0) {
        state.above = state.kept[static_cast<std::size_t>(state.keptAbove)].row;
        state.keptAbove = -1;
    }
    // Up: each byte less the byte above it, so that a picture's columns of
    // paper and of ink become runs.
    state.filtered[0] = kFilterUp;
    for (std::size_t at = 0; at < state.rowBytes; ++at)
        state.filtered[at + 1] = static_cast<std::uint8_t>(row[at] - state.above[at]);
    std::copy(row, row + state.rowBytes, state.above.begin());
    state.adler = adler32(state.adler, state.filtered.data(), static_cast<uInt>(state.filtered.size()));
    state.deflater.next_in = state.filtered.data();
    state.deflater.avail_in = static_cast<uInt>(state.filtered.size());
    state.unflushed = true;
    ++state.rows;
    return Flush(Z_NO_FLUSH);
}

int PngWriter::KeepRow(const std::uint8_t *row) {
    if (!state_) return -1;
    State &state = *state_;
    State::Kept kept;
    kept.row.assign(row, row + state.rowBytes);
    std::vector<std::uint8_t> input(1, kFilterNone);  // filtered by nothing: whatever the row above
    input.insert(input.end(), row, row + state.rowBytes);
    kept.adler = adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size()));
    if (!DeflateSegment(input, kept.deflated, state.out)) return -1;
    state.kept.push_back(std::move(kept));
    return static_cast<int>(state.kept.size()) - 1;
}

bool PngWriter::WriteKeptRow(int kept) {
    if (!state_) return false;
    if (state_->rows == state_->height) return Fail("PNG: a row beyond the picture's height");
    if (kept < 0 || kept >= static_cast<int>(state_->kept.size())) return Fail("PNG: no such kept row");
    if (state_->pendingKept != kept && !PutKeptRows()) return false;
    state_->pendingKept = kept;
    ++state_->pendingRows;
    ++state_->rows;
    return true;
}

// Puts out the kept rows written since the last row of another kind: runs
// of kKeptRun rows as one segment, the rest one by one.
bool PngWriter::PutKeptRows() {
    State &state = *state_;
    if (state.pendingRows == 0) return true;
    if (state.unflushed && !Flush(Z_FULL_FLUSH)) return false;
    state.unflushed = false;
    State::Kept &row = state.kept[static_cast<std::size_t>(state.pendingKept)];
    const std::size_t filteredBytes = state.rowBytes + 1;
    if (state.pendingRows >= kKeptRun && row.deflatedRun.empty()) {
        std::vector<std::uint8_t> input;
        input.reserve(filteredBytes * kKeptRun);
        for (int copy = 0; copy < kKeptRun; ++copy) {
            input.push_back(kFilterNone);
            input.insert(input.end(), row.row.begin(), row.row.end());
        }
        row.runAdler = adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size()));
        if (!DeflateSegment(input, row.deflatedRun, state.out)) return Fail("PNG: cannot compress");
    }
    for (; state.pendingRows >= kKeptRun; state.pendingRows -= kKeptRun) {
        state.adler =
            adler32_combine(state.adler, row.runAdler, static_cast<z_off_t>(filteredBytes * kKeptRun));
        if (!Put(row.deflatedRun.data(), row.deflatedRun.size())) return false;
    }
    for (; state.pendingRows > 0; --state.pendingRows) {
        state.adler = adler32_combine(state.adler, row.adler, static_cast<z_off_t>(filteredBytes));
        if (!Put(row.deflated.data(), row.deflated.size())) return false;
    }
    state.keptAbove = state.pendingKept;
    state.pendingKept = -1;
    return true;
}

bool PngWriter::Close() {
    if (!state_) return false;
    if (state_->rows != state_->height) return Fail("PNG: closed before its last row");
    if (!PutKeptRows() || !Flush(Z_FINISH)) return false;
    std::vector<std::uint8_t> checksum;
    PutBigEndian(checksum, static_cast<std::uint32_t>(state_->adler));
    if (!Put(checksum.data(), checksum.size())) return false;
    if (!state_->chunk.empty() && !WriteChunk("IDAT", state_->chunk.data(), state_->chunk.size()))
        return false;
    if (!WriteChunk("IEND", nullptr, 0)) return false;
    std::FILE *file = state_->output.file;
    state_->output.file = nullptr;
    const bool closed = std::fclose(file) == 0;
    if (!closed) return Fail(std::string("PNG: cannot write: ") + std::strerror(errno));
    Discard();
    return true;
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
