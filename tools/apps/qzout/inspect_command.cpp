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
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/apps/qzout/commands.h"
#include "tools/apps/qzout/options.h"
#include "tools/decoder/mode_detection.h"
#include "tools/decoder/stream_decoder.h"
#include "tools/documents/page_ranges.h"
#include "tools/host/job_driver.h"
#include "tools/host/mode_options.h"
#include "tools/inspect/stream_paper.h"
#include "tools/inspect/stream_render.h"
#include "tools/modes/mode_fit.h"
#include "tools/modes/print_modes.h"
#include "tools/sources/paper.h"
#include "tools/system/write_all.h"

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
    const PaperSize *paper = nullptr;  // null: from the stream's ink where it tells
    int dpi = 0;                       // 0: from the stream's ink where it tells, else 600
    PageSelection pages;               // the pages pictured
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
            if (!ParseWholeNumber(name, value, 1, 100000, request.dpi, error)) return false;
            if (std::find(kPrintResolutions.begin(), kPrintResolutions.end(), request.dpi) !=
                kPrintResolutions.end())
                return true;
            error = name + " " + std::to_string(request.dpi) + ": expected 300, 600 or 1200";
            return false;
        case OptionId::kPages:
            return ParsePageSelection(name, value, request.pages, error);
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

// The name standard input is given by, and shown as.
constexpr std::string_view kStandardInput = "-";
constexpr const char *kStandardInputShown = "standard input";

// A stream file open for reading, once for every reading; closed when it
// goes. Standard input ("-") is copied into a temporary file of its own
// (removed at once, so nothing is left behind), which can be read again.
class StreamFile {
public:
    ~StreamFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

    bool Open(const std::string &path, std::string &error) {
        path_ = path;
        if (path == kStandardInput) {
            path_ = kStandardInputShown;
            return SpoolStandardInput(error);
        }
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

    // Back to the start for another reading; false for a file that cannot
    // be read again (a pipe named by its path).
    bool Rewind() {
        if (!regular_) return false;
        return ::lseek(descriptor_, 0, SEEK_SET) == 0;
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
    bool SpoolStandardInput(std::string &error) {
        std::error_code failed;
        std::string name = (std::filesystem::temp_directory_path(failed) / "qzout-inspect-XXXXXX").string();
        if (failed) name = "/tmp/qzout-inspect-XXXXXX";
        descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor_ < 0) {
            error = SystemError(name, "cannot create a temporary file for standard input");
            return false;
        }
        ::unlink(name.c_str());
        std::vector<std::uint8_t> block(kReadBlock);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = SystemError(path_, "cannot read");
                return false;
            }
            if (got == 0) break;
            std::string reason;
            if (!WriteAll(descriptor_, block.data(), static_cast<std::size_t>(got), reason)) {
                error = name + ": cannot write the copy of standard input: " + reason;
                return false;
            }
        }
        regular_ = true;
        return Rewind() || (error = SystemError(name, "cannot read"), false);
    }

    std::string path_;
    int descriptor_ = -1;
    bool regular_ = false;
};

// Checks (and lists) the stream at `path` in one reading.
bool CheckStream(StreamFile &file, const DecodeFormat &format, bool list, StreamTotals &totals,
                 std::optional<StreamFault> &fault, std::string &error) {
    struct Lister final : StreamObserver {
        void OnCommand(const StreamCommand &command) override {
            std::printf("%s\n", DescribeCommand(command).c_str());
        }
    } lister;
    StreamDecoder decoder(format, list ? &lister : nullptr);
    if (!file.FeedAll(decoder, error)) return false;
    totals = decoder.Totals();
    fault = decoder.Fault();
    return true;
}

// Puts the paper around the pictures' page unless --crop asks for the ink
// alone.
void ShowPaper(const StreamPaper &found, bool crop, PreviewOptions &options) {
    const PaperSize *paper = crop ? nullptr : found.paper;
    if (paper == nullptr) return;
    const int dpi = found.dpi;
    const PageGeometry page = MakeGeometry(*paper, dpi);
    options.printableWidth = page.width;
    options.printableHeight = page.height;
    options.margins = {PointsAsPixels(paper->margins.left, dpi), PointsAsPixels(paper->margins.top, dpi),
                       PointsAsPixels(paper->margins.right, dpi), PointsAsPixels(paper->margins.bottom, dpi)};
}

// Decodes the whole stream in every named mode at once.
bool DetectModes(StreamFile &file, ModeDetector &detector, std::string &error) {
    return file.FeedAll([&detector](std::span<const std::uint8_t> bytes) { return detector.Feed(bytes); },
                        [&detector] { detector.Finish(); }, error);
}

// Reads the checked stream again and renders its pictures band by band.
bool RenderPictures(StreamFile &file, const std::string &path, const DecodeFormat &format,
                    const StreamTotals &checked, const PictureRequest &request, std::string &error) {
    if (!CheckPictureSize(checked, format, request, error)) return false;
    PictureRenderer renderer(format, checked, request);
    if (!file.Rewind()) {
        error = path + ": cannot be read again for its pictures";
        return false;
    }
    if (!renderer.Open(error)) return false;
    StreamDecoder decoder(format, &renderer);
    if (!file.FeedAll(decoder, error)) return false;
    if (decoder.Fault() || decoder.Totals().bytes != checked.bytes) {
        error = path + ": changed while it was read";
        return false;
    }
    return renderer.Close(error);
}

