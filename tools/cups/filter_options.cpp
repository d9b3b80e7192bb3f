#include "tools/cups/filter_options.h"

#include <strings.h>

namespace qzout {
namespace {

// clang-format off
constexpr FilterOptionKeys kOptionKeys[kFilterOptionCount] = {
    // option                    keyword       header string  built-in
    {FilterOption::kPrintMode,  "PrintMode",  0,             "Auto"},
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

constexpr std::string_view kAutoMode = "Auto";
constexpr std::string_view kGreyAutoMode = "mono";
constexpr std::string_view kColourAutoMode = "standard";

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

// A flag job option: given alone (value "") or as true, yes or on.
bool FlagSet(const char *value) {
    for (const char *yes : {"", "true", "yes", "on"}) {
        if (strcasecmp(value, yes) == 0) return true;
    }
    return false;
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

bool TakePrintMode(const FilterChoice &choice, const JobOptions &job, ColourSpace space, ModeChoice &mode,
                   std::string &error) {
    const std::string_view named = choice.value != kAutoMode
                                       ? std::string_view(choice.value)
                                       : (space == ColourSpace::kGrey ? kGreyAutoMode : kColourAutoMode);
    if (!ApplyModeSetting(ModeSetting::kMode, KeysOf(FilterOption::kPrintMode).keyword, named, mode, error)) {
        error = std::string(KeysOf(FilterOption::kPrintMode).keyword) + " (" +
                std::string(OriginText(choice.origin)) + "): " + error;
        return false;
    }
    for (const CodeOption &code : kCodeOptions) {
        const char *value = job.Get(code.name);
        if (value == nullptr) continue;
        if (code.setting == ModeSetting::kFourPlane && !FlagSet(value)) continue;
        if (!ApplyModeSetting(code.setting, code.name, value, mode, error)) return false;
    }
    return true;
}

bool TakeDither(const FilterChoice &choice, DitherMethod &dither, std::string &error) {
    if (choice.value == "diffusion" || choice.value == "ordered") {
        dither = choice.value == "ordered" ? DitherMethod::kOrdered : DitherMethod::kErrorDiffusion;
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
    return std::string(KeysOf(option).keyword) + " '" + choice.value + "' (" +
           std::string(OriginText(choice.origin)) + ")";
}

bool ResolveFilterSettings(const JobOptions &job, const RasterPageFacts &header, ColourSpace space,
                           const PpdDefaults &ppd, FilterSettings &settings, std::string &error) {
    for (const FilterOptionKeys &keys : kOptionKeys) {
        settings.choices[static_cast<std::size_t>(keys.option)] = ChooseOption(keys.option, job, header, ppd);
    }
    const auto &choices = settings.choices;
    ModeChoice mode;
    if (!TakePrintMode(choices[static_cast<std::size_t>(FilterOption::kPrintMode)], job, space, mode,
                       error) ||
        !TakeDither(choices[static_cast<std::size_t>(FilterOption::kDither)], settings.dither, error) ||
        !TakeBandHeight(choices[static_cast<std::size_t>(FilterOption::kBandHeight)], settings.job.band8,
                        error)) {
        return false;
    }
    settings.job.mode = mode.Resolve();
    return true;
}

}  // namespace qzout
