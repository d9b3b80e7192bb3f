// SPDX-License-Identifier: Apache-2.0
#include "tools/inspect/stream_render.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/io/png_writer.h"
#include "tools/modes/mode_fit.h"
#include "tools/sources/paper.h"

namespace qzout {
namespace {

constexpr int kAutoPreviewWidth = 1600;
constexpr std::uint8_t kPaperWhite = 255;
constexpr std::uint8_t kMarginGrey = 0xE0;
constexpr int kHighestResolution = *std::max_element(kPrintResolutions.begin(), kPrintResolutions.end());
static_assert(kHighestResolution == 1200);

int Ceiling(int pixels, int scale) {
    return (pixels + scale - 1) / scale;
}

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

char PlaneLetter(const DecodeFormat &format, int plane) {
    return PlaneLetters(format.planeCount)[static_cast<std::size_t>(plane)];
}

int TopLevel(const DecodeFormat &format, int plane) {
    return std::max(format.planes[static_cast<std::size_t>(plane)].levels - 1, 1);
}

// The levels of `plane` in slot `slot` of `band`; empty for a blank line.
const std::vector<std::uint8_t> &SlotLevels(const DecodedBand &band, int plane, int slot) {
    return band.planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(slot)];
}

// Whether `plane` has ink on slot `slot` of `band`: a line may be decoded
// with pixels that are all blank, which is written as paper.
bool Inked(const DecodedBand &band, int plane, int slot) {
    const std::vector<std::uint8_t> &levels = SlotLevels(band, plane, slot);
    return std::any_of(levels.begin(), levels.end(), [](std::uint8_t level) { return level != 0; });
}

}  // namespace

// One kind of picture, fed the lines of every page in order: Line is called
// exactly `height` times between BeginPage and EndPage.
class PictureRenderer::Output {
public:
    virtual ~Output() = default;
    virtual bool Open(std::string &error) = 0;
    virtual bool BeginPage(int page, std::string &error) = 0;
    // One page line: slot `slot` of `band`, or a blank line when band is null.
    virtual bool Line(const DecodedBand *band, int slot, std::string &error) = 0;
    virtual bool EndPage(std::string &error) = 0;
    virtual bool Close(std::string &error) = 0;
};

namespace {

// The colour preview: scale x scale page pixels averaged into one, a
// picture of each page (PagePicturePath names them). Blank lines only count
// towards their output row, and an output row of blank lines, a margin or
// a gap is one of the writer's kept rows, so the work of a page grows with
// its inked lines, not with its size.
class ColourPreview final : public PictureRenderer::Output {
public:
    ColourPreview(const DecodeFormat &format, std::array<int, 2> size, const PreviewOptions &options,
                  bool severalPages, std::string path)
        : format_(format),
          width_(size[0]),
          height_(size[1]),
          scale_(options.scale > 0
                     ? options.scale
                     : std::max(1, Ceiling(options.margins.left + size[0] + options.margins.right,
                                           kAutoPreviewWidth))),
          outWidth_(Ceiling(width_, scale_)),
          outPageRows_(Ceiling(height_, scale_)),
          leftOut_(Ceiling(options.margins.left, scale_)),
          topOut_(Ceiling(options.margins.top, scale_)),
          bottomOut_(Ceiling(options.margins.bottom, scale_)),
          fullWidth_(leftOut_ + outWidth_ + Ceiling(options.margins.right, scale_)),
          severalPages_(severalPages),
          path_(std::move(path)),
          line_(static_cast<std::size_t>(width_) * 3),
          sum_(static_cast<std::size_t>(outWidth_) * 3),
          row_(static_cast<std::size_t>(outWidth_) * 3),
          fullRow_(static_cast<std::size_t>(fullWidth_) * 3, kMarginGrey),
          marginRow_(static_cast<std::size_t>(fullWidth_) * 3, kMarginGrey) {}

    bool Open(std::string &) override { return true; }

    bool BeginPage(int page, std::string &error) override {
        const int outHeight = topOut_ + outPageRows_ + bottomOut_;
        if (!writer_.Open(PagePicturePath(path_, page + 1, severalPages_), fullWidth_, outHeight, 3)) {
            error = writer_.Error();
            return false;
        }
        margin_ = writer_.KeepRow(marginRow_.data());
        std::fill(row_.begin(), row_.end(), kPaperWhite);
        paper_ = writer_.KeepRow(Framed(row_.data()));
        for (int row = 0; row < topOut_; ++row) {
            if (!WriteKept(margin_, error)) return false;
        }
        return true;
    }

    bool Line(const DecodedBand *band, int slot, std::string &error) override {
        ++rowsIn_;
        if (band == nullptr || !AddInks(*band, slot)) ++blankRows_;
        return rowsIn_ < scale_ || EmitRow(error);
    }

