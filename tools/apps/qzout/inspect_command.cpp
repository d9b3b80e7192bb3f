// SPDX-License-Identifier: Apache-2.0
// qzout inspect: checks a stream, lists its commands and renders it back
// into pictures. The stream is read in blocks and checked as it arrives, in
// constant memory; pictures take a second reading, band by band, with the
// sizes the first one found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/apps/qzout/commands.h"
#include "tools/apps/qzout/options.h"
#include "tools/decoder/mode_detection.h"
#include "tools/decoder/stream_decoder.h"
#include "tools/host/job_driver.h"
#include "tools/host/mode_options.h"
#include "tools/inspect/stream_render.h"
#include "tools/modes/mode_fit.h"
#include "tools/modes/print_modes.h"
#include "tools/sources/paper.h"

namespace qzout {
namespace {

constexpr int kMaxPreviewScale = 64;
constexpr std::size_t kReadBlock = 1 << 16;

// What the command line asks inspect to do.
struct InspectRequest {
    ModeChoice mode;
    bool modeGiven = false;  // any print-mode option: otherwise the mode is found from the stream
    std::string streamPath;
    bool list = false;
    bool help = false;
    bool crop = false;                 // the preview is the ink's extent, without paper
    const PaperSize *paper = nullptr;  // null: the first paper that holds the ink
    int dpi = kDefaultResolution;      // the stream's resolution, which it does not carry
    PictureRequest pictures;
};

// Takes one of inspect's own options into `request`.
bool TakeInspectOption(OptionId id, std::string_view value, InspectRequest &request, std::string &error) {
    const std::string name = OptionName(id);
    switch (id) {
        case OptionId::kList:
            request.list = true;
            return true;
        case OptionId::kPng:
            request.pictures.previewPath = value;
            return true;
        case OptionId::kPlanes:
            request.pictures.planesDirectory = value;
            return true;
        case OptionId::kWidth:
            return ParseWholeNumber(name, value, 1, kMaxLineWidth, request.pictures.options.width, error);
        case OptionId::kHeight:
            return ParseWholeNumber(name, value, 1, kMaxPreviewPageLines, request.pictures.options.height,
                                    error);
        case OptionId::kScale:
            return ParseWholeNumber(name, value, 1, kMaxPreviewScale, request.pictures.options.scale, error);
        case OptionId::kHelp:
            request.help = true;
            return true;
        case OptionId::kCrop:
            request.crop = true;
            return true;
        case OptionId::kPaper:
            return TakePaper(value, request.paper, error);
        case OptionId::kDpi:
            return ParseWholeNumber(name, value, 1, 100000, request.dpi, error);
        default:
            // A print option that does not change how the stream decodes.
            return true;
    }
}

bool ReadInspectArguments(int argc, char **argv, InspectRequest &request, std::string &error) {
    const std::vector<OptionSpec> options = OptionsOf(Command::kInspect);
    CommandLine line(argc, argv, options);
    for (Argument argument = line.Next(); argument.kind != ArgumentKind::kEnd; argument = line.Next()) {
        if (!Usable(argument, "inspect", error)) return false;
        if (argument.kind == ArgumentKind::kOperand) {
            if (!request.streamPath.empty()) {
                error = "inspect takes one STREAM";
                return false;
            }
            request.streamPath = argument.value;
            continue;
        }
        const auto id = static_cast<OptionId>(argument.id);
        const std::optional<ModeSetting> setting = ModeSettingOf(id);
        if (setting) request.modeGiven = true;
        const bool taken =
            setting ? ApplyModeSetting(*setting, OptionName(id), argument.value, request.mode, error)
                    : TakeInspectOption(id, argument.value, request, error);
        if (!taken) return false;
    }
    if (request.help) return true;
    if (request.streamPath.empty()) {
        error = "inspect needs a STREAM";
        return false;
    }
    return true;
}

// "path: reason" for the failed system call that set errno.
std::string SystemError(const std::string &path, const char *what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// A stream file open for reading; closed when it goes.
class StreamFile {
public:
    ~StreamFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

    bool Open(const std::string &path, std::string &error) {
        path_ = path;
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            error = SystemError(path, "cannot open");
            return false;
        }
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            error = SystemError(path, "cannot read");
            return false;
        }
        regular_ = S_ISREG(status.st_mode);
        return true;
    }

    // Hands every block to `decoder` until the end of the file or the
    // decoder's first fault; then tells it where the stream ended. False
    // only when the file cannot be read.
    bool FeedAll(StreamDecoder &decoder, std::string &error) {
        return FeedAll([&decoder](std::span<const std::uint8_t> bytes) { return decoder.Feed(bytes); },
                       [&decoder] { decoder.Finish(); }, error);
    }

