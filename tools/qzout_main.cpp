// qzout: the host tools of the output library.
//   qzout print   turns pictures (or the built-in test page) into the byte
//                 stream a printer would receive, by driving the library;
//   qzout inspect checks such a stream, lists it and renders it back into
//                 pictures.
#include "tools/image_io.h"
#include "tools/job_driver.h"
#include "tools/page_raster.h"
#include "tools/page_source.h"
#include "tools/print_modes.h"
#include "tools/stream_decoder.h"
#include "tools/stream_render.h"
#include "tools/test_page.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qzout {
namespace {

constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;
constexpr double kProgressAfterSeconds = 0.5;

constexpr const char kUsage[] =
    R"(qzout: the output library's host tools.

Usage:
  qzout print [IMAGE ...] -o OUT [options]
      Renders each IMAGE (PNG: 1 to 16 bits, grey, grey+alpha, RGB, RGBA,
      palette; netpbm P1 to P6) as one page, or the built-in test page when no
      IMAGE is given, and writes the printer stream the library produces to
      OUT. Each picture is fitted to the printable page (the paper less 1/8
      inch margins), separated into the job's inks, halftoned to each plane's
      levels and handed to the library line by line.
  qzout inspect STREAM [--list] [--png OUT.png] [--planes DIR] [options]
      Checks STREAM: command framing, the order of commands on each page,
      band data (line ends, run-length records, lengths) and plane packing.
      Reports the first fault with its byte offset and exits 1. Decodes every
      band and can write a colour preview and one grey picture per plane.
      The stream does not say how its planes are packed: give the print mode
      it was made with (the same options as for print; default: standard).
  qzout modes
      Lists the named print modes with their planes and levels.
  qzout --help
      This text.

Print-mode options (print and inspect):
  --mode NAME        a named print mode (see below); default standard
  --variant N        variant code, 237 or 238
  --group N          group code
  --option N         option code
  --grade N          grade code
  --four-plane       set the four-plane flag (group 0 with grade 0: four
                     six-level planes)
  The code options override those of the named mode.

Print options:
  -o, --output FILE  where the stream goes (required)
  --alternate        alternate call order: pages end by form feed, the job by
                     a final flush; bands of 8 lines
  --band8            bands of 8 lines (band selector 300)
  --page-mode N      page mode code: 1, 2, 10 (no page-mode command) or other
                     (default 0)
  --paper NAME       a4 or letter (default a4)
  --dpi N            300, 600 or 1200 (default 600)
  --copies N         print every page N times (default 1)
  --dither NAME      diffusion (Floyd-Steinberg, serpentine; default) or
                     ordered (16 x 16 Bayer)
  --quiet            no progress line and no summary

Inspect options:
  --list             one line per command: offset, letter, parameters (skip
                     counts, plane letters, per-plane byte counts)
  --png FILE         colour preview simulating the inks on white paper
  --planes DIR       one grey PNG per page and plane, full resolution
  --width N          page width in pixels: ink beyond it is a fault (default:
                     no limit; pictures as wide as the widest line)
  --height N         page height of the pictures (default: the longest page)
  --scale N          preview reduction: N x N pixels to one (default: at most
                     1600 pixels wide)

Exit status: 0 done, 1 refused, failed or malformed stream, 2 usage error.
)";

// Collects the print-mode options of one command line. The codes stay optional so that Resolve can
// tell an option that was left out from one given as 0. The order of options does not matter:
// --grade 3 before or after --mode gives the same mode, because the overrides are laid on only at
// the end.
struct ModeArguments {
    const NamedMode *named = nullptr;
    std::optional<int> variant, group, option, grade;
    bool fourPlane = false;
    bool given = false;

    PrintMode Resolve() const {
        PrintMode mode = (named != nullptr ? *named : DefaultMode()).mode;
        // The narrowing casts lose nothing, since ModeOption admits only -32768 to 32767, the
        // range of int16_t.
        if (variant) mode.variantCode = static_cast<std::int16_t>(*variant);
        if (group) mode.groupCode = static_cast<std::int16_t>(*group);
        if (option) mode.optionCode = static_cast<std::int16_t>(*option);
        if (grade) mode.gradeCode = static_cast<std::int16_t>(*grade);
        if (fourPlane) mode.fourPlaneFlag = true;
        return mode;
    }
};