    bool EndPage(std::string &error) override {
        if (rowsIn_ != 0 && !EmitRow(error)) return false;
        for (int row = 0; row < bottomOut_; ++row) {
            if (!WriteKept(margin_, error)) return false;
        }
        if (writer_.Close()) return true;
        error = writer_.Error();
        return false;
    }

    bool Close(std::string &) override { return true; }

private:
    // Adds one line's reflectance to the sums; false when no plane inks it.
    bool AddInks(const DecodedBand &band, int slot) {
        bool inked = false;
        for (int plane = 0; plane < format_.planeCount && !inked; ++plane) inked = Inked(band, plane, slot);
        if (!inked) return false;
        std::fill(line_.begin(), line_.end(), 1.0f);
        for (int plane = 0; plane < format_.planeCount; ++plane) {
            const std::vector<std::uint8_t> &levels = SlotLevels(band, plane, slot);
            const std::array<float, 3> reflectance = InkReflectance(PlaneLetter(format_, plane));
            const auto top = static_cast<float>(TopLevel(format_, plane));
            const int count = std::min(width_, static_cast<int>(levels.size()));
            for (int x = 0; x < count; ++x) {
                const std::uint8_t level = levels[static_cast<std::size_t>(x)];
                if (level == 0) continue;
                const float cover = std::min(level / top, 1.0f);
                for (int c = 0; c < 3; ++c)
                    line_[static_cast<std::size_t>(x * 3 + c)] *=
                        1.0f - cover * (1.0f - reflectance[static_cast<std::size_t>(c)]);
            }
        }
        for (int x = 0; x < width_; ++x) {
            for (int c = 0; c < 3; ++c)
                sum_[static_cast<std::size_t>((x / scale_) * 3 + c)] +=
                    line_[static_cast<std::size_t>(x * 3 + c)];
        }
        return true;
    }

    // Writes the output row of the lines taken since the last one: the
    // kept row of paper when none of them was inked.
    bool EmitRow(std::string &error) {
        if (blankRows_ == rowsIn_) {
            rowsIn_ = 0;
            blankRows_ = 0;
            return WriteKept(paper_, error);
        }
        for (int x = 0; x < outWidth_; ++x) {
            const int columns = std::min(scale_, width_ - x * scale_);
            const auto blank = static_cast<float>(columns * blankRows_);
            const auto area = static_cast<float>(columns * rowsIn_);
            for (int c = 0; c < 3; ++c) {
                const std::size_t at = static_cast<std::size_t>(x * 3 + c);
                row_[at] = ToByte((sum_[at] + blank) / area);
            }
        }
        std::fill(sum_.begin(), sum_.end(), 0.0f);
        rowsIn_ = 0;
        blankRows_ = 0;
        return Write(row_.data(), error);
    }

    // A row of the page between its margins, in fullRow_.
    const std::uint8_t *Framed(const std::uint8_t *row) {
        std::copy(row, row + row_.size(), fullRow_.begin() + static_cast<std::ptrdiff_t>(leftOut_) * 3);
        return fullRow_.data();
    }

    bool Write(const std::uint8_t *row, std::string &error) {
        if (writer_.WriteRow(Framed(row))) return true;
        error = writer_.Error();
        return false;
    }

    bool WriteKept(int kept, std::string &error) {
        if (writer_.WriteKeptRow(kept)) return true;
        error = writer_.Error();
        return false;
    }

    const DecodeFormat &format_;
    int width_, height_, scale_, outWidth_, outPageRows_;
    int leftOut_, topOut_, bottomOut_, fullWidth_;  // the margins and the whole row, in output pixels
    bool severalPages_;
    std::string path_;
    PngWriter writer_;
    std::vector<float> line_;  // one page line's reflectance, 3 per pixel
    std::vector<float> sum_;   // the inked lines' reflectance per output pixel
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> fullRow_;    // margins, then row_
    std::vector<std::uint8_t> marginRow_;  // a row of the margin above or below
    int margin_ = -1, paper_ = -1;         // the writer's kept rows: margin, blank page row
    int rowsIn_ = 0;                       // page lines taken into the output row
    int blankRows_ = 0;                    // of them blank
};

// One grey picture per page and plane, full resolution: every plane's
// picture of a page is open while the page's bands arrive. A line where a
// plane has no ink is the writer's kept row of paper, no work per pixel.
class PlanePictures final : public PictureRenderer::Output {
public:
    PlanePictures(const DecodeFormat &format, std::array<int, 2> size, std::string directory)
        : format_(format),
          width_(size[0]),
          height_(size[1]),
          directory_(std::move(directory)),
          writers_(static_cast<std::size_t>(format.planeCount)),
          paper_(static_cast<std::size_t>(format.planeCount), -1),
          row_(static_cast<std::size_t>(width_)),
          white_(static_cast<std::size_t>(width_), kPaperWhite) {}

