// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/job_choices.h"

#include <optional>

#include "tools/ipp/driver_offer.h"

namespace qzout {
namespace {

constexpr std::string_view kGreyModeName = "mono";

bool AsksForGrey(pappl_color_mode_t mode) {
    return mode == PAPPL_COLOR_MODE_MONOCHROME || mode == PAPPL_COLOR_MODE_BI_LEVEL ||
           mode == PAPPL_COLOR_MODE_AUTO_MONOCHROME || mode == PAPPL_COLOR_MODE_PROCESS_MONOCHROME;
}

const NamedMode *ModeFor(const NamedMode &driverMode, pappl_color_mode_t colourMode) {
    if (!AsksForGrey(colourMode)) return &driverMode;
    // A driver mode with one plane is kept, so a grey job prints in that mode and does not switch
    // to mono.
    const std::optional<JobFormat> format = LookUpJobFormat(driverMode.mode);
    if (format && format->planeCount == 1) return &driverMode;
    const NamedMode *grey = FindNamedMode(kGreyModeName);
    // Without a mode of that name the job prints in the driver's own mode, so the result is never
    // null.
    return grey != nullptr ? grey : &driverMode;
}

struct ScalingBit {
    pappl_scaling_t bit;
    PrintScaling scaling;
};

constexpr ScalingBit kScalingBits[] = {
    {PAPPL_SCALING_AUTO, PrintScaling::kAuto}, {PAPPL_SCALING_AUTO_FIT, PrintScaling::kAutoFit},
    {PAPPL_SCALING_FIT, PrintScaling::kFit},   {PAPPL_SCALING_FILL, PrintScaling::kFill},
    {PAPPL_SCALING_NONE, PrintScaling::kNone},
};

}  // namespace

PrintScaling ScalingOf(pappl_scaling_t scaling) {
    for (const ScalingBit &row : kScalingBits) {
        if (scaling == row.bit) return row.scaling;
    }
    return PrintScaling::kAuto;
}

Orientation OrientationOf(ipp_orient_t orientation) {
    return OrientationFromIpp(static_cast<int>(orientation)).value_or(Orientation::kAsPage);
}

bool ChooseForJob(const NamedMode &driverMode, const pappl_pr_options_t &options, JobChoices &choices,
                  std::string &error) {
    choices.mode = ModeFor(driverMode, options.print_color_mode);
    choices.settings.mode = choices.mode->mode;
    const std::optional<JobFormat> format = LookUpJobFormat(choices.settings.mode);
    if (!format) {
        error = "the print mode " + std::string(choices.mode->name) + " has no raster format";
        return false;
    }
    choices.format = *format;
    choices.dither =
        options.print_quality == IPP_QUALITY_DRAFT ? DitherMethod::kOrdered : DitherMethod::kErrorDiffusion;
    choices.dpi = options.printer_resolution[0] > 0 ? options.printer_resolution[0] : kDefaultResolution;
    choices.scaling = ScalingOf(options.print_scaling);
    choices.orientation = OrientationOf(options.orientation_requested);
    choices.size = FindMediaSize(options.media.size_name);
    if (choices.size == nullptr) {
        error = "the paper size " + std::string(options.media.size_name) + " is not one this printer offers";
        return false;
    }
    return true;
}

std::string DescribeChoices(const JobChoices &choices) {
    return std::string(choices.mode->name) + ", " + std::to_string(choices.dpi) + " dpi, " +
           std::string(choices.size->pwgName) + ", " +
           (choices.dither == DitherMethod::kOrdered ? "ordered dither" : "error diffusion");
}

}  // namespace qzout
