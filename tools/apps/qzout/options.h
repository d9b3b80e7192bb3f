// SPDX-License-Identifier: Apache-2.0
// The options of qzout, all in one table: each with the commands that take
// it. The print-mode options mean the same in every program of the host
// tools (tools/host/mode_options.h); the rest are qzout's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/host/command_line.h"
#include "tools/host/mode_options.h"
#include "tools/sources/paper.h"

namespace qzout {

enum class Command { kPrint, kInspect };

enum class OptionId {
    // The print-mode options (print and inspect).
    kMode,
    kVariant,
    kGroup,
    kOption,
    kGrade,
    kFourPlane,
    // print
    kOutput,
    kAlternate,
    kBand8,
    kPageMode,
    kPaper,
    kDpi,
    kCopies,
    kDither,
    kPages,
    kQuiet,
    kThreads,
    kGsProcesses,
    kFitToPage,
    kScaling,
    kOrientation,
    // print: the limits of Ghostscript's runs
    kMaxMemory,
    kMaxCpu,
    kMaxPages,
    kPageTimeout,
    // inspect
    kList,
    kPng,
    kPlanes,
    kWidth,
    kHeight,
    kScale,
    kCrop,
    // both
    kHelp,
};

// The options `command` takes, for its CommandLine. Inspect also takes the
// print options that do not change how a stream decodes (--band8,
// --alternate, --copies ...), so that a print command line can be checked
// with the same options; it ignores them, except --paper and --dpi, which
// give the preview its paper.
std::vector<OptionSpec> OptionsOf(Command command);

// The print-mode setting that option `id` gives, if it is one.
std::optional<ModeSetting> ModeSettingOf(OptionId id);

// "--name" of option `id`, as messages name it.
std::string OptionName(OptionId id);

// --paper VALUE into `paper` (a name of the paper table, any case); false
// with "--paper VALUE: expected one of a4, letter, ..." otherwise.
bool TakePaper(std::string_view value, const PaperSize *&paper, std::string &error);

// For the arguments every command refuses alike: false with the message in
// `error` for an unknown option or a missing value ("unknown print option
// --x", "-o needs a value"); true for an option of the table or an operand.
bool Usable(const Argument &argument, const char *commandName, std::string &error);

}  // namespace qzout
