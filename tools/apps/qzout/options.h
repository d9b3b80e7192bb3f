// The options of qzout, all in one table: each with the commands that take
// it. The print-mode options mean the same in every program of the host
// tools (tools/host/mode_options.h); the rest are qzout's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/host/command_line.h"
#include "tools/host/mode_options.h"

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
};

// The options `command` takes, for its CommandLine.
std::vector<OptionSpec> OptionsOf(Command command);

// The print-mode setting that option `id` gives, if it is one.
std::optional<ModeSetting> ModeSettingOf(OptionId id);

// "--name" of option `id`, as messages name it.
std::string OptionName(OptionId id);

// For the arguments every command refuses alike: false with the message in
// `error` for an unknown option or a missing value ("unknown print option
// --x", "-o needs a value"); true for an option of the table or an operand.
bool Usable(const Argument &argument, const char *commandName, std::string &error);

}  // namespace qzout
