// SPDX-License-Identifier: Apache-2.0
// qzout print: each picture (or the test page) fitted to the page, each PDF
// or PostScript document rendered by Ghostscript page by page, all rendered
// into the print mode's planes and driven through the library into a stream
// file that replaces OUT only when the job succeeds.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/apps/qzout/commands.h"
#include "tools/apps/qzout/options.h"
#include "tools/documents/document.h"
#include "tools/documents/document_kind.h"
#include "tools/documents/ghostscript_document.h"
#include "tools/documents/page_ranges.h"
#include "tools/host/job_driver.h"
#include "tools/host/mode_options.h"
#include "tools/io/image_io.h"
#include "tools/modes/mode_fit.h"
#include "tools/modes/print_modes.h"
#include "tools/modes/same_name.h"
#include "tools/render/halftone.h"
#include "tools/render/rendered_pages.h"
#include "tools/sources/fitted_image.h"
#include "tools/sources/paper.h"
#include "tools/sources/print_scaling.h"
#include "tools/sources/test_page.h"
#include "tools/system/output_file.h"
#include "tools/system/write_all.h"

namespace qzout {
namespace {

// Set by SIGINT, SIGTERM or SIGHUP: the job stops at its next write or
// wait, its output is discarded and Ghostscript is ended, so that nothing
// is left behind. (A signal handler can reach nothing but such a flag.)
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// Stops on the signals that end a program from the terminal or a service
// manager; no SA_RESTART, so that a wait is interrupted.
void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (const int stopping : {SIGINT, SIGTERM, SIGHUP}) sigaction(stopping, &action, nullptr);
    // A pipe or device whose reader goes away is a write error to report,
    // not a signal that ends qzout (Ghostscript gets the default back).
    std::signal(SIGPIPE, SIG_IGN);
}

constexpr double kProgressAfterSeconds = 0.5;
constexpr double kProgressEverySeconds = 0.1;
constexpr int kPrintDefaultDpi = 600;
constexpr int kMaxThreads = 256;
constexpr double kSecondsPerMinute = 60.0;

int DefaultThreads() {
    return DefaultRenderThreads(kMaxThreads);
}

// What the command line asks print to do.
struct PrintRequest {
    ModeChoice mode;
    JobSettings settings;
    std::vector<std::string> inputs;  // pictures and documents, in order
    std::string output;
    PageSelection pages;
    const PaperSize *paper = &DefaultPaper();
    int dpi = kPrintDefaultDpi;
    int copies = 1;
    int pageMode = 0;
    DitherMethod dither = DitherMethod::kErrorDiffusion;
    bool quiet = false;
    PrintScaling scaling = PrintScaling::kAuto;  // how documents' pages meet the paper
    Orientation orientation = Orientation::kAsPage;
    bool help = false;
    int threads = DefaultThreads();
    int gsProcesses = DefaultGhostscriptProcesses();
    DocumentLimits limits;
};

// The largest value each limit option takes: a day, a terabyte, a million
// pages.
constexpr int kMostSeconds = 86400;
constexpr int kMostMegabytes = 1 << 20;
constexpr int kMostPages = 1000000;
constexpr int kMaxGhostscriptProcesses = 64;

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
            return TakePaper(value, request.paper, error);
        case OptionId::kDpi:
            if (!ParseWholeNumber(name, value, 1, 100000, request.dpi, error)) return false;
            for (const int dpi : kPrintResolutions) {
                if (request.dpi == dpi) return true;
            }
            error = name + " " + std::to_string(request.dpi) + ": expected 300, 600 or 1200";
            return false;
        case OptionId::kCopies:
            return ParseWholeNumber(name, value, 1, 10000, request.copies, error);
        case OptionId::kPages:
            return ParsePageSelection(name, value, request.pages, error);
        case OptionId::kDither:
            if (SameIgnoringCase(value, "diffusion") || SameIgnoringCase(value, "ordered")) {
                request.dither = SameIgnoringCase(value, "ordered") ? DitherMethod::kOrdered
                                                                    : DitherMethod::kErrorDiffusion;
                return true;
            }
            error = name + " " + std::string(value) + ": expected diffusion or ordered";
            return false;
        case OptionId::kThreads:
            return ParseWholeNumber(name, value, 1, kMaxThreads, request.threads, error);
        case OptionId::kGsProcesses:
            return ParseWholeNumber(name, value, 1, kMaxGhostscriptProcesses, request.gsProcesses, error);
        case OptionId::kFitToPage:
            request.scaling = PrintScaling::kFit;
            return true;
        case OptionId::kScaling:
            if (const std::optional<PrintScaling> scaling = FindPrintScaling(value)) {
                request.scaling = *scaling;
                return true;
            }
            error = name + " " + std::string(value) + ": expected one of " + std::string(PrintScalingNames());
            return false;
        case OptionId::kOrientation:
            if (const std::optional<Orientation> orientation = FindOrientation(value)) {
                request.orientation = *orientation;
                return true;
            }
            error = name + " " + std::string(value) + ": expected one of " + std::string(OrientationNames()) +
                    " (or IPP's 3 to 7)";
            return false;
        case OptionId::kHelp:
            request.help = true;
            return true;
        case OptionId::kMaxMemory:
            return ParseWholeNumber(name, value, 1, kMostMegabytes, request.limits.memoryMegabytes, error);
        case OptionId::kMaxCpu:
            return ParseWholeNumber(name, value, 1, kMostSeconds, request.limits.cpuSeconds, error);
        case OptionId::kMaxPages:
            return ParseWholeNumber(name, value, 1, kMostPages, request.limits.pages, error);
        case OptionId::kPageTimeout:
            return ParseWholeNumber(name, value, 1, kMostSeconds, request.limits.pageSeconds, error);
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
            request.inputs.emplace_back(argument.value);
            continue;
        }
        const auto id = static_cast<OptionId>(argument.id);
        const std::optional<ModeSetting> setting = ModeSettingOf(id);
        const bool taken =
            setting ? ApplyModeSetting(*setting, OptionName(id), argument.value, request.mode, error)
                    : TakePrintOption(id, argument.value, request, error);
        if (!taken) return false;
    }
    if (request.help) return true;
    if (request.output.empty()) {
        error = "print needs -o OUT";
        return false;
    }
    return true;
}

