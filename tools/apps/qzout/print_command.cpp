// qzout print: each picture (or the test page) fitted to the page, rendered
// into the print mode's planes and driven through the library into a stream
// file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/apps/qzout/commands.h"
#include "tools/apps/qzout/options.h"
#include "tools/host/job_driver.h"
#include "tools/host/mode_options.h"
#include "tools/host/print_modes.h"
#include "tools/io/image_io.h"
#include "tools/render/halftone.h"
#include "tools/render/rendered_pages.h"
#include "tools/sources/fitted_image.h"
#include "tools/sources/paper.h"
#include "tools/sources/test_page.h"

namespace qzout {
namespace {

constexpr double kProgressAfterSeconds = 0.5;
constexpr double kProgressEverySeconds = 0.1;
constexpr int kPrintDefaultDpi = 600;

// What the command line asks print to do.
struct PrintRequest {
    ModeChoice mode;
    JobSettings settings;
    std::vector<std::string> images;
    std::string output;
    Paper paper = Paper::kA4;
    int dpi = kPrintDefaultDpi;
    int copies = 1;
    int pageMode = 0;
    DitherMethod dither = DitherMethod::kErrorDiffusion;
    bool quiet = false;
};

// Takes one of print's own options into `request`.
bool TakePrintOption(OptionId id, std::string_view value, PrintRequest &request, std::string &error) {
    const std::string name = OptionName(id);
    switch (id) {
        case OptionId::kOutput:
            request.output = value;
            return true;
        case OptionId::kAlternate:
            request.settings.alternate = true;
            return true;
        case OptionId::kBand8:
            request.settings.band8 = true;
            return true;
        case OptionId::kPageMode:
            return ParseWholeNumber(name, value, kCodeLow, kCodeHigh, request.pageMode, error);
        case OptionId::kPaper:
            if (ParsePaper(value, request.paper)) return true;
            error = name + " " + std::string(value) + ": expected a4 or letter";
            return false;
        case OptionId::kDpi:
            if (!ParseWholeNumber(name, value, 1, 100000, request.dpi, error)) return false;
            if (request.dpi == 300 || request.dpi == 600 || request.dpi == 1200) return true;
            error = name + " " + std::to_string(request.dpi) + ": expected 300, 600 or 1200";
            return false;
        case OptionId::kCopies:
            return ParseWholeNumber(name, value, 1, 10000, request.copies, error);
        case OptionId::kDither:
            if (value == "diffusion" || value == "ordered") {
                request.dither = value == "ordered" ? DitherMethod::kOrdered : DitherMethod::kErrorDiffusion;
                return true;
            }
            error = name + " " + std::string(value) + ": expected diffusion or ordered";
            return false;
        default:
            request.quiet = true;
            return true;
    }
}

bool ReadPrintArguments(int argc, char **argv, PrintRequest &request, std::string &error) {
    const std::vector<OptionSpec> options = OptionsOf(Command::kPrint);
    CommandLine line(argc, argv, options);
    for (Argument argument = line.Next(); argument.kind != ArgumentKind::kEnd; argument = line.Next()) {
        if (!Usable(argument, "print", error)) return false;
        if (argument.kind == ArgumentKind::kOperand) {
            request.images.emplace_back(argument.value);
            continue;
        }
        const auto id = static_cast<OptionId>(argument.id);
        const std::optional<ModeSetting> setting = ModeSettingOf(id);
        const bool taken =
            setting ? ApplyModeSetting(*setting, OptionName(id), argument.value, request.mode, error)
                    : TakePrintOption(id, argument.value, request, error);
        if (!taken) return false;
    }
    if (request.output.empty()) {
        error = "print needs -o OUT";
        return false;
    }
    return true;
}

// The pages qzout prints: every picture fitted to the printable page, each
// `copies` times, or the test page `copies` times; `pageCount` in all.
class PrintedDocument final : public DocumentSource {
public:
    PrintedDocument(const std::vector<Image> &pictures, int copies, int pageCount,
                    const PageGeometry &geometry, std::string caption)
        : pictures_(pictures),
          copies_(copies),
          pageCount_(pageCount),
          geometry_(geometry),
          caption_(std::move(caption)) {}