// Whether `selection` holds the document's page `number` (from 1).
bool Selects(const PageSelection &selection, int number) {
    if (selection.All()) return true;
    return std::any_of(selection.ranges.begin(), selection.ranges.end(), [number](const PageRange &range) {
        return number >= range.first && (range.last == 0 || number <= range.last);
    });
}

// "preview: out.png (page W x H pixels)", or the first and last of the
// pages' pictures.
void ReportPreview(const std::string &path, const StreamTotals &totals, const PictureRequest &pictures,
                   const std::array<int, 2> &size) {
    std::vector<int> numbers;
    for (int page = 0; page < totals.pages; ++page) {
        if (!pictures.pageChosen || pictures.pageChosen(page)) numbers.push_back(page + 1);
    }
    const bool several = totals.pages > 1;
    const std::string first = PagePicturePath(path, numbers.front(), several);
    if (numbers.size() == 1) {
        std::printf("preview: %s (page %d x %d pixels)\n", first.c_str(), size[0], size[1]);
        return;
    }
    std::printf("preview: %zu pictures, %s ... %s (pages %d x %d pixels)\n", numbers.size(), first.c_str(),
                PagePicturePath(path, numbers.back(), several).c_str(), size[0], size[1]);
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
    bool certain = false;  // one mode family decodes it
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
    found.certain = fitting.size() == 1;
    if (fitting.size() > 1) {
        found.note = "it decodes whole in each of " + CandidateNames(fitting) + "; shown as " +
                     CandidateNames({fitting.front()}) + " (--mode chooses)";
    }
    return found;
}

// The modes whose packing decodes the stream in `file`, for a refusal.
std::string ModesThatDecode(StreamFile &file, int width) {
    ModeDetector detector(width);
    std::string error;
    if (!file.Rewind() || !DetectModes(file, detector, error)) return {};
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
    PictureRequest &pictures = request.pictures;
    const bool wantsPictures = !pictures.previewPath.empty() || !pictures.planesDirectory.empty();
    StreamFile file;
    if (!file.Open(request.streamPath, error)) return Fail(error);
    const std::string path = request.streamPath == kStandardInput ? kStandardInputShown : request.streamPath;

    std::optional<JobFormat> format;
    std::string modeNote;
    StreamTotals totals;
    std::optional<StreamFault> fault;
    bool modeCertain = request.modeGiven;
    if (request.modeGiven) {
        const PrintMode mode = request.mode.Resolve();
        format = LookUpJobFormat(mode);
        if (!format)
            return Fail("the print mode " + DescribeCodes(mode) + " has no planes; job set-up refuses it");
    } else {
        ModeDetector detector(pictures.options.width);
        if (!DetectModes(file, detector, error)) return Fail(error);
        FoundMode found = FindMode(detector);
        if (found.fault) return ReportFault(path, *found.fault, "");
        format = found.format;
        modeNote = found.note;
        totals = found.totals;
        modeCertain = found.certain;
        if (request.list && !file.Regular())
            return Fail(path + ": listing a stream that cannot be read twice needs --mode");
    }
    const DecodeFormat decodeFormat = MakeDecodeFormat(*format, pictures.options.width);
    // Checked (and listed) in the mode given, or listed in the mode found.
    const bool check = request.modeGiven || request.list;
    if (check && !request.modeGiven && !file.Rewind()) return Fail(path + ": cannot be read again");
    if (check && !CheckStream(file, decodeFormat, request.list, totals, fault, error)) return Fail(error);
    if (fault) {
        const bool detectable = request.modeGiven && file.Regular();
        return ReportFault(path, *fault, detectable ? ModesThatDecode(file, pictures.options.width) : "");
    }
    if (totals.pages == 0) {
        return Fail(path + ": " + (totals.bytes == 0 ? "empty" : "no page") +
                    ": a stream without a page is not a print job");
    }
    // Refused before anything is reported: pictures read the file again.
    if (wantsPictures && !file.Regular())
        return Fail(path + ": pictures need a regular file, which they read a second time");
    const PageSelection selection = request.pages;
    if (!selection.All()) {
        pictures.pageChosen = [selection](int page) { return Selects(selection, page + 1); };
        if (ChosenPages(totals, pictures) == 0) {
            return Fail(path + ": " + std::to_string(totals.pages) +
                        (totals.pages == 1 ? " page" : " pages") + "; " + OptionName(OptionId::kPages) +
                        " selects none of them");
        }
    }
    ReportStream(path, totals);
    std::printf("decoded as %s%s\n", DescribeFormat(*format).c_str(),
                modeNote.empty() ? "" : ("; " + modeNote).c_str());
    if (!wantsPictures) return kExitDone;
    const StreamPaper paper =
        FindStreamPaper(totals, modeCertain ? &*format : nullptr, request.dpi, request.paper);
    if (!paper.note.empty() && !request.crop) std::printf("page: %s\n", paper.note.c_str());
    ShowPaper(paper, request.crop, pictures.options);
    if (!RenderPictures(file, path, decodeFormat, totals, pictures, error)) return Fail(error);
    const std::array<int, 2> size = PictureSize(totals, pictures.options);
    if (!pictures.previewPath.empty()) ReportPreview(pictures.previewPath, totals, pictures, size);
    if (!pictures.planesDirectory.empty()) std::printf("planes: %s/\n", pictures.planesDirectory.c_str());
    return kExitDone;
}

}  // namespace qzout