// A forward-only cursor over the words after the program name. Value and Number consume the word
// that follows an option and report failure through error; the loops in Print and Inspect run
// until More is false.
class Arguments {
public:
    Arguments(int argc, char **argv) : args_(argv + 1, argv + argc) {}
    bool More() const { return at_ < args_.size(); }
    // Has no bounds check: More must be true before the call. The reference points into args_,
    // which does not change after construction.
    const std::string &Next() { return args_[at_++]; }
    bool Value(const std::string &option, std::string &value, std::string &error) {
        if (!More()) {
            error = option + " needs a value";
            return false;
        }
        // The next word is taken whatever it looks like, even with a leading '-', which is what
        // lets --group -5 pass a negative number.
        value = Next();
        return true;
    }
    bool Number(const std::string &option, int low, int high, int &number, std::string &error) {
        std::string text;
        if (!Value(option, text, error)) return false;
        char *end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        // Each test covers its own case: an empty text would otherwise parse as 0, *end catches
        // trailing characters as in 12x, and a number too large for long comes back from strtol as
        // LONG_MAX or LONG_MIN, which the range test refuses. Both limits are included: with 1 to
        // 64, 64 passes and 65 fails.
        if (text.empty() || *end != '\0' || value < low || value > high) {
            error = option + " " + text + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        number = static_cast<int>(value);
        return true;
    }

private:
    std::vector<std::string> args_;
    std::size_t at_ = 0;
};

// Takes a print-mode option if `option` is one; false with error empty when not.
bool ModeOption(const std::string &option, Arguments &args, ModeArguments &mode, bool &taken, std::string &error) {
    taken = true;
    int number = 0;
    if (option == "--mode") {
        std::string name;
        if (!args.Value(option, name, error)) return false;
        // The pointer is kept, not a copy, so it has to stay valid until Resolve reads the mode
        // through it. A second --mode replaces the first.
        mode.named = FindNamedMode(name);
        if (mode.named == nullptr) {
            error = "unknown print mode '" + name + "' (qzout modes lists them)";
            return false;
        }
    } else if (option == "--variant" || option == "--group" || option == "--option" || option == "--grade") {
        if (!args.Number(option, -32768, 32767, number, error)) return false;
        (option == "--variant" ? mode.variant : option == "--group" ? mode.group : option == "--option" ? mode.option : mode.grade) = number;
    } else if (option == "--four-plane") {
        mode.fourPlane = true;
    } else {
        // An option of another kind is no error: the result stays true and taken tells the caller
        // to try its own options. Callers therefore check the result first and taken second.
        taken = false;
        return true;
    }
    mode.given = true;
    return true;
}

int Usage(const std::string &error) {
    std::fprintf(stderr, "qzout: %s\n(qzout --help tells the commands and options)\n", error.c_str());
    return kExitUsage;
}

int Fail(const std::string &error) {
    std::fprintf(stderr, "qzout: %s\n", error.c_str());
    return kExitFault;
}

int ListModes() {
    for (const NamedMode &named : NamedModes()) {
        const std::optional<JobFormat> format = LookUpJobFormat(named.mode);
        // The default is recognised by address, so DefaultMode has to return a reference to the
        // entry of NamedModes itself; a copy with equal contents would not be marked. The
        // std::string temporaries give printf terminated text and last until the call ends.
        std::printf("%-9s %s%s\n          %s\n          %s\n", std::string(named.name).c_str(), std::string(named.description).c_str(),
                    &named == &DefaultMode() ? " (default)" : "", DescribeCodes(named.mode).c_str(),
                    format ? DescribeFormat(*format).c_str() : "no planes");
    }
    return 0;
}

// ---- print -------------------------------------------------------------

// A page's source with its rasterizer, owned together.
class RenderedPage final : public PageLines {
public:
    // The source is moved into source_ first and raster_ is then built on *source_, so source_
    // must stay declared before raster_. Destruction runs the other way round, so the rasterizer
    // goes before the source it reads.
    RenderedPage(std::unique_ptr<PageSource> source, const JobFormat &format, DitherMethod method)
        : source_(std::move(source)), raster_(*source_, format, method) {}
    int Width() const override { return raster_.Width(); }
    int Height() const override { return raster_.Height(); }
    void Line(int y, std::span<PlaneLineView> planes) override { raster_.Line(y, planes); }

private:
    std::unique_ptr<PageSource> source_;
    PageRasterizer raster_;
};

// Rewrites one status line on stderr while a job runs. Nothing is drawn when --quiet is set or
// stderr is not a terminal, so logs stay free of carriage returns; the start time is kept all the
// same, because Elapsed serves the summary too.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)), start_(Clock::now()) {}
    void Update(int page, int pages, int line, int lines) {
        if (!enabled_) return;
        const auto now = Clock::now();
        // Two limits apply: nothing in the first half second, so that short jobs show no progress
        // at all, and then at most about ten updates a second, however often the driver calls.
        if (Seconds(now - start_) < kProgressAfterSeconds || Seconds(now - last_) < 0.1) return;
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
    static double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_{};
};

std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three,
        // except at the front. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving
        // 1,234,567; 123 gets none because i = 0 is excluded.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

int Print(Arguments &args) {
    ModeArguments modeArgs;
    JobSettings settings;
    std::vector<std::string> images;
    std::string output, error;
    Paper paper = Paper::kA4;
    int dpi = 600, copies = 1, pageMode = 0;
    DitherMethod dither = DitherMethod::kErrorDiffusion;
    bool quiet = false;
    while (args.More()) {
        const std::string option = args.Next();
        bool taken = false;
        if (!ModeOption(option, args, modeArgs, taken, error)) return Usage(error);
        if (taken) continue;
        std::string value;
        if (option == "-o" || option == "--output") {
            if (!args.Value(option, output, error)) return Usage(error);
        } else if (option == "--alternate") {
            settings.alternate = true;
        } else if (option == "--band8") {
            settings.band8 = true;
        } else if (option == "--page-mode") {
            if (!args.Number(option, -32768, 32767, pageMode, error)) return Usage(error);
        } else if (option == "--paper") {
            if (!args.Value(option, value, error)) return Usage(error);
            if (!ParsePaper(value, paper)) return Usage("--paper " + value + ": expected a4 or letter");
        } else if (option == "--dpi") {
            if (!args.Number(option, 1, 100000, dpi, error)) return Usage(error);
            if (dpi != 300 && dpi != 600 && dpi != 1200) return Usage("--dpi " + std::to_string(dpi) + ": expected 300, 600 or 1200");
        } else if (option == "--copies") {
            if (!args.Number(option, 1, 10000, copies, error)) return Usage(error);
        } else if (option == "--dither") {
            if (!args.Value(option, value, error)) return Usage(error);
            if (value == "diffusion") {
                dither = DitherMethod::kErrorDiffusion;
            } else if (value == "ordered") {
                dither = DitherMethod::kOrdered;
            } else {
                return Usage("--dither " + value + ": expected diffusion or ordered");
            }
        } else if (option == "--quiet") {
            quiet = true;
        } else if (!option.empty() && option[0] == '-') {
            // Anything else with a leading '-' is refused, so a misspelt option is not mistaken
            // for a picture; a picture whose name starts that way can be given as ./-name.png.
            return Usage("unknown print option " + option);
        } else {
            images.push_back(option);
        }
    }
    if (output.empty()) return Usage("print needs -o OUT");
    settings.mode = modeArgs.Resolve();
    settings.pageModeCode = static_cast<std::int16_t>(pageMode);

    const std::optional<JobFormat> looked = LookUpJobFormat(settings.mode);
    // A print mode without planes still goes to the library, whose set-up
    // refusal is the answer the host reports.
    const JobFormat format = looked.value_or(JobFormat{});
    std::vector<Image> pictures(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // All pictures are read before the output is opened, so an unreadable one ends the run
        // with any earlier OUT still untouched. They stay in memory for the whole job, since the
        // page factory comes back to them for each copy.
        if (!LoadImage(images[i], pictures[i], error)) return Fail(error);
    }
    const PageGeometry geometry = MakeGeometry(paper, dpi);
    const int sources = std::max<int>(1, static_cast<int>(pictures.size()));
    // Copies multiply the pages of the job: 3 pictures with --copies 2 make 6 pages, and the test
    // page counts as one source. A mode without planes gets 0 pages, as there is nothing to
    // halftone into.
    const int pageCount = looked ? sources * copies : 0;
    std::string inks;
    // The lower-case plane letters c and m are spelt LC and LM so that they stay distinct from C
    // and M in the caption; the letters C, M, c would read C M LC.
    for (const char letter : PlaneLetters(format.planeCount)) inks += letter == 'c' ? " LC" : letter == 'm' ? " LM" : std::string(" ") + letter;
    const std::string caption = std::string(paper == Paper::kA4 ? "A4" : "LETTER") + " " + std::to_string(dpi) + " DPI - " +
                                std::to_string(format.planeCount) + " PLANES" + inks;
    // Builds a page only when asked for its number, so the raster state need not exist for all
    // pages at once. It captures locals by reference and must not outlive this call of Print.
    const PageFactory pages = [&](int page) -> std::unique_ptr<PageLines> {
        std::unique_ptr<PageSource> source;
        if (pictures.empty()) {
            source = std::make_unique<TestPage>(geometry.width, geometry.height, caption);
        } else {
            // Integer division keeps the copies of a picture together: with 2 pictures and 3
            // copies, pages 0 to 2 take picture 0 and pages 3 to 5 picture 1. Number has made sure
            // that copies is at least 1, so the divisor is not zero.
            source = std::make_unique<FittedImage>(pictures[static_cast<std::size_t>(page / copies)], geometry.width, geometry.height);
        }
        return std::make_unique<RenderedPage>(std::move(source), format, dither);
    };

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) return Fail(output + ": cannot create");
    const StreamSink sink = [&out](const std::uint8_t *bytes, std::size_t count) {
        out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(count));
        // A failed write sets the stream's error state, and false passes that on to the driver.
        // The state persists, so later writes report failure as well.
        return static_cast<bool>(out);
    };
    ProgressLine progress(!quiet);
    const ProgressFn onProgress = [&](int page, int line, int lines) { progress.Update(page, pageCount, line, lines); };
    JobStats stats;
    const bool ran = RunJob(settings, format, pageCount, pages, sink, stats, error, onProgress);
    progress.Clear();
    // Closing flushes what the stream still buffers, so a full disk may show up only here. The
    // test of out further down has to come after it.
    out.close();
    // A mode without planes is expected to be refused by the library; if the job runs all the
    // same, the library and the table disagree, and that becomes the error.
    if (ran && !looked) error = "the library accepted " + DescribeCodes(settings.mode) + ", which the print-mode table gives no planes";
    if (!ran || !looked) {
        // A refused or broken job must leave no partial file that could be taken for a complete
        // stream.
        std::remove(output.c_str());
        return Fail(error);
    }
    if (!out) return Fail(output + ": cannot write");
    if (!quiet) {
        // Stream bytes per hundred raster bytes, so smaller means better packed: 50 bytes from 200
        // give 25.00 %. Without raster bytes it stays 0 instead of dividing by zero.
        const double ratio = stats.rasterBytes ? 100.0 * static_cast<double>(stats.streamBytes) / static_cast<double>(stats.rasterBytes) : 0.0;
        std::printf("printed %d %s (%d x %d pixels at %d dpi), %s\n", stats.pages, stats.pages == 1 ? "page" : "pages",
                    geometry.width, geometry.height, dpi, DescribeFormat(format).c_str());
        std::printf("raster bytes in %s, stream bytes out %s (%.2f %% of the raster), %.2f s\n", Grouped(stats.rasterBytes).c_str(),
                    Grouped(stats.streamBytes).c_str(), ratio, progress.Elapsed());
        std::printf("stream: %s\n", output.c_str());
    }
    return 0;
}