// "-": standard input as FILE, standard output as -o.
constexpr std::string_view kStandardStream = "-";

// Standard input, copied into a file of a private temporary folder (a
// renderer seeks in a PDF, and the input is sniffed, then read again);
// file and folder are removed when it goes.
class StandardInputCopy {
public:
    StandardInputCopy() = default;
    StandardInputCopy(const StandardInputCopy &) = delete;
    StandardInputCopy &operator=(const StandardInputCopy &) = delete;
    ~StandardInputCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

    bool Make(std::string &error) {
        std::error_code failed;
        std::string folder = (std::filesystem::temp_directory_path(failed) / "qzout-XXXXXX").string();
        if (failed) folder = "/tmp/qzout-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            return Failed("cannot make a temporary folder " + folder, error);
        folder_ = folder;
        path_ = folder_ + "/standard-input";
        const int copy = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (copy < 0) {
            const std::string where = path_;
            path_.clear();
            return Failed("cannot create " + where, error);
        }
        const bool copied = CopyInto(copy, error);
        ::close(copy);
        return copied;
    }

    const std::string &Path() const { return path_; }

private:
    bool CopyInto(int copy, std::string &error) {
        std::vector<std::uint8_t> block(1 << 16);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
            if (got < 0 && errno == EINTR && stopRequested == 0) continue;
            if (got < 0) return Failed("standard input: cannot read", error);
            if (got == 0) return true;
            std::string reason;
            if (!WriteAll(copy, block.data(), static_cast<std::size_t>(got), reason)) {
                error = path_ + ": cannot write the copy of standard input: " + reason;
                return false;
            }
        }
    }

    static bool Failed(const std::string &what, std::string &error) {
        error = what + ": " + std::strerror(errno);
        return false;
    }

    std::string folder_;
    std::string path_;
};

