// SPDX-License-Identifier: Apache-2.0
#include "tools/modes/print_modes.h"

#include "modes/job_format.h"
#include "tools/modes/same_name.h"

#include <array>
#include <cstring>

namespace qzout {
namespace {

// One mode per common case; the codes come from the print-mode grids.
// Auto prefers for colour six inks before four, more levels before fewer
// (the standard mode's black nine-level plane is the first to run out of
// room at 1200 dpi); for grey, black alone.
// clang-format off
constexpr std::array<NamedMode, 8> kNamedModes{{
    // name      codes: variant group option grade four-plane
    //           description                                              PPD text                      Auto: colour grey
    {"standard", {237, 0,  0, 0,  false},
                 "six inks CMYKcm, black nine-level, the rest six-level", "Six inks, black nine-level", 1, 0},
    {"photo6",   {237, 16, 0, 0,  false},
                 "six inks CMYKcm, all six-level",                        "Six inks, all six-level",    2, 0},
    {"cmyk6",    {237, 0,  0, 0,  true},
                 "four inks CMYK, all six-level (four-plane flag)",       "Four inks, six-level",       4, 0},
    {"cmyk1",    {237, 0,  0, 15, false},
                 "four inks CMYK, one bit per pixel",                     "Four inks, one bit",         5, 0},
    {"mono",     {238, 7,  1, 15, false},
                 "black only, one bit per pixel",                         "Black only, one bit",        0, 1},
    {"ink7",     {237, 28, 0, 0,  false},
                 "seven inks CMYKcmR, all six-level",                     "Seven inks, six-level",      0, 0},
    {"ink8",     {237, 26, 0, 10, false},
                 "eight inks CMYKcmRG, all six-level",                    "Eight inks, six-level",      0, 0},
    {"level5",   {237, 29, 0, 15, false},
                 "six inks CMYKcm, all five-level",                       "Six inks, five-level",       3, 0},
}};
// clang-format on

// Each Auto order ranks its modes 1, 2, ... without a gap or a tie, and
// has a first choice.
constexpr bool RanksAreAnOrder(int NamedMode::*rank) {
    int ranked = 0;
    for (const NamedMode &named : kNamedModes) ranked += named.*rank > 0 ? 1 : 0;
    for (int wanted = 1; wanted <= ranked; ++wanted) {
        int holders = 0;
        for (const NamedMode &named : kNamedModes) holders += named.*rank == wanted ? 1 : 0;
        if (holders != 1) return false;
    }
    return ranked > 0;
}
static_assert(RanksAreAnOrder(&NamedMode::colourAutoRank) && RanksAreAnOrder(&NamedMode::greyAutoRank));
static_assert(kNamedModes[0].name == "standard" && kNamedModes[0].colourAutoRank == 1);

constexpr std::array<std::string_view, 9> kPlaneLettersByCount{"K", "K",      "K",       "K",       "CMYK",
                                                               "K", "CMYKcm", "CMYKcmR", "CMYKcmRG"};
// The index is the plane count itself, so an entry added or dropped in the middle would give later
// counts the wrong inks; this catches such a shift at compile time.
static_assert(kPlaneLettersByCount[6] == "CMYKcm" && kPlaneLettersByCount[1] == "K");

}  // namespace

std::span<const NamedMode> NamedModes() {
    return kNamedModes;
}

const NamedMode *FindNamedMode(std::string_view name) {
    for (const NamedMode &named : kNamedModes) {
        // Compares without regard to case, so two entries must not differ in case alone: the later
        // one could never be found.
        if (SameIgnoringCase(named.name, name)) return &named;
    }
    return nullptr;
}

const NamedMode &DefaultMode() {
    // The default is simply the first row, so reordering the table changes it.
    return kNamedModes[0];
}

std::string_view PlaneLetters(int planeCount) {
    if (planeCount < 0 || planeCount >= static_cast<int>(kPlaneLettersByCount.size())) return "K";
    return kPlaneLettersByCount[static_cast<std::size_t>(planeCount)];
}

OutputSettings ModeSettings(const PrintMode &mode) {
    OutputSettings settings;
    // Clears the whole record, padding and the fields not set below included. It has to come
    // before the assignments, which it would otherwise wipe out.
    std::memset(&settings, 0, sizeof settings);
    settings.groupCode = mode.groupCode;
    settings.optionCode = mode.optionCode;
    settings.gradeCode = mode.gradeCode;
    settings.fourPlaneFlag = mode.fourPlaneFlag ? 1 : 0;
    return settings;
}

std::optional<JobFormat> LookUpJobFormat(const PrintMode &mode) {
    // The variant travels beside the record because ModeSettings has no place for it.
    const qz::JobFormat described = qz::DescribeJobFormat(ModeSettings(mode), mode.variantCode);
    // The plane count is checked against the fixed size of format.planes before the loop below
    // writes to that array.
    if (described.fault != qz::FormatFault::kNone || described.planeCount > kMaxPlanes) return std::nullopt;

    JobFormat format;
    format.planeCount = described.planeCount;
    format.bitsPerPixel = described.bitsPerPixel;
    const std::string_view letters = PlaneLetters(format.planeCount);
    for (int plane = 0; plane < format.planeCount; ++plane) {
        PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        traits.letter = letters[static_cast<std::size_t>(plane)];
        traits.levels = described.levels[plane];
        traits.kind = described.kinds[plane];
    }
    // Entries from planeCount on keep the PlaneTraits defaults, so readers must stop at
    // planeCount.
    return format;
}

std::string DescribeCodes(const PrintMode &mode) {
    // Prints the codes as given, without a table lookup, so it also works for a mode that
    // LookUpJobFormat refuses.
    return "variant " + std::to_string(mode.variantCode) + " group " + std::to_string(mode.groupCode) +
           " option " + std::to_string(mode.optionCode) + " grade " + std::to_string(mode.gradeCode) +
           " four-plane flag " + (mode.fourPlaneFlag ? "1" : "0");
}

std::string DescribeFormat(const JobFormat &format) {
    std::string text = std::to_string(format.planeCount) + (format.planeCount == 1 ? " plane " : " planes ") +
                       std::string(PlaneLetters(format.planeCount)) + ", " +
                       std::to_string(format.bitsPerPixel) + (format.bitsPerPixel == 1 ? " bit" : " bits") +
                       " per pixel, levels";
    // Remembers whether some plane was marked with a p, so that the closing legend appears only
    // when there is a mark to explain. One plain plane of two levels at one bit reads "1 plane K,
    // 1 bit per pixel, levels K2" and ends there.
    bool packed = false;
    for (int plane = 0; plane < format.planeCount; ++plane) {
        const PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        text += ' ';
        text += traits.letter;
        text += std::to_string(traits.levels);
        if (traits.kind != qz::ConversionKind::kPlain) {
            text += 'p';
            packed = true;
        }
    }
    return packed ? text + " (p: packed, six pixels to two bytes)" : text;
}

}  // namespace qzout