    bool Open(std::string &error) override {
        std::error_code made;
        std::filesystem::create_directories(directory_, made);
        if (!made) return true;
        error = directory_ + ": cannot create: " + made.message();
        return false;
    }

    bool BeginPage(int page, std::string &error) override {
        for (int plane = 0; plane < format_.planeCount; ++plane) {
            const std::string path = directory_ + "/page-" + std::to_string(page + 1) + "-plane-" +
                                     std::to_string(plane) + "-" + PlaneLetter(format_, plane) + ".png";
            PngWriter &writer = writers_[static_cast<std::size_t>(plane)];
            if (!writer.Open(path, width_, height_, 1)) {
                error = writer.Error();
                return false;
            }
            paper_[static_cast<std::size_t>(plane)] = writer.KeepRow(white_.data());
        }
        return true;
    }

    bool Line(const DecodedBand *band, int slot, std::string &error) override {
        for (int plane = 0; plane < format_.planeCount; ++plane) {
            PngWriter &writer = writers_[static_cast<std::size_t>(plane)];
            const bool inked = band != nullptr && Inked(*band, plane, slot);
            if (inked) GreyRow(SlotLevels(*band, plane, slot), TopLevel(format_, plane));
            if (!(inked ? writer.WriteRow(row_.data())
                        : writer.WriteKeptRow(paper_[static_cast<std::size_t>(plane)]))) {
                error = writer.Error();
                return false;
            }
        }
        return true;
    }

    bool EndPage(std::string &error) override {
        for (PngWriter &writer : writers_) {
            if (!writer.Close()) {
                error = writer.Error();
                return false;
            }
        }
        return true;
    }

    bool Close(std::string &) override { return true; }

private:
    void GreyRow(const std::vector<std::uint8_t> &levels, int top) {
        std::fill(row_.begin(), row_.end(), kPaperWhite);
        const int count = std::min(width_, static_cast<int>(levels.size()));
        for (int x = 0; x < count; ++x) {
            row_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
                kPaperWhite - std::min(255, levels[static_cast<std::size_t>(x)] * 255 / top));
        }
    }

    const DecodeFormat &format_;
    int width_, height_;
    std::string directory_;
    std::vector<PngWriter> writers_;
    std::vector<int> paper_;  // each writer's kept row of paper
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> white_;
};

}  // namespace

std::array<float, 3> InkReflectance(char letter) {
    for (const Ink &ink : kInks) {
        if (ink.letter == letter) return ink.reflectance;
    }
    return kInks[3].reflectance;
}

std::string PagePicturePath(const std::string &path, int pageNumber, bool severalPages) {
    const std::string number = std::to_string(pageNumber);
    if (const std::size_t mark = path.find("%d"); mark != std::string::npos)
        return path.substr(0, mark) + number + path.substr(mark + 2);
    if (!severalPages) return path;
    // Before the extension of the file's own name, where it has one.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool extension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return extension ? path.substr(0, dot) + "-" + number + path.substr(dot) : path + "-" + number;
}

int ChosenPages(const StreamTotals &totals, const PictureRequest &request) {
    if (!request.pageChosen) return totals.pages;
    int chosen = 0;
    for (int page = 0; page < totals.pages; ++page) chosen += request.pageChosen(page) ? 1 : 0;
    return chosen;
}

std::array<int, 2> LargestPicturePage() {
    const PaperExtent paper = LargestPaper();
    return {PointsAsPixels(paper.widthPoints, kHighestResolution),
            PointsAsPixels(paper.heightPoints, kHighestResolution)};
}

// One side of the pictures' page: the side asked for; else the printable
// page's where the ink lies within it (what the decoded lines add beyond
// it is the packing's and the last band's blank padding); else the
// decoded lines' extent, at least the printable page's.
std::int64_t PictureSide(int asked, std::int64_t ink, std::int64_t decoded, int printable) {
    if (asked > 0) return asked;
    if (printable > 0 && ink <= printable) return printable;
    return std::max<std::int64_t>(decoded, printable);
}

std::array<int, 2> PictureSize(const StreamTotals &totals, const PreviewOptions &options) {
    const std::int64_t width = PictureSide(
        options.width, totals.inkWidth, std::min(totals.widestLine, kMaxDecodedLine), options.printableWidth);
    const std::int64_t height =
        PictureSide(options.height, totals.inkLines, totals.longestPage, options.printableHeight);
    return {static_cast<int>(std::max<std::int64_t>(width, 1)),
            static_cast<int>(std::clamp<std::int64_t>(height, 1, std::int64_t{kMaxPreviewPageLines} + 1))};
}