// Writes all of `bytes` to standard output; false with the reason.
bool WriteStandardOutput(const std::uint8_t *bytes, std::size_t count, std::string &error) {
    std::string reason;
    if (WriteAll(STDOUT_FILENO, bytes, count, reason)) return true;
    error = "standard output: cannot write: " + reason;
    return false;
}

// Whether the file at `path` looks like text: its first bytes hold no NUL
// and no control character but tab, line and page ends.
bool LooksLikeText(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char head[512];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got == 0) return false;
    for (std::size_t k = 0; k < got; ++k) {
        const unsigned char c = head[k];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    }
    return true;
}

// One file given to print: a picture, loaded, or a document rendered as
// its pages are asked for.
struct PrintInput {
    Image picture;
    std::unique_ptr<Document> document;
};

// The pages qzout prints, in the order of the inputs: every picture fitted
// to the printable page `copies` times, every document's selected pages
// (copies of a document are the whole selection again), or the test page
// `copies` times when no input is given. None at all with `empty`.
class PrintedDocument final : public DocumentSource {
public:
    PrintedDocument(std::vector<PrintInput> &inputs, int copies, bool empty, const PageGeometry &geometry,
                    std::string caption)
        : inputs_(inputs),
          copies_(copies),
          empty_(empty),
          geometry_(geometry),
          caption_(std::move(caption)) {}

    std::unique_ptr<PageSource> NextPage(std::string &error) override {
        if (empty_) return nullptr;
        if (inputs_.empty()) {
            if (copy_ == copies_) return nullptr;
            ++copy_;
            return std::make_unique<TestPage>(geometry_.width, geometry_.height, caption_, geometry_.dpi);
        }
        while (next_ < inputs_.size()) {
            PrintInput &input = inputs_[next_];
            if (input.document) {
                std::unique_ptr<PageSource> page = input.document->NextPage(error);
                if (page || !error.empty()) return page;
            } else if (copy_ < copies_) {
                ++copy_;
                return std::make_unique<FittedImage>(input.picture, geometry_.width, geometry_.height,
                                                     geometry_.dpi);
            }
            copy_ = 0;
            ++next_;
        }
        return nullptr;
    }

private:
    std::vector<PrintInput> &inputs_;
    int copies_;
    bool empty_;
    PageGeometry geometry_;
    std::string caption_;
    std::size_t next_ = 0;
    int copy_ = 0;
};

// What print asks of the document at `path`: the request's paper, pages,
// copies, scaling and limits on the printable page `geometry`.
DocumentRequest DocumentRequestOf(const PrintRequest &request, const std::string &path, DocumentKind kind,
                                  const PageGeometry &geometry) {
    DocumentRequest wanted;
    wanted.path = path;
    wanted.kind = kind;
    wanted.paper = request.paper;
    wanted.area = geometry;
    wanted.pages = request.pages;
    wanted.copies = request.copies;
    wanted.scaling = request.scaling;
    wanted.orientation = request.orientation;
    wanted.limits = request.limits;
    wanted.processes = request.gsProcesses;
    wanted.stop = &stopRequested;
    return wanted;
}