    // The same for any reader of the stream: `feed` false stops the
    // reading, without `finish`.
    bool FeedAll(const std::function<bool(std::span<const std::uint8_t>)> &feed,
                 const std::function<void()> &finish, std::string &error) {
        std::vector<std::uint8_t> block(kReadBlock);
        for (;;) {
            const ssize_t got = ::read(descriptor_, block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = SystemError(path_, "cannot read");
                return false;
            }
            if (got == 0) break;
            if (!feed(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(got))))
                return true;
        }
        finish();
        return true;
    }

    // Whether the file can be read again from its start.
    bool Regular() const { return regular_; }

private:
    std::string path_;
    int descriptor_ = -1;
    bool regular_ = false;
};

// Checks (and lists) the stream at `path` in one reading.
bool CheckStream(const std::string &path, const DecodeFormat &format, bool list, StreamTotals &totals,
                 std::optional<StreamFault> &fault, bool &regular, std::string &error) {
    struct Lister final : StreamObserver {
        void OnCommand(const StreamCommand &command) override {
            std::printf("%s\n", DescribeCommand(command).c_str());
        }
    } lister;
    StreamFile file;
    if (!file.Open(path, error)) return false;
    regular = file.Regular();
    StreamDecoder decoder(format, list ? &lister : nullptr);
    if (!file.FeedAll(decoder, error)) return false;
    totals = decoder.Totals();
    fault = decoder.Fault();
    return true;
}

// The paper of the preview: the one asked for, or the first of the paper
// table whose printable page at the resolution holds the ink; null when
// none does. A page's last band is whole in the stream, so the page may end
// up to a band less one line before the stream's last line.
const PaperSize *PreviewPaper(const InspectRequest &request, const StreamTotals &totals) {
    if (request.paper != nullptr) return request.paper;
    const std::int64_t lastBandPadding = std::max(totals.bandHeight - 1, 0);
    for (const PaperSize &paper : PaperSizes()) {
        const PageGeometry page = MakeGeometry(paper, request.dpi);
        if (totals.widestLine <= page.width && totals.longestPage - lastBandPadding <= page.height)
            return &paper;
    }
    return nullptr;
}

// Puts the paper around the pictures' page unless --crop asks for the ink
// alone.
void ShowPaper(const InspectRequest &request, const StreamTotals &totals, PreviewOptions &options) {
    const PaperSize *paper = request.crop ? nullptr : PreviewPaper(request, totals);
    if (paper == nullptr) return;
    const PageGeometry page = MakeGeometry(*paper, request.dpi);
    options.printableWidth = page.width;
    options.printableHeight = page.height;
    options.margins = {PointsAsPixels(paper->margins.left, request.dpi),
                       PointsAsPixels(paper->margins.top, request.dpi),
                       PointsAsPixels(paper->margins.right, request.dpi),
                       PointsAsPixels(paper->margins.bottom, request.dpi)};
}

// Decodes the stream at `path` in every named mode at once.
bool DetectModes(const std::string &path, ModeDetector &detector, bool &regular, std::string &error) {
    StreamFile file;
    if (!file.Open(path, error)) return false;
    regular = file.Regular();
    return file.FeedAll([&detector](std::span<const std::uint8_t> bytes) { return detector.Feed(bytes); },
                        [&detector] { detector.Finish(); }, error);
}

// Reads the checked stream again and renders its pictures band by band.
bool RenderPictures(const std::string &path, const DecodeFormat &format, const StreamTotals &checked,
                    const PictureRequest &request, std::string &error) {
    if (!CheckPictureSize(checked, format, request, error)) return false;
    PictureRenderer renderer(format, checked, request);
    StreamFile file;
    if (!file.Open(path, error) || !renderer.Open(error)) return false;
    StreamDecoder decoder(format, &renderer);
    if (!file.FeedAll(decoder, error)) return false;
    if (decoder.Fault() || decoder.Totals().bytes != checked.bytes) {
        error = path + ": changed while it was read";
        return false;
    }
    return renderer.Close(error);
}

// The summary line of a well-formed stream.
void ReportStream(const std::string &path, const StreamTotals &totals) {
    std::printf(
        "%s: well formed: %llu bytes, %llu commands, %d %s, %d %s %s, bands of %d lines, "
        "%llu %s with data, %llu blank %s skipped\n",
        path.c_str(), static_cast<unsigned long long>(totals.bytes),
        static_cast<unsigned long long>(totals.commands), totals.pages, totals.pages == 1 ? "page" : "pages",
        totals.planeCount, totals.planeCount == 1 ? "plane" : "planes",
        totals.planeCount == 0 ? "(no band with data)" : std::string(PlaneLetters(totals.planeCount)).c_str(),
        totals.bandHeight, static_cast<unsigned long long>(totals.bandsWithData),
        totals.bandsWithData == 1 ? "band" : "bands",
        static_cast<unsigned long long>(totals.blankBandsSkipped),
        totals.blankBandsSkipped == 1 ? "band" : "bands");
}