bool CheckPictureSize(const StreamTotals &totals, const DecodeFormat &format, const PictureRequest &request,
                      std::string &error) {
    if (totals.pages == 0) {
        error = "the stream holds no page to picture";
        return false;
    }
    const std::array<int, 2> largest = LargestPicturePage();
    // The pictures cost the page's decoded lines, blank pixels included,
    // whatever part of them is shown: those are refused first.
    std::array<int, 2> size{
        request.options.width > 0 ? request.options.width : std::min(totals.widestLine, kMaxDecodedLine),
        static_cast<int>(
            std::min<std::int64_t>(request.options.height > 0 ? request.options.height : totals.longestPage,
                                   std::int64_t{kMaxPreviewPageLines} + 1))};
    const std::array<int, 2> decoded = size;
    if (size[0] <= largest[0] && size[1] <= largest[1]) size = PictureSize(totals, request.options);
    if (size[0] > largest[0] || size[1] > largest[1]) {
        const std::int64_t lines =
            size[1] > kMaxPreviewPageLines ? std::max(totals.inkLines, totals.longestPage) : size[1];
        error = "a page of " + std::to_string(size[0]) + " x " + std::to_string(lines) +
                " pixels is larger than any the printer prints: the pictures take at most " +
                std::to_string(largest[0]) + " x " + std::to_string(largest[1]) + " (the largest paper at " +
                std::to_string(kHighestResolution) + " dpi; --width and --height cut the pictures)";
        return false;
    }
    // Each page is a picture of its own: the limit is the plane pictures'.
    const std::int64_t lines = std::int64_t{std::max(size[1], decoded[1])} * ChosenPages(totals, request);
    const std::int64_t planePixels = lines * std::max(size[0], decoded[0]) * format.planeCount;
    if (!request.planesDirectory.empty() && planePixels > kMaxPlanePicturePixels) {
        error = "the plane pictures would hold " + std::to_string(planePixels) + " pixels, more than the " +
                std::to_string(kMaxPlanePicturePixels) + " they take";
        return false;
    }
    return true;
}

PictureRenderer::PictureRenderer(const DecodeFormat &format, const StreamTotals &totals,
                                 const PictureRequest &request)
    : format_(format), size_(PictureSize(totals, request.options)), pageChosen_(request.pageChosen) {
    if (!request.previewPath.empty()) {
        outputs_.push_back(std::make_unique<ColourPreview>(format, size_, request.options, totals.pages > 1,
                                                           request.previewPath));
    }
    if (!request.planesDirectory.empty())
        outputs_.push_back(std::make_unique<PlanePictures>(format, size_, request.planesDirectory));
}

PictureRenderer::~PictureRenderer() = default;

bool PictureRenderer::Fail(const std::string &error) {
    if (error_.empty()) error_ = error;
    return false;
}

bool PictureRenderer::Open(std::string &error) {
    for (const std::unique_ptr<Output> &output : outputs_) {
        if (!output->Open(error)) return Fail(error);
    }
    return true;
}

void PictureRenderer::OnCommand(const StreamCommand &command) {
    if (command.letter != 'I' || !error_.empty()) return;
    EndPage();
    page_ = -1;
    if (pageChosen_ && !pageChosen_(command.page)) return;
    page_ = command.page;
    line_ = 0;
    std::string error;
    for (const std::unique_ptr<Output> &output : outputs_) {
        if (!output->BeginPage(page_, error)) Fail(error);
    }
}

void PictureRenderer::OnBand(int, const DecodedBand &band) {
    if (page_ < 0) return;
    BlankLinesUpTo(band.firstLine);
    const int height = static_cast<int>(band.planes.empty() ? 0 : band.planes.front().size());
    std::string error;
    for (int slot = 0; slot < height && line_ < size_[1] && error_.empty(); ++slot, ++line_) {
        for (const std::unique_ptr<Output> &output : outputs_) {
            if (!output->Line(&band, slot, error)) Fail(error);
        }
    }
}

void PictureRenderer::BlankLinesUpTo(std::int64_t line) {
    std::string error;
    for (const std::int64_t end = std::min<std::int64_t>(line, size_[1]); line_ < end && error_.empty();
         ++line_) {
        for (const std::unique_ptr<Output> &output : outputs_) {
            if (!output->Line(nullptr, 0, error)) Fail(error);
        }
    }
}

void PictureRenderer::EndPage() {
    if (page_ < 0 || !error_.empty()) return;
    BlankLinesUpTo(size_[1]);
    std::string error;
    for (const std::unique_ptr<Output> &output : outputs_) {
        if (error_.empty() && !output->EndPage(error)) Fail(error);
    }
}

bool PictureRenderer::Close(std::string &error) {
    EndPage();
    page_ = -1;
    for (const std::unique_ptr<Output> &output : outputs_) {
        std::string closing;
        if (!output->Close(closing)) Fail(closing);
    }
    if (error_.empty()) return true;
    error = error_;
    return false;
}

}  // namespace qzout