// ---- inspect -----------------------------------------------------------

int Inspect(Arguments &args) {
    ModeArguments modeArgs;
    std::string streamPath, pngPath, planesDir, error;
    bool list = false;
    PreviewOptions preview;
    while (args.More()) {
        const std::string option = args.Next();
        bool taken = false;
        if (!ModeOption(option, args, modeArgs, taken, error)) return Usage(error);
        if (taken) continue;
        if (option == "--list") {
            list = true;
        } else if (option == "--png") {
            if (!args.Value(option, pngPath, error)) return Usage(error);
        } else if (option == "--planes") {
            if (!args.Value(option, planesDir, error)) return Usage(error);
        } else if (option == "--width") {
            if (!args.Number(option, 1, 32767, preview.width, error)) return Usage(error);
        } else if (option == "--height") {
            if (!args.Number(option, 1, 1 << 20, preview.height, error)) return Usage(error);
        } else if (option == "--scale") {
            if (!args.Number(option, 1, 64, preview.scale, error)) return Usage(error);
        } else if (!option.empty() && option[0] == '-') {
            return Usage("unknown inspect option " + option);
        } else if (streamPath.empty()) {
            streamPath = option;
        } else {
            return Usage("inspect takes one STREAM");
        }
    }
    if (streamPath.empty()) return Usage("inspect needs a STREAM");
    const PrintMode mode = modeArgs.Resolve();
    const std::optional<JobFormat> format = LookUpJobFormat(mode);
    // Decoding needs the plane layout before the first byte is looked at, so a mode without planes
    // ends here, unlike in Print, where the library gives the answer.
    if (!format) return Fail("the print mode " + DescribeCodes(mode) + " has no planes; job set-up refuses it");

    std::ifstream in(streamPath, std::ios::binary);
    if (!in) return Fail(streamPath + ": cannot open");
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function. The whole stream is held in memory, as DecodeStream takes it in one
    // piece.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const DecodeFormat decodeFormat = MakeDecodeFormat(*format, preview.width);
    const DecodedStream decoded = DecodeStream(bytes, decodeFormat);

    if (list) {
        // The list comes before the fault test, so for a malformed stream it still shows whatever
        // commands were decoded.
        for (const StreamCommand &command : decoded.commands) std::printf("%s\n", DescribeCommand(command).c_str());
    }
    if (decoded.fault) {
        std::fprintf(stderr, "%s: fault at offset %zu: %s\n", streamPath.c_str(), decoded.fault->offset, decoded.fault->message.c_str());
        return kExitFault;
    }
    std::size_t bands = 0, skipped = 0;
    for (const StreamCommand &command : decoded.commands) {
        // One 'e' command can stand for several bands, so its value is added rather than 1:
        // commands with 3 and 5 make 8 skipped.
        if (command.letter == 'e') skipped += static_cast<std::size_t>(command.value);
    }
    for (const DecodedPage &page : decoded.pages) bands += page.bands.size();
    // Only the first page's band height is reported, and 0 for a stream without pages, where
    // front() would be undefined.
    const int bandHeight = decoded.pages.empty() ? 0 : decoded.pages.front().bandHeight;
    std::printf("%s: well formed: %zu bytes, %zu commands, %zu %s, %d %s %s, bands of %d lines, %zu bands with data, %zu blank bands skipped\n",
                streamPath.c_str(), bytes.size(), decoded.commands.size(), decoded.pages.size(),
                decoded.pages.size() == 1 ? "page" : "pages", decoded.planeCount, decoded.planeCount == 1 ? "plane" : "planes",
                std::string(PlaneLetters(decoded.planeCount)).c_str(),
                bandHeight, bands, skipped);
    std::printf("decoded as %s\n", DescribeFormat(*format).c_str());
    if (!pngPath.empty()) {
        if (!WritePreviewPng(decoded, decodeFormat, preview, pngPath, error)) return Fail(error);
        const std::array<int, 2> size = PictureSize(decoded, preview);
        std::printf("preview: %s (page %d x %d pixels)\n", pngPath.c_str(), size[0], size[1]);
    }
    if (!planesDir.empty()) {
        if (!WritePlanePngs(decoded, decodeFormat, preview, planesDir, error)) return Fail(error);
        std::printf("planes: %s/\n", planesDir.c_str());
    }
    return 0;
}

// Picks the command from the first word and hands the same Arguments on, so Print and Inspect
// start reading at the word after it. The value returned becomes the exit status.
int Main(int argc, char **argv) {
    Arguments args(argc, argv);
    if (!args.More()) return Usage("no command given");
    const std::string command = args.Next();
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        std::printf("\nNamed print modes:\n");
        return ListModes();
    }
    if (command == "print") return Print(args);
    if (command == "inspect") return Inspect(args);
    if (command == "modes") return ListModes();
    return Usage("unknown command " + command);
}

}  // namespace
}  // namespace qzout

int main(int argc, char **argv) { return qzout::Main(argc, argv); }
