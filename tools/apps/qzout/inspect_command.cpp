// qzout inspect: checks a stream, lists its commands and renders it back
// into pictures.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/apps/qzout/commands.h"
#include "tools/apps/qzout/options.h"
#include "tools/host/job_driver.h"
#include "tools/host/mode_options.h"
#include "tools/host/print_modes.h"
#include "tools/inspect/stream_decoder.h"
#include "tools/inspect/stream_render.h"

namespace qzout {
namespace {

constexpr int kMaxPreviewHeight = 1 << 20;
constexpr int kMaxPreviewScale = 64;

// What the command line asks inspect to do.
struct InspectRequest {
    ModeChoice mode;
    std::string streamPath;
    std::string pngPath;
    std::string planesDir;
    bool list = false;
    PreviewOptions preview;
};

// Takes one of inspect's own options into `request`.
bool TakeInspectOption(OptionId id, std::string_view value, InspectRequest &request, std::string &error) {
    const std::string name = OptionName(id);
    switch (id) {
        case OptionId::kList:
            request.list = true;
            return true;
        case OptionId::kPng:
            request.pngPath = value;
            return true;
        case OptionId::kPlanes:
            request.planesDir = value;
            return true;
        case OptionId::kWidth:
            return ParseWholeNumber(name, value, 1, kMaxLineWidth, request.preview.width, error);
        case OptionId::kHeight:
            return ParseWholeNumber(name, value, 1, kMaxPreviewHeight, request.preview.height, error);
        default:
            return ParseWholeNumber(name, value, 1, kMaxPreviewScale, request.preview.scale, error);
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
        const bool taken =
            setting ? ApplyModeSetting(*setting, OptionName(id), argument.value, request.mode, error)
                    : TakeInspectOption(id, argument.value, request, error);
        if (!taken) return false;
    }
    if (request.streamPath.empty()) {
        error = "inspect needs a STREAM";
        return false;
    }
    return true;
}

// The summary line of a well-formed stream.
void ReportStream(const std::string &path, std::size_t size, const DecodedStream &decoded) {
    std::size_t bands = 0, skipped = 0;
    for (const StreamCommand &command : decoded.commands) {
        if (command.letter == 'e') skipped += static_cast<std::size_t>(command.value);
    }
    for (const DecodedPage &page : decoded.pages) bands += page.bands.size();
    const int bandHeight = decoded.pages.empty() ? 0 : decoded.pages.front().bandHeight;
    std::printf(
        "%s: well formed: %zu bytes, %zu commands, %zu %s, %d %s %s, bands of %d lines, "
        "%zu bands with data, %zu blank bands skipped\n",
        path.c_str(), size, decoded.commands.size(), decoded.pages.size(),
        decoded.pages.size() == 1 ? "page" : "pages", decoded.planeCount,
        decoded.planeCount == 1 ? "plane" : "planes", std::string(PlaneLetters(decoded.planeCount)).c_str(),
        bandHeight, bands, skipped);
}

}  // namespace

int Inspect(int argc, char **argv) {
    InspectRequest request;
    std::string error;
    if (!ReadInspectArguments(argc, argv, request, error)) return Usage(error);
    const PrintMode mode = request.mode.Resolve();
    const std::optional<JobFormat> format = LookUpJobFormat(mode);
    if (!format)
        return Fail("the print mode " + DescribeCodes(mode) + " has no planes; job set-up refuses it");

    const std::string &streamPath = request.streamPath;
    std::ifstream in(streamPath, std::ios::binary);
    if (!in) return Fail(streamPath + ": cannot open");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const PreviewOptions &preview = request.preview;
    const DecodeFormat decodeFormat = MakeDecodeFormat(*format, preview.width);
    const DecodedStream decoded = DecodeStream(bytes, decodeFormat);

    if (request.list) {
        for (const StreamCommand &command : decoded.commands)
            std::printf("%s\n", DescribeCommand(command).c_str());
    }
    if (decoded.fault) {
        std::fprintf(stderr, "%s: fault at offset %zu: %s\n", streamPath.c_str(), decoded.fault->offset,
                     decoded.fault->message.c_str());
        return kExitFault;
    }
    ReportStream(streamPath, bytes.size(), decoded);
    std::printf("decoded as %s\n", DescribeFormat(*format).c_str());
    if (!request.pngPath.empty()) {
        if (!WritePreviewPng(decoded, decodeFormat, preview, request.pngPath, error)) return Fail(error);
        const std::array<int, 2> size = PictureSize(decoded, preview);
        std::printf("preview: %s (page %d x %d pixels)\n", request.pngPath.c_str(), size[0], size[1]);
    }
    if (!request.planesDir.empty()) {
        if (!WritePlanePngs(decoded, decodeFormat, preview, request.planesDir, error)) return Fail(error);
        std::printf("planes: %s/\n", request.planesDir.c_str());
    }
    return kExitDone;
}

}  // namespace qzout
