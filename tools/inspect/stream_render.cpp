#include "tools/inspect/stream_render.h"

#include "tools/io/image_io.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace qzout {
namespace {

constexpr int kAutoPreviewWidth = 1600;
constexpr int kPageGapRows = 16;
constexpr std::uint8_t kGapGrey = 0x80;
constexpr std::int64_t kMaxPictureLines = 1 << 20;

struct Ink {
    char letter;
    std::array<float, 3> reflectance;
};

// Ink reflectances, red, green, blue: near the ideal inks that the
// separation assumes, each absorbing a little outside its own band as real
// inks do. The light inks absorb 40 % of what their dark inks absorb; red
// and green absorb like magenta over yellow and cyan over yellow.
// clang-format off
constexpr std::array<Ink, 8> kInks{{
    {'C', {0.05f, 0.85f, 0.97f}},
    {'M', {0.95f, 0.10f, 0.75f}},
    {'Y', {0.98f, 0.95f, 0.08f}},
    {'K', {0.06f, 0.06f, 0.07f}},
    {'c', {0.62f, 0.94f, 0.99f}},
    {'m', {0.98f, 0.64f, 0.90f}},
    {'R', {0.93f, 0.10f, 0.08f}},
    {'G', {0.05f, 0.85f, 0.08f}},
}};
// clang-format on

std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Multiplies one page line's ink transmission into rgb (3 floats a pixel).
void ApplyInks(const DecodedPage &page, std::int64_t line, const DecodeFormat &format, int width,
               float *rgb) {
    for (int plane = 0; plane < format.planeCount; ++plane) {
        const std::vector<std::uint8_t> *levels = page.LineLevels(plane, line);
        if (levels == nullptr || levels->empty()) continue;
        const char letter = PlaneLetters(format.planeCount)[static_cast<std::size_t>(plane)];
        const std::array<float, 3> reflectance = InkReflectance(letter);
        const float top =
            static_cast<float>(std::max(format.planes[static_cast<std::size_t>(plane)].levels - 1, 1));
        const int count = std::min(width, static_cast<int>(levels->size()));
        for (int x = 0; x < count; ++x) {
            const std::uint8_t level = (*levels)[static_cast<std::size_t>(x)];
            if (level == 0) continue;
            const float cover = std::min(level / top, 1.0f);
            for (int c = 0; c < 3; ++c)
                rgb[x * 3 + c] *= 1.0f - cover * (1.0f - reflectance[static_cast<std::size_t>(c)]);
        }
    }
}

bool CheckSize(const std::array<int, 2> &size, std::size_t pages, std::string &error) {
    if (size[0] <= 0 || size[1] <= 0 ||
        static_cast<std::int64_t>(size[1]) * static_cast<std::int64_t>(std::max<std::size_t>(pages, 1)) >
            kMaxPictureLines) {
        error = "picture size " + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " out of range";
        return false;
    }
    return true;
}

}  // namespace

std::array<float, 3> InkReflectance(char letter) {
    for (const Ink &ink : kInks) {
        if (ink.letter == letter) return ink.reflectance;
    }
    return kInks[3].reflectance;
}

std::array<int, 2> PictureSize(const DecodedStream &stream, const PreviewOptions &options) {
    int width = options.width > 0 ? options.width : stream.widestLine;
    std::int64_t height = options.height;
    if (height <= 0) {
        for (const DecodedPage &page : stream.pages) height = std::max(height, page.lineCount);
    }
    width = std::max(width, 1);
    height = std::clamp<std::int64_t>(height, 1, kMaxPictureLines + 1);
    return {width, static_cast<int>(height)};
}

