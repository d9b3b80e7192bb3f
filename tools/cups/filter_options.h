// SPDX-License-Identifier: Apache-2.0
// The choices of a rastertoqz job and where they come from.
//
// The filter's three PPD options, PrintMode, Dither and BandHeight, each
// reach it in up to three ways, taken in this order:
//   1. a job option of the same name (lp -o PrintMode=photo6), from the
//      filter's options argument;
//   2. the page header's string that the PPD's choice code sets: every
//      choice of the PPD writes its own name into cupsString0 (PrintMode),
//      cupsString1 (Dither) or cupsString2 (BandHeight) through
//      setpagedevice, so a raster made by gs for the PPD carries the choices
//      of the job and of the PPD's defaults;
//   3. the PPD's default (the PPD named by the PPD environment variable);
// and failing all three the filter's own default (Auto, diffusion, 16).
//
// PrintMode is Auto or a named print mode of `qzout modes`, in any case;
// Auto prints with "mono" when the raster is grey and otherwise with the
// first mode of standard, photo6, level5, cmyk6, cmyk1 whose lines fit at
// the page's resolution across its paper (tools/modes/mode_fit.h). The
// print-mode codes are job options of their own that override the named
// mode's codes, as qzout print's --variant ... --four-plane do:
// qz-variant=N, qz-group=N, qz-option=N, qz-grade=N, qz-four-plane (or
// qz-four-plane=true, yes, on; false, no and off leave it clear; any other
// value is refused). Messages cut a long value after 40 characters.
#pragma once

#include <cups/cups.h>

#include <array>
#include <string>
#include <string_view>

#include "tools/cups_raster/cups_raster_source.h"
#include "tools/host/job_driver.h"
#include "tools/host/mode_options.h"
#include "tools/render/halftone.h"
#include "tools/sources/page_source.h"

namespace qzout {

enum class FilterOption { kPrintMode, kDither, kBandHeight };
inline constexpr int kFilterOptionCount = 3;

// A filter option as the PPD, the job and the page header name it.
struct FilterOptionKeys {
    FilterOption option;
    std::string_view keyword;  // the PPD option and job option
    int headerString;          // index into the header's cupsString
    std::string_view builtIn;  // the choice when nothing else gives one
};

const FilterOptionKeys &KeysOf(FilterOption option);

// The PPD's default choice of each filter option, indexed by FilterOption;
// empty where the PPD has none (or there is no PPD).
using PpdDefaults = std::array<std::string, kFilterOptionCount>;

// The job's options, as the filter's fifth argument gives them
// ("name=value name2='two words' flag"), parsed by cupsParseOptions.
class JobOptions {
public:
    explicit JobOptions(const char *text);
    ~JobOptions();
    JobOptions(const JobOptions &) = delete;
    JobOptions &operator=(const JobOptions &) = delete;

    // The value of option `name` (cupsGetOption: names in any case), or
    // null when the job does not give it.
    const char *Get(const char *name) const;

private:
    int count_ = 0;
    cups_option_t *options_ = nullptr;
};

// Where a choice was taken from, for the filter's DEBUG lines.
enum class ChoiceOrigin { kJobOption, kPageHeader, kPpdDefault, kBuiltIn };

struct FilterChoice {
    std::string value;
    ChoiceOrigin origin = ChoiceOrigin::kBuiltIn;
};

// The choice of `option`: the job's option, the header's string, the
// PPD's default or the built-in default, the first that is there.
FilterChoice ChooseOption(FilterOption option, const JobOptions &job, const RasterPageFacts &header,
                          const PpdDefaults &ppd);

// "PrintMode photo6 (job option)": a choice for people.
std::string DescribeChoice(FilterOption option, const FilterChoice &choice);

struct FilterSettings {
    JobSettings job;  // the print mode and the band height
    DitherMethod dither = DitherMethod::kErrorDiffusion;
    std::array<FilterChoice, kFilterOptionCount> choices;  // as chosen, by FilterOption
};

// The job's settings from its options, the first page's header (whose
// raster is in `space`) and the PPD's defaults. False with a message for a
// choice the filter does not know ("PrintMode 'x' (job option): unknown
// print mode ..."), leaving `settings` unspecified. Whether the library
// takes the print mode is for job set-up to say.
bool ResolveFilterSettings(const JobOptions &job, const RasterPageFacts &header, ColourSpace space,
                           const PpdDefaults &ppd, FilterSettings &settings, std::string &error);

}  // namespace qzout
