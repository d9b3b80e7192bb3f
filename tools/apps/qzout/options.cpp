// SPDX-License-Identifier: Apache-2.0
#include "tools/apps/qzout/options.h"

namespace qzout {
namespace {

// One bit per command, at the position of its enum value: print is 0 and gives 1, inspect is 1 and
// gives 2, so both together are 3.
constexpr unsigned kPrintOnly = 1u << static_cast<unsigned>(Command::kPrint);
constexpr unsigned kInspectOnly = 1u << static_cast<unsigned>(Command::kInspect);
constexpr unsigned kBoth = kPrintOnly | kInspectOnly;

struct QzoutOption {
    OptionSpec declared;
    unsigned commands;  // bit per Command
};

// A scoped enum does not convert to int by itself, and the rows store their id as a number.
constexpr int Id(OptionId id) {
    return static_cast<int>(id);
}

// clang-format off
constexpr QzoutOption kOptions[] = {
    // name          letter  value  id                             commands
    {{"mode",        0,      true,  Id(OptionId::kMode)},          kBoth},
    {{"variant",     0,      true,  Id(OptionId::kVariant)},       kBoth},
    {{"group",       0,      true,  Id(OptionId::kGroup)},         kBoth},
    {{"option",      0,      true,  Id(OptionId::kOption)},        kBoth},
    {{"grade",       0,      true,  Id(OptionId::kGrade)},         kBoth},
    {{"four-plane",  0,      false, Id(OptionId::kFourPlane)},     kBoth},
    {{"output",      'o',    true,  Id(OptionId::kOutput)},        kPrintOnly},
    {{"alternate",   0,      false, Id(OptionId::kAlternate)},     kBoth},
    {{"band8",       0,      false, Id(OptionId::kBand8)},         kBoth},
    {{"page-mode",   0,      true,  Id(OptionId::kPageMode)},      kBoth},
    {{"paper",       0,      true,  Id(OptionId::kPaper)},         kBoth},
    {{"dpi",         0,      true,  Id(OptionId::kDpi)},           kBoth},
    {{"copies",      0,      true,  Id(OptionId::kCopies)},        kBoth},
    {{"dither",      0,      true,  Id(OptionId::kDither)},        kBoth},
    {{"pages",       0,      true,  Id(OptionId::kPages)},         kBoth},
    {{"quiet",       0,      false, Id(OptionId::kQuiet)},         kBoth},
    {{"threads",     0,      true,  Id(OptionId::kThreads)},       kBoth},
    {{"gs-processes", 0,     true,  Id(OptionId::kGsProcesses)},   kBoth},
    {{"fit-to-page", 0,      false, Id(OptionId::kFitToPage)},     kBoth},
    {{"scaling",     0,      true,  Id(OptionId::kScaling)},       kBoth},
    {{"orientation", 0,      true,  Id(OptionId::kOrientation)},   kBoth},
    {{"max-memory",  0,      true,  Id(OptionId::kMaxMemory)},     kBoth},
    {{"max-cpu",     0,      true,  Id(OptionId::kMaxCpu)},        kBoth},
    {{"max-pages",   0,      true,  Id(OptionId::kMaxPages)},      kBoth},
    {{"page-timeout", 0,     true,  Id(OptionId::kPageTimeout)},   kBoth},
    {{"list",        0,      false, Id(OptionId::kList)},          kInspectOnly},
    {{"png",         0,      true,  Id(OptionId::kPng)},           kInspectOnly},
    {{"planes",      0,      true,  Id(OptionId::kPlanes)},        kInspectOnly},
    {{"width",       0,      true,  Id(OptionId::kWidth)},         kInspectOnly},
    {{"height",      0,      true,  Id(OptionId::kHeight)},        kInspectOnly},
    {{"scale",       0,      true,  Id(OptionId::kScale)},         kInspectOnly},
    {{"crop",        0,      false, Id(OptionId::kCrop)},          kInspectOnly},
    {{"help",        'h',    false, Id(OptionId::kHelp)},          kBoth},
};
// clang-format on

// The table in the order of OptionId, so that an id finds its row.
constexpr bool RowsInIdOrder() {
    // Row 0 must hold id 0, row 1 id 1 and so on. If the group row stood before variant, row 1
    // would hold 2 where 1 is expected, and the build would stop. A new option therefore needs its
    // row at the same position as its enumerator.
    int expected = 0;
    for (const QzoutOption &option : kOptions) {
        if (option.declared.id != expected++) return false;
    }
    return true;
}
static_assert(RowsInIdOrder());

}  // namespace

// Keeps table order. For inspect the bit is 2: output, marked 1, is left out, while mode, marked
// 3, and crop, marked 2, are kept.
std::vector<OptionSpec> OptionsOf(Command command) {
    const unsigned bit = 1u << static_cast<unsigned>(command);
    std::vector<OptionSpec> options;
    for (const QzoutOption &option : kOptions) {
        if ((option.commands & bit) != 0) options.push_back(option.declared);
    }
    return options;
}

std::optional<ModeSetting> ModeSettingOf(OptionId id) {
    switch (id) {
        case OptionId::kMode:
            return ModeSetting::kMode;
        case OptionId::kVariant:
            return ModeSetting::kVariant;
        case OptionId::kGroup:
            return ModeSetting::kGroup;
        case OptionId::kOption:
            return ModeSetting::kOption;
        case OptionId::kGrade:
            return ModeSetting::kGrade;
        case OptionId::kFourPlane:
            return ModeSetting::kFourPlane;
        // Not an error: it tells the caller that the option is not a print-mode one and has to be
        // handled by the command itself.
        default:
            return std::nullopt;
    }
}

std::string OptionName(OptionId id) {
    // Indexes the table directly without a search, which is right only because RowsInIdOrder
    // holds.
    return CommandLine::LongName(kOptions[static_cast<std::size_t>(id)].declared);
}

bool TakePaper(std::string_view value, const PaperSize *&paper, std::string &error) {
    // The caller's pointer is overwritten even on failure, and is then null; a paper chosen before
    // does not survive a bad name.
    paper = FindPaper(value);
    if (paper != nullptr) return true;
    error = OptionName(OptionId::kPaper) + " " + std::string(value) + ": expected one of " +
            std::string(PaperNames());
    return false;
}

// Looks only at the kind of the argument, not at whether a value makes sense. The messages quote
// the option as it was typed, and error is left alone when the result is true.
bool Usable(const Argument &argument, const char *commandName, std::string &error) {
    if (argument.kind == ArgumentKind::kUnknown) {
        error = std::string("unknown ") + commandName + " option " + std::string(argument.spelled);
        return false;
    }
    if (argument.kind == ArgumentKind::kMissingValue) {
        error = std::string(argument.spelled) + " needs a value";
        return false;
    }
    return true;
}

}  // namespace qzout