// The print mode of a stream inspected without --mode: the one mode
// family that decodes it whole. Several: the first, and a note that
// --mode chooses. None: the fault of the mode that read furthest.
struct FoundMode {
    std::optional<JobFormat> format;
    StreamTotals totals;  // of the stream decoded in that mode
    std::string note;     // the line after the summary
    std::optional<StreamFault> fault;
};

FoundMode FindMode(const ModeDetector &detector) {
    FoundMode found;
    const std::vector<const ModeCandidate *> fitting = detector.Fitting();
    if (fitting.empty()) {
        const ModeCandidate &furthest = detector.Furthest();
        found.fault = furthest.decoder->Fault();
        found.fault->message += " (in no named print mode does the stream decode whole; this fault is " +
                                CandidateNames({&furthest}) + "'s, which read furthest)";
        return found;
    }
    found.format = LookUpJobFormat(fitting.front()->modes.front()->mode);
    found.totals = fitting.front()->decoder->Totals();
    found.note = "print mode " + CandidateNames({fitting.front()});
    if (fitting.size() > 1) {
        found.note = "it decodes whole in each of " + CandidateNames(fitting) + "; shown as " +
                     CandidateNames({fitting.front()}) + " (--mode chooses)";
    }
    return found;
}

// The modes whose packing decodes the stream at `path`, for a refusal.
std::string ModesThatDecode(const std::string &path, int width) {
    ModeDetector detector(width);
    bool regular = false;
    std::string error;
    if (!DetectModes(path, detector, regular, error)) return {};
    const std::vector<const ModeCandidate *> fitting = detector.Fitting();
    if (fitting.empty()) return " (no named print mode decodes it whole either)";
    return " (it decodes whole as " + CandidateNames(fitting) + ": --mode " +
           std::string(fitting.front()->modes.front()->name) + ")";
}

int ReportFault(const std::string &path, const StreamFault &fault, const std::string &hint) {
    std::fprintf(stderr, "%s: fault at offset %zu: %s%s\n", path.c_str(), fault.offset, fault.message.c_str(),
                 hint.c_str());
    return kExitFault;
}

}  // namespace

int Inspect(int argc, char **argv) {
    InspectRequest request;
    std::string error;
    if (!ReadInspectArguments(argc, argv, request, error)) return Usage(error);
    if (request.help) return Help();
    const std::string &path = request.streamPath;
    PictureRequest &pictures = request.pictures;
    const bool wantsPictures = !pictures.previewPath.empty() || !pictures.planesDirectory.empty();

    std::optional<JobFormat> format;
    std::string modeNote;
    StreamTotals totals;
    std::optional<StreamFault> fault;
    bool regular = false;
    if (request.modeGiven) {
        const PrintMode mode = request.mode.Resolve();
        format = LookUpJobFormat(mode);
        if (!format)
            return Fail("the print mode " + DescribeCodes(mode) + " has no planes; job set-up refuses it");
    } else {
        ModeDetector detector(pictures.options.width);
        if (!DetectModes(path, detector, regular, error)) return Fail(error);
        FoundMode found = FindMode(detector);
        if (found.fault) return ReportFault(path, *found.fault, "");
        format = found.format;
        modeNote = found.note;
        totals = found.totals;
        if (request.list && !regular)
            return Fail(path + ": listing a stream that cannot be read twice needs --mode");
    }
    const DecodeFormat decodeFormat = MakeDecodeFormat(*format, pictures.options.width);
    // Checked (and listed) in the mode given, or listed in the mode found.
    const bool check = request.modeGiven || request.list;
    if (check && !CheckStream(path, decodeFormat, request.list, totals, fault, regular, error))
        return Fail(error);
    if (fault) {
        const bool detectable = request.modeGiven && regular;
        return ReportFault(path, *fault, detectable ? ModesThatDecode(path, pictures.options.width) : "");
    }
    if (totals.pages == 0) {
        return Fail(path + ": " + (totals.bytes == 0 ? "empty" : "no page") +
                    ": a stream without a page is not a print job");
    }
    // Refused before anything is reported: pictures read the file again.
    if (wantsPictures && !regular)
        return Fail(path + ": pictures need a regular file, which they read a second time");
    ReportStream(path, totals);
    std::printf("decoded as %s%s\n", DescribeFormat(*format).c_str(),
                modeNote.empty() ? "" : ("; " + modeNote).c_str());
    if (!wantsPictures) return kExitDone;
    ShowPaper(request, totals, pictures.options);
    if (!RenderPictures(path, decodeFormat, totals, pictures, error)) return Fail(error);
    const std::array<int, 2> size = PictureSize(totals, pictures.options);
    if (!pictures.previewPath.empty())
        std::printf("preview: %s (page %d x %d pixels)\n", pictures.previewPath.c_str(), size[0], size[1]);
    if (!pictures.planesDirectory.empty()) std::printf("planes: %s/\n", pictures.planesDirectory.c_str());
    return kExitDone;
}

}  // namespace qzout
