// SPDX-License-Identifier: Apache-2.0
// prepare_bench_page: makes one page of the page benchmark from real
// material, rendered by the host tools' own code (the picture reader, the
// fitted picture, separation and halftoning), and stores the raster lines
// that the host hands to OutputProduceTwo (see raster_file.h).
//
//   prepare_bench_page photo OUT PICTURE...   the pictures tiled two across
//                                            on an A4 page, standard mode
//   prepare_bench_page document OUT PICTURE   one picture (a rendered document
//                                            page) fitted to A4, standard mode
//   prepare_bench_page text OUT PICTURE       the same in the mono mode
//   prepare_bench_page blank OUT MODE         a white A4 page in MODE
//                                            (standard or mono)
//
// Pages are A4 at 600 dpi, the whole sheet (4960 x 7016 pixels), halftoned
// by error diffusion.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/raster_file.h"
#include "tools/io/image_io.h"
#include "tools/modes/print_modes.h"
#include "tools/render/page_raster.h"
#include "tools/sources/fitted_image.h"

namespace {

constexpr int kPageWidth = 4960;   // pixels: 8.27 in at 600 dpi
constexpr int kPageHeight = 7016;  // lines: 11.69 in at 600 dpi
constexpr int kDpi = 600;
constexpr int kSheetColumns = 2;
constexpr std::uint16_t kWhite = 65535;

// Pictures laid out in a grid of kSheetColumns columns and as many rows as
// they need, each fitted to its cell (aspect kept, centred, white around).
class PictureSheet final : public qzout::PageSource {
public:
    PictureSheet(const std::vector<qzout::Image> &pictures, int width, int height)
        : format_{width, height, kDpi, kDpi, qzout::ColourSpace::kRgb, 16},
          rows_((static_cast<int>(pictures.size()) + kSheetColumns - 1) / kSheetColumns),
          cellWidth_(width / kSheetColumns),
          cellHeight_(height / std::max(rows_, 1)),
          cellRow_(static_cast<std::size_t>(cellWidth_) * 3) {
        for (const qzout::Image &picture : pictures) {
            cells_.push_back(std::make_unique<qzout::FittedImage>(picture, cellWidth_, cellHeight_, kDpi));
        }
    }

    const qzout::SourceFormat &Format() const override { return format_; }

    bool Row(int y, std::uint16_t *rgb, std::string &error) override {
        std::fill(rgb, rgb + static_cast<std::size_t>(format_.width) * 3, kWhite);
        const int row = y / cellHeight_;
        if (row >= rows_) return true;
        for (int column = 0; column < kSheetColumns; ++column) {
            const auto cell = static_cast<std::size_t>(row * kSheetColumns + column);
            if (cell >= cells_.size()) break;
            if (!cells_[cell]->Row(y - row * cellHeight_, cellRow_.data(), error)) return false;
            std::copy(cellRow_.begin(), cellRow_.end(),
                      rgb + static_cast<std::size_t>(column) * cellWidth_ * 3);
        }
        return true;
    }

private:
    qzout::SourceFormat format_;
    int rows_;
    int cellWidth_;
    int cellHeight_;
    std::vector<std::unique_ptr<qzout::FittedImage>> cells_;
    std::vector<std::uint16_t> cellRow_;
};

bool Fail(const std::string &message) {
    std::fprintf(stderr, "prepare_bench_page: %s\n", message.c_str());
    return false;
}

// Renders `source` in `modeName` line by line into the raster file `path`.
bool RenderPage(qzout::PageSource &source, std::string_view modeName, const std::string &path) {
    const qzout::NamedMode *named = qzout::FindNamedMode(modeName);
    if (named == nullptr) return Fail("no print mode called " + std::string(modeName));
    const std::optional<qzout::JobFormat> format = qzout::LookUpJobFormat(named->mode);
    if (!format) return Fail("the print mode " + std::string(modeName) + " has no planes");
    const qzbench::RasterMode mode{named->mode.variantCode, named->mode.groupCode, named->mode.optionCode,
                                   named->mode.gradeCode,   format->planeCount,    format->bitsPerPixel};
    qzout::PageRasterizer raster(source, *format, qzout::DitherMethod::kErrorDiffusion);
    const qzout::PageSize size = raster.Size();
    qzbench::RasterPageWriter writer;
    if (!writer.Open(path, mode, size.width, size.height)) return Fail(writer.Error());
    std::vector<qzout::PlaneLineView> views(static_cast<std::size_t>(format->planeCount));
    std::vector<const std::uint8_t *> lines(views.size());
    std::string error;
    for (int y = 0; y < size.height; ++y) {
        if (!raster.Line(y, views, error)) return Fail("line " + std::to_string(y) + ": " + error);
        for (std::size_t plane = 0; plane < views.size(); ++plane) lines[plane] = views[plane].data;
        if (!writer.WriteLine(lines.data())) return Fail(writer.Error());
    }
    return writer.Close() || Fail(writer.Error());
}

bool LoadPictures(int count, char **paths, std::vector<qzout::Image> &pictures) {
    pictures.resize(static_cast<std::size_t>(count));
    std::string error;
    for (int i = 0; i < count; ++i) {
        if (!qzout::LoadImage(paths[i], pictures[static_cast<std::size_t>(i)], error)) return Fail(error);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: prepare_bench_page photo OUT PICTURE...\n"
                 "       prepare_bench_page document|text OUT PICTURE\n"
                 "       prepare_bench_page blank OUT standard|mono\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) return Usage();
    const std::string_view kind = argv[1];
    const std::string output = argv[2];
    std::vector<qzout::Image> pictures;
    bool done = false;
    if (kind == "photo") {
        if (!LoadPictures(argc - 3, argv + 3, pictures)) return 1;
        PictureSheet sheet(pictures, kPageWidth, kPageHeight);
        done = RenderPage(sheet, "standard", output);
    } else if (kind == "document" || kind == "text") {
        if (argc != 4) return Usage();
        if (!LoadPictures(1, argv + 3, pictures)) return 1;
        qzout::FittedImage page(pictures[0], kPageWidth, kPageHeight, kDpi);
        done = RenderPage(page, kind == "text" ? "mono" : "standard", output);
    } else if (kind == "blank") {
        if (argc != 4) return Usage();
        qzout::Image white;
        white.width = 1;
        white.height = 1;
        white.rgb.assign(3, kWhite);
        qzout::FittedImage page(white, kPageWidth, kPageHeight, kDpi);
        done = RenderPage(page, argv[3], output);
    } else {
        return Usage();
    }
    return done ? 0 : 1;
}
