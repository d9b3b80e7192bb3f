// SPDX-License-Identifier: Apache-2.0
#include "tools/modes/mode_fit.h"

#include <array>
#include <cmath>
#include <string_view>

namespace qzout {
namespace {

// Auto's choices for colour pages, best first: six inks before four, more
// levels before fewer.
constexpr std::array<std::string_view, 5> kColourAutoModes{"standard", "photo6", "level5", "cmyk6", "cmyk1"};
constexpr std::string_view kGreyAutoMode = "mono";

}  // namespace

int PrintableWidthPixels(int dpi, double widthInch) {
    return static_cast<int>(std::lround(widthInch * dpi));
}

bool ModePrintsPaper(const JobFormat &format, int bandHeight, int dpi, double printableWidthInch) {
    const int width = PrintableWidthPixels(dpi, printableWidthInch);
    return width >= 1 && width <= WidestLine(format, bandHeight);
}

bool NamedModePrintsPaper(const NamedMode &named, int bandHeight, int dpi, double printableWidthInch) {
    const std::optional<JobFormat> format = LookUpJobFormat(named.mode);
    return format && ModePrintsPaper(*format, bandHeight, dpi, printableWidthInch);
}

std::vector<const NamedMode *> ModesThatPrint(int bandHeight, int dpi, double printableWidthInch) {
    std::vector<const NamedMode *> modes;
    for (const NamedMode &named : NamedModes()) {
        if (NamedModePrintsPaper(named, bandHeight, dpi, printableWidthInch)) modes.push_back(&named);
    }
    return modes;
}

std::string JoinModeNames(const std::vector<const NamedMode *> &modes) {
    if (modes.empty()) return "none";
    std::string text;
    for (std::size_t index = 0; index < modes.size(); ++index) {
        if (index > 0) text += index + 1 == modes.size() ? " and " : ", ";
        text += modes[index]->name;
    }
    return text;
}

const NamedMode *AutoMode(bool grey, int bandHeight, int dpi, double printableWidthInch) {
    if (grey) {
        const NamedMode *mono = FindNamedMode(kGreyAutoMode);
        return NamedModePrintsPaper(*mono, bandHeight, dpi, printableWidthInch) ? mono : nullptr;
    }
    for (const std::string_view name : kColourAutoModes) {
        const NamedMode *named = FindNamedMode(name);
        if (NamedModePrintsPaper(*named, bandHeight, dpi, printableWidthInch)) return named;
    }
    return nullptr;
}

}  // namespace qzout
