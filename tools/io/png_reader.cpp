// SPDX-License-Identifier: Apache-2.0
#include "tools/io/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/io/picture_rows.h"
#include "tools/io/png_errors.h"

namespace qzout {
namespace {

constexpr std::uint8_t kPngSignature[kPngSignatureBytes] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Deflate codes at most 258 bytes in a symbol of at least two bits: no
// compressed stream of n bytes stands for more than 1032 x n bytes.
constexpr std::uint64_t kDeflateMostRatio = 1032;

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

// The picture after its signature; holds the setjmp. False with libpng's
// message (or the reader's) in `text`.
bool ReadPngAfterSignature(ByteSource &source, const PictureLimits &limits, Image &image,
                           std::vector<png_byte> &samples, std::vector<png_bytep> &rows, char *text) {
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
    png_set_sig_bytes(png, static_cast<int>(kPngSignatureBytes));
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

}  // namespace

bool IsPng(std::span<const std::uint8_t> first) {
    return first.size() >= kPngSignatureBytes &&
           std::memcmp(first.data(), kPngSignature, kPngSignatureBytes) == 0;
}

bool ReadPng(ByteSource &source, const PictureLimits &limits, Image &image, std::string &error) {
    std::vector<png_byte> samples;
    std::vector<png_bytep> rows;
    char text[kPngMessageSize] = {};
    if (ReadPngAfterSignature(source, limits, image, samples, rows, text)) return true;
    error = std::string("PNG: ") + (text[0] != '\0' ? text : "cannot read");
    return false;
}

}  // namespace qzout
