// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/filter_options.h"

#include <strings.h>

#include <algorithm>

#include "tools/cups/page_placement.h"
#include "tools/modes/mode_fit.h"

namespace qzout {
namespace {

// clang-format off
constexpr FilterOptionKeys kOptionKeys[kFilterOptionCount] = {
    // option                    keyword       header string  built-in
    {FilterOption::kPrintMode,  "PrintMode",  0,             kAutoModeName},
    {FilterOption::kDither,     "Dither",     1,             "diffusion"},
    {FilterOption::kBandHeight, "BandHeight", 2,             "16"},
};
// clang-format on

constexpr bool KeysInOptionOrder() {
    for (int index = 0; index < kFilterOptionCount; ++index) {
        if (static_cast<int>(kOptionKeys[index].option) != index) return false;
    }
    return true;
}
static_assert(KeysInOptionOrder());

// A choice longer than this is cut in messages: a job option can be long.
constexpr std::size_t kShownChoice = 40;

// The print-mode codes a job may put over the named mode.
struct CodeOption {
    const char *name;
    ModeSetting setting;
};
constexpr CodeOption kCodeOptions[] = {
    {"qz-variant", ModeSetting::kVariant},      {"qz-group", ModeSetting::kGroup},
    {"qz-option", ModeSetting::kOption},        {"qz-grade", ModeSetting::kGrade},
    {"qz-four-plane", ModeSetting::kFourPlane},
};

// A flag job option: given alone (value "") or as true, yes or on; false,
// no or off clear it. False for any other value.
bool ReadFlag(const char *value, bool &set) {
    for (const char *yes : {"", "true", "yes", "on"}) {
        if (strcasecmp(value, yes) == 0) return set = true;
    }
    for (const char *no : {"false", "no", "off"}) {
        if (strcasecmp(value, no) == 0) {
            set = false;
            return true;
        }
    }
    return false;
}

// The value as a message shows it: cut after kShownChoice characters.
std::string Shown(std::string_view value) {
    if (value.size() <= kShownChoice) return std::string(value);
    return std::string(value.substr(0, kShownChoice)) + "... (" + std::to_string(value.size()) +
           " characters)";
}

// The widest line a page of `header` needs, in pixels: the raster's own
// lines or the printable area of its paper, whichever is wider.
int PageLineWidth(const RasterPageFacts &header) {
    return std::max(header.width, PlaceOnPrintableArea(header).width);
}

std::string_view OriginText(ChoiceOrigin origin) {
    switch (origin) {
        case ChoiceOrigin::kJobOption:
            return "job option";
        case ChoiceOrigin::kPageHeader:
            return "page header";
        case ChoiceOrigin::kPpdDefault:
            return "PPD default";
        default:
            return "built-in default";
    }
}

// Auto: the mode AutoMode gives for the page's colour, resolution and
// line width. When no mode prints the page, the default mode stands, and
// the page's own check says why it cannot print.
void TakeAutoMode(const RasterPageFacts &header, ColourSpace space, int bandHeight, ModeChoice &mode) {
    const int dpi = header.dpiX > 0 ? header.dpiX : 1;
    // A header without sizes leaves the width to the page's own check.
    const double widthInch = static_cast<double>(std::max(PageLineWidth(header), 1)) / dpi;
    const bool grey = space == ColourSpace::kGrey;
    mode.named = AutoMode(grey, bandHeight, dpi, widthInch);
    if (mode.named == nullptr) mode.named = FindNamedMode(grey ? "mono" : DefaultMode().name);
}

bool TakePrintMode(const FilterChoice &choice, const JobOptions &job, const RasterPageFacts &header,
                   ColourSpace space, int bandHeight, ModeChoice &mode, std::string &error) {
    if (strcasecmp(choice.value.c_str(), std::string(kAutoModeName).c_str()) == 0) {
        TakeAutoMode(header, space, bandHeight, mode);
    } else if (!ApplyModeSetting(ModeSetting::kMode, KeysOf(FilterOption::kPrintMode).keyword,
                                 Shown(choice.value), mode, error)) {
        error = std::string(KeysOf(FilterOption::kPrintMode).keyword) + " (" +
                std::string(OriginText(choice.origin)) + "): " + error;
        return false;
    }
    for (const CodeOption &code : kCodeOptions) {
        const char *value = job.Get(code.name);
        if (value == nullptr) continue;
        if (code.setting == ModeSetting::kFourPlane) {
            bool set = false;
            if (!ReadFlag(value, set)) {
                error = std::string(code.name) + "=" + Shown(value) +
                        ": expected true or false (yes, on, no, off)";
                return false;
            }
            if (!set) continue;
        }
        if (!ApplyModeSetting(code.setting, code.name, Shown(value), mode, error)) return false;
    }
    return true;
}

bool TakeDither(const FilterChoice &choice, DitherMethod &dither, std::string &error) {
    const bool ordered = strcasecmp(choice.value.c_str(), "ordered") == 0;
    if (ordered || strcasecmp(choice.value.c_str(), "diffusion") == 0) {
        dither = ordered ? DitherMethod::kOrdered : DitherMethod::kErrorDiffusion;
        return true;
    }
    error = DescribeChoice(FilterOption::kDither, choice) + ": expected diffusion or ordered";
    return false;
}

bool TakeBandHeight(const FilterChoice &choice, bool &band8, std::string &error) {
    if (choice.value == "16" || choice.value == "8") {
        band8 = choice.value == "8";
        return true;
    }
    error = DescribeChoice(FilterOption::kBandHeight, choice) + ": expected 16 or 8";
    return false;
}

}  // namespace

const FilterOptionKeys &KeysOf(FilterOption option) {
    return kOptionKeys[static_cast<std::size_t>(option)];
}

JobOptions::JobOptions(const char *text) {
    count_ = cupsParseOptions(text, 0, &options_);
}

JobOptions::~JobOptions() {
    cupsFreeOptions(count_, options_);
}

const char *JobOptions::Get(const char *name) const {
    return cupsGetOption(name, count_, options_);
}

FilterChoice ChooseOption(FilterOption option, const JobOptions &job, const RasterPageFacts &header,
                          const PpdDefaults &ppd) {
    const FilterOptionKeys &keys = KeysOf(option);
    if (const char *value = job.Get(std::string(keys.keyword).c_str())) {
        return {value, ChoiceOrigin::kJobOption};
    }
    const std::string &coded = header.strings[static_cast<std::size_t>(keys.headerString)];
    if (!coded.empty()) return {coded, ChoiceOrigin::kPageHeader};
    const std::string &byDefault = ppd[static_cast<std::size_t>(option)];
    if (!byDefault.empty()) return {byDefault, ChoiceOrigin::kPpdDefault};
    return {std::string(keys.builtIn), ChoiceOrigin::kBuiltIn};
}

std::string DescribeChoice(FilterOption option, const FilterChoice &choice) {
    return std::string(KeysOf(option).keyword) + " '" + Shown(choice.value) + "' (" +
           std::string(OriginText(choice.origin)) + ")";
}

bool ResolveFilterSettings(const JobOptions &job, const RasterPageFacts &header, ColourSpace space,
                           const PpdDefaults &ppd, FilterSettings &settings, std::string &error) {
    for (const FilterOptionKeys &keys : kOptionKeys) {
        settings.choices[static_cast<std::size_t>(keys.option)] = ChooseOption(keys.option, job, header, ppd);
    }
    const auto &choices = settings.choices;
    ModeChoice mode;
    // The band height first: Auto chooses a mode whose lines fit its bands.
    if (!TakeBandHeight(choices[static_cast<std::size_t>(FilterOption::kBandHeight)], settings.job.band8,
                        error) ||
        !TakePrintMode(choices[static_cast<std::size_t>(FilterOption::kPrintMode)], job, header, space,
                       settings.job.band8 ? 8 : 16, mode, error) ||
        !TakeDither(choices[static_cast<std::size_t>(FilterOption::kDither)], settings.dither, error)) {
        return false;
    }
    settings.job.mode = mode.Resolve();
    return true;
}

}  // namespace qzout