    std::unique_ptr<PageSource> NextPage(std::string &) override {
        if (next_ == pageCount_) return nullptr;
        const int page = next_++;
        if (pictures_.empty()) {
            return std::make_unique<TestPage>(geometry_.width, geometry_.height, caption_, geometry_.dpi);
        }
        const Image &picture = pictures_[static_cast<std::size_t>(page / copies_)];
        return std::make_unique<FittedImage>(picture, geometry_.width, geometry_.height, geometry_.dpi);
    }

private:
    const std::vector<Image> &pictures_;
    int copies_;
    int pageCount_;
    PageGeometry geometry_;
    std::string caption_;
    int next_ = 0;
};

// "A4 600 DPI - 6 PLANES C M Y K LC LM": the test page's caption.
std::string TestPageCaption(const PrintRequest &request, const JobFormat &format) {
    std::string inks;
    for (const char letter : PlaneLetters(format.planeCount)) {
        inks += letter == 'c' ? " LC" : letter == 'm' ? " LM" : std::string(" ") + letter;
    }
    return std::string(request.paper == Paper::kA4 ? "A4" : "LETTER") + " " + std::to_string(request.dpi) +
           " DPI - " + std::to_string(format.planeCount) + " PLANES" + inks;
}

class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)), start_(Clock::now()) {}
    void Update(int page, int pages, int line, int lines) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (Seconds(now - start_) < kProgressAfterSeconds || Seconds(now - last_) < kProgressEverySeconds)
            return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rpage %d/%d  line %d/%d  (%d%%)   ", page + 1, pages, line, lines,
                     lines > 0 ? static_cast<int>(100LL * line / lines) : 100);
    }
    void Clear() {
        if (shown_) std::fprintf(stderr, "\r%60s\r", "");
    }
    double Elapsed() const { return Seconds(Clock::now() - start_); }

private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::duration duration) {
        return std::chrono::duration<double>(duration).count();
    }
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_{};
};

// 1234567 as "1,234,567".
std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

void ReportJob(const JobStats &stats, const PageGeometry &geometry, const JobFormat &format, double seconds,
               const std::string &output) {
    const double ratio = stats.rasterBytes != 0 ? 100.0 * static_cast<double>(stats.streamBytes) /
                                                      static_cast<double>(stats.rasterBytes)
                                                : 0.0;
    std::printf("printed %d %s (%d x %d pixels at %d dpi), %s\n", stats.pages,
                stats.pages == 1 ? "page" : "pages", geometry.width, geometry.height, geometry.dpi,
                DescribeFormat(format).c_str());
    std::printf("raster bytes in %s, stream bytes out %s (%.2f %% of the raster), %.2f s\n",
                Grouped(stats.rasterBytes).c_str(), Grouped(stats.streamBytes).c_str(), ratio, seconds);
    std::printf("stream: %s\n", output.c_str());
}

}  // namespace

int Print(int argc, char **argv) {
    PrintRequest request;
    std::string error;
    if (!ReadPrintArguments(argc, argv, request, error)) return Usage(error);
    JobSettings settings = request.settings;
    settings.mode = request.mode.Resolve();
    settings.pageModeCode = static_cast<std::int16_t>(request.pageMode);

    const std::optional<JobFormat> looked = LookUpJobFormat(settings.mode);
    // A print mode without planes still goes to the library, whose set-up
    // refusal is the answer the host reports.
    const JobFormat format = looked.value_or(JobFormat{});
    std::vector<Image> pictures(request.images.size());
    for (std::size_t i = 0; i < request.images.size(); ++i) {
        if (!LoadImage(request.images[i], pictures[i], error)) return Fail(error);
    }
    const PageGeometry geometry = MakeGeometry(request.paper, request.dpi);
    const int sources = std::max<int>(1, static_cast<int>(pictures.size()));
    const int pageCount = looked ? sources * request.copies : 0;
    PrintedDocument document(pictures, request.copies, pageCount, geometry, TestPageCaption(request, format));
    RenderedPages pages(document, format, request.dither);

    const std::string &output = request.output;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) return Fail(output + ": cannot create");
    const StreamSink sink = [&out](const std::uint8_t *bytes, std::size_t count) {
        out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(count));
        return static_cast<bool>(out);
    };
    ProgressLine progress(!request.quiet);
    const ProgressFn onProgress = [&](int page, int line, int lines) {
        progress.Update(page, pageCount, line, lines);
    };
    JobStats stats;
    const bool ran = RunJob(settings, format, pages, sink, stats, error, onProgress);
    progress.Clear();
    out.close();
    if (ran && !looked) {
        error = "the library accepted " + DescribeCodes(settings.mode) +
                ", which the print-mode table gives no planes";
    }
    if (!ran || !looked) {
        std::remove(output.c_str());
        return Fail(error);
    }
    if (!out) return Fail(output + ": cannot write");
    if (!request.quiet) ReportJob(stats, geometry, format, progress.Elapsed(), output);
    return kExitDone;
}

}  // namespace qzout
