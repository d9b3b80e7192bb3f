// SPDX-License-Identifier: Apache-2.0
#include "tools/modes/mode_fit.h"

#include <algorithm>
#include <cmath>

namespace qzout {

int PrintableWidthPixels(int dpi, double widthInch) {
    // Halves round away from zero: 8.125 inches at 300 dpi is 2437.5, which gives 2438.
    return static_cast<int>(std::lround(widthInch * dpi));
}

bool ModePrintsPaper(const JobFormat &format, int bandHeight, int dpi, double printableWidthInch) {
    const int width = PrintableWidthPixels(dpi, printableWidthInch);
    // WidestLine returns 0 when not even one pixel fits, so without the lower bound a zero width
    // would pass.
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
        // Only the last name is preceded by "and": two names give "a and b", three give "a, b and
        // c".
        if (index > 0) text += index + 1 == modes.size() ? " and " : ", ";
        text += modes[index]->name;
    }
    return text;
}

std::vector<const NamedMode *> AutoCandidates(bool grey) {
    const auto rank = [grey](const NamedMode *named) {
        return grey ? named->greyAutoRank : named->colourAutoRank;
    };
    std::vector<const NamedMode *> candidates;
    for (const NamedMode &named : NamedModes()) {
        if (rank(&named) > 0) candidates.push_back(&named);
    }
    std::sort(candidates.begin(), candidates.end(),
              [&rank](const NamedMode *a, const NamedMode *b) { return rank(a) < rank(b); });
    return candidates;
}

const NamedMode *AutoMode(bool grey, int bandHeight, int dpi, double printableWidthInch) {
    for (const NamedMode *named : AutoCandidates(grey)) {
        if (NamedModePrintsPaper(*named, bandHeight, dpi, printableWidthInch)) return named;
    }
    return nullptr;
}

}  // namespace qzout