// Loads each picture and opens each document (a PDF's pages counted,
// the selection checked); the pages of the whole job when known.
bool PrepareInputs(const PrintRequest &request, const PageGeometry &geometry, std::vector<PrintInput> &inputs,
                   std::optional<int> &pageCount, std::string &error) {
    inputs.resize(request.inputs.size());
    pageCount = request.inputs.empty() ? request.copies : 0;
    bool firstDocument = true;
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::string &path = request.inputs[i];
        DocumentKind kind = DocumentKind::kPicture;
        if (!SniffDocument(path, kind, error)) return false;
        if (kind == DocumentKind::kPicture) {
            if (!LoadImage(path, inputs[i].picture, error)) {
                // A file no picture reader knows (a netpbm header is text
                // too, and its own reader's fault is the message).
                const bool unknownKind = error.find("not a PNG, JPEG, TIFF or netpbm") != std::string::npos;
                if (unknownKind && LooksLikeText(path)) {
                    error = request.inputs[i] +
                            ": a text file: qzout print prints PDF and PostScript documents and PNG, JPEG, "
                            "TIFF and netpbm pictures; text prints through CUPS (lp " +
                            request.inputs[i] + "), which renders it";
                }
                return false;
            }
            if (pageCount) *pageCount += request.copies;
            continue;
        }
        inputs[i].document = MakeDocument(DocumentRequestOf(request, path, kind, geometry), error);
        if (!inputs[i].document) return false;
        // The first document renders its first page while it is counted;
        // the others wait for their turn, so that one renderer at most
        // holds a page ahead of the job.
        const Document::RenderStart start =
            firstDocument ? Document::RenderStart::kWithCount : Document::RenderStart::kAtFirstPage;
        firstDocument = false;
        if (!inputs[i].document->Open(error, start)) return false;
        const std::optional<int> pages = inputs[i].document->PageCount();
        pageCount = pageCount && pages ? std::optional<int>(*pageCount + *pages) : std::nullopt;
    }
    return true;
}

// "A4 600 DPI - 6 PLANES C M Y K LC LM": the test page's caption.
std::string TestPageCaption(const PrintRequest &request, const JobFormat &format) {
    std::string inks;
    for (const char letter : PlaneLetters(format.planeCount)) {
        inks += letter == 'c' ? " LC" : letter == 'm' ? " LM" : std::string(" ") + letter;
    }
    std::string paper(request.paper->ppdName);
    for (char &c : paper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return paper + " " + std::to_string(request.dpi) + " DPI - " + std::to_string(format.planeCount) +
           " PLANES" + inks;
}

class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)), start_(Clock::now()) {}
    // `pages` unknown (a PostScript document): "page i" alone.
    void Update(int page, std::optional<int> pages, int line, int lines) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (Seconds(now - start_) < kProgressAfterSeconds || Seconds(now - last_) < kProgressEverySeconds)
            return;
        last_ = now;
        shown_ = true;
        const std::string of = pages ? " of " + std::to_string(*pages) : std::string();
        std::fprintf(stderr, "\rpage %d%s, line %d of %d (%d %%)   ", page + 1, of.c_str(), line, lines,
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

void ReportJob(std::FILE *to, const JobStats &stats, const PageGeometry &geometry, const JobFormat &format,
               double seconds, const std::string &output) {
    const double ratio = stats.rasterBytes != 0 ? 100.0 * static_cast<double>(stats.streamBytes) /
                                                      static_cast<double>(stats.rasterBytes)
                                                : 0.0;
    std::fprintf(to, "printed %d %s (%d x %d pixels at %d dpi), %s\n", stats.pages,
                 stats.pages == 1 ? "page" : "pages", geometry.width, geometry.height, geometry.dpi,
                 DescribeFormat(format).c_str());
    const double pagesPerMinute = seconds > 0 ? stats.pages * kSecondsPerMinute / seconds : 0.0;
    std::fprintf(
        to,
        "raster bytes in %s, stream bytes out %s (%.2f %% of the raster), %.2f s, %.1f pages per minute\n",
        Grouped(stats.rasterBytes).c_str(), Grouped(stats.streamBytes).c_str(), ratio, seconds,
        pagesPerMinute);
    std::fprintf(to, "stream: %s\n", output == kStandardStream ? "standard output" : output.c_str());
}

// Without --mode, the mode Auto chooses for a colour page of the paper at
// the resolution (tools/modes/mode_fit.h): standard where its lines fit.
void ChooseAutoMode(PrintRequest &request) {
    if (request.mode.named != nullptr) return;
    const int bandHeight = request.settings.band8 || request.settings.alternate ? 8 : 16;
    request.mode.named = AutoMode(false, bandHeight, request.dpi, request.paper->PrintableWidthInch());
}

// A named mode whose lines do not fit the paper at the resolution is
// refused before anything is rendered, naming the modes that fit.
bool CheckModeFits(const PrintRequest &request, const JobSettings &settings, const JobFormat &format,
                   std::string &error) {
    const int bandHeight = settings.band8 || settings.alternate ? 8 : 16;
    const PageGeometry geometry = MakeGeometry(*request.paper, request.dpi);
    std::string refusal;
    if (CheckLineWidth(format, bandHeight, geometry.width, refusal)) return true;
    error = std::string(request.paper->ppdName) + " at " + std::to_string(request.dpi) + " dpi: " + refusal +
            "; these modes print it: " +
            JoinModeNames(ModesThatPrint(bandHeight, request.dpi, request.paper->PrintableWidthInch())) +
            " (--mode; without --mode one is chosen)";
    return false;
}

}  // namespace