bool WritePreviewPng(const DecodedStream &stream, const DecodeFormat &format, const PreviewOptions &options,
                     const std::string &path, std::string &error) {
    const std::array<int, 2> size = PictureSize(stream, options);
    if (!CheckSize(size, stream.pages.size(), error)) return false;
    const int width = size[0], height = size[1];
    const int scale =
        options.scale > 0 ? options.scale : std::max(1, (width + kAutoPreviewWidth - 1) / kAutoPreviewWidth);
    const int outWidth = (width + scale - 1) / scale;
    const int outPageRows = (height + scale - 1) / scale;
    const int pages = std::max<int>(1, static_cast<int>(stream.pages.size()));
    const int outHeight = pages * outPageRows + (pages - 1) * kPageGapRows;

    PngWriter writer;
    if (!writer.Open(path, outWidth, outHeight, 3)) {
        error = writer.Error();
        return false;
    }
    std::vector<float> line(static_cast<std::size_t>(width) * 3);
    std::vector<float> sum(static_cast<std::size_t>(outWidth) * 3);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(outWidth) * 3);
    const std::vector<std::uint8_t> gap(row.size(), kGapGrey);
    for (int pageIndex = 0; pageIndex < pages; ++pageIndex) {
        if (pageIndex > 0) {
            for (int g = 0; g < kPageGapRows; ++g) {
                if (!writer.WriteRow(gap.data())) {
                    error = writer.Error();
                    return false;
                }
            }
        }
        const DecodedPage *page = pageIndex < static_cast<int>(stream.pages.size())
                                      ? &stream.pages[static_cast<std::size_t>(pageIndex)]
                                      : nullptr;
        for (int outY = 0; outY < outPageRows; ++outY) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            int rowsIn = 0;
            for (int y = outY * scale; y < std::min((outY + 1) * scale, height); ++y, ++rowsIn) {
                std::fill(line.begin(), line.end(), 1.0f);
                if (page != nullptr) ApplyInks(*page, y, format, width, line.data());
                for (int x = 0; x < width; ++x) {
                    for (int c = 0; c < 3; ++c)
                        sum[static_cast<std::size_t>((x / scale) * 3 + c)] +=
                            line[static_cast<std::size_t>(x * 3 + c)];
                }
            }
            for (int x = 0; x < outWidth; ++x) {
                const int columns = std::min(scale, width - x * scale);
                const float area = static_cast<float>(columns * rowsIn);
                for (int c = 0; c < 3; ++c)
                    row[static_cast<std::size_t>(x * 3 + c)] =
                        ToByte(sum[static_cast<std::size_t>(x * 3 + c)] / area);
            }
            if (!writer.WriteRow(row.data())) {
                error = writer.Error();
                return false;
            }
        }
    }
    if (!writer.Close()) {
        error = writer.Error();
        return false;
    }
    return true;
}

bool WritePlanePngs(const DecodedStream &stream, const DecodeFormat &format, const PreviewOptions &options,
                    const std::string &directory, std::string &error) {
    const std::array<int, 2> size = PictureSize(stream, options);
    if (!CheckSize(size, 1, error)) return false;
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    if (made) {
        error = directory + ": cannot create: " + made.message();
        return false;
    }
    const int width = size[0], height = size[1];
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (std::size_t pageIndex = 0; pageIndex < stream.pages.size(); ++pageIndex) {
        const DecodedPage &page = stream.pages[pageIndex];
        for (int plane = 0; plane < format.planeCount; ++plane) {
            const char letter = PlaneLetters(format.planeCount)[static_cast<std::size_t>(plane)];
            const std::string path = directory + "/page-" + std::to_string(pageIndex + 1) + "-plane-" +
                                     std::to_string(plane) + "-" + letter + ".png";
            const int top = std::max(format.planes[static_cast<std::size_t>(plane)].levels - 1, 1);
            PngWriter writer;
            bool ok = writer.Open(path, width, height, 1);
            for (int y = 0; ok && y < height; ++y) {
                std::fill(row.begin(), row.end(), std::uint8_t{255});
                if (const std::vector<std::uint8_t> *levels = page.LineLevels(plane, y)) {
                    const int count = std::min(width, static_cast<int>(levels->size()));
                    for (int x = 0; x < count; ++x) {
                        row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
                            255 - std::min(255, (*levels)[static_cast<std::size_t>(x)] * 255 / top));
                    }
                }
                ok = writer.WriteRow(row.data());
            }
            if (ok) ok = writer.Close();
            if (!ok) {
                error = writer.Error();
                return false;
            }
        }
    }
    return true;
}

}  // namespace qzout
