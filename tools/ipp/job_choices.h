// SPDX-License-Identifier: Apache-2.0
// A job's choices as the printer application prints them, from what PAPPL
// gathered of the job's attributes (pappl_pr_options_t) and the printer's
// driver: the print mode, the dither, the resolution and the paper size.
//
//   print-color-mode  color (or auto): the driver's mode; monochrome,
//                     bi-level and the other grey modes: the mono mode
//                     (black only) when the driver's mode has more planes
//   print-quality     draft: ordered dither (faster, coarser); normal and
//                     high: error diffusion
//   printer-resolution, media: as asked; PAPPL keeps them to what the
//                     driver offers
//   print-scaling, orientation-requested: as asked (print_scaling.h
//                     places the pages by them; PAPPL's own default scaling
//                     is auto, its orientation none)
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "tools/host/job_writer.h"
#include "tools/ipp/media_sizes.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/sources/print_scaling.h"

namespace qzout {

struct JobChoices {
    const NamedMode *mode = nullptr;
    JobSettings settings;
    JobFormat format;
    DitherMethod dither = DitherMethod::kErrorDiffusion;
    const MediaSize *size = nullptr;
    int dpi = 0;
    PrintScaling scaling = PrintScaling::kAuto;
    Orientation orientation = Orientation::kAsPage;
};

// The print-scaling PAPPL gathered (one bit of pappl_scaling_t; none set
// or several: auto, the printer's default).
PrintScaling ScalingOf(pappl_scaling_t scaling);
// The orientation-requested PAPPL gathered (its enum; anything else: none).
Orientation OrientationOf(ipp_orient_t orientation);

// The choices of a job on a printer whose driver prints `driverMode`.
// False with a message when the job asks for a size or mode this printer
// cannot print.
bool ChooseForJob(const NamedMode &driverMode, const pappl_pr_options_t &options, JobChoices &choices,
                  std::string &error);

// "mono, 600 dpi, iso_a4_210x297mm, error diffusion": for the job's log.
std::string DescribeChoices(const JobChoices &choices);

}  // namespace qzout