int Print(int argc, char **argv) {
    PrintRequest request;
    std::string error;
    if (!ReadPrintArguments(argc, argv, request, error)) return Usage(error);
    if (request.help) return Help();
    StopOnSignals();
    ChooseAutoMode(request);
    JobSettings settings = request.settings;
    settings.mode = request.mode.Resolve();
    settings.pageModeCode = static_cast<std::int16_t>(request.pageMode);

    const std::optional<JobFormat> looked = LookUpJobFormat(settings.mode);
    // A print mode without planes still goes to the library, whose set-up
    // refusal is the answer the host reports.
    const JobFormat format = looked.value_or(JobFormat{});
    if (looked && !CheckModeFits(request, settings, *looked, error)) return Fail(error);
    const PageGeometry geometry = MakeGeometry(*request.paper, request.dpi);
    // Standard input, read once: copied where a renderer can seek in it.
    StandardInputCopy standardInput;
    if (std::count(request.inputs.begin(), request.inputs.end(), kStandardStream) > 1)
        return Usage("print reads standard input (-) once");
    for (std::string &input : request.inputs) {
        if (input != kStandardStream) continue;
        if (!standardInput.Make(error)) return Fail(error);
        input = standardInput.Path();
    }
    std::vector<PrintInput> inputs;
    std::optional<int> pageCount;
    if (!PrepareInputs(request, geometry, inputs, pageCount, error)) return Fail(error);
    if (pageCount == 0 && !request.inputs.empty())
        return Fail("no page to print: --pages selects none of the documents' pages");
    if (!looked) pageCount = 0;
    PrintedDocument document(inputs, request.copies, !looked, geometry, TestPageCaption(request, format));
    RenderedPages pages(document, format, request.dither, request.threads);

    // Standard output takes the stream as it comes (what was written before
    // a failure stays written); a file is replaced only when the job succeeds.
    const bool toStandardOutput = request.output == kStandardStream;
    OutputFile out;
    if (!toStandardOutput && !out.Open(request.output, error)) return Fail(error);
    std::string writeError;
    const StreamSink sink = [&out, &writeError, toStandardOutput](const std::uint8_t *bytes,
                                                                  std::size_t count) {
        if (stopRequested != 0) {
            writeError = "stopped by a signal";
            return false;
        }
        return toStandardOutput ? WriteStandardOutput(bytes, count, writeError)
                                : out.Write(bytes, count, writeError);
    };
    ProgressLine progress(!request.quiet);
    JobHooks hooks;
    hooks.progress = [&](int page, int line, int lines) { progress.Update(page, pageCount, line, lines); };
    JobStats stats;
    const bool ran = RunJob(settings, format, pages, sink, stats, error, hooks);
    progress.Clear();
    if (!writeError.empty()) error = writeError;
    if (stopRequested != 0) error = "stopped by a signal; " + request.output + " is left as it was";
    if (ran && !looked) {
        error = "the library accepted " + DescribeCodes(settings.mode) +
                ", which the print-mode table gives no planes";
    }
    // Without Commit, the output is discarded and OUT stays as it was.
    if (!ran || !looked) return Fail(error);
    if (!toStandardOutput && !out.Commit(error)) return Fail(error);
    // With the stream on standard output, the summary goes to standard error.
    if (!request.quiet)
        ReportJob(toStandardOutput ? stderr : stdout, stats, geometry, format, progress.Elapsed(),
                  request.output);
    return kExitDone;
}

}  // namespace qzout
