// SPDX-License-Identifier: Apache-2.0
// Choosing a print mode the way every program of the host tools offers it:
// a named mode, then single codes that override the named mode's (variant,
// group, option, grade, the four-plane flag). A program reads the settings
// from wherever it takes them (command-line options, a raster filter's job
// options) and hands each to ApplyModeSetting.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "tools/modes/print_modes.h"

namespace qzout {

// The range of the codes of a settings record (16-bit signed).
inline constexpr int kCodeLow = std::numeric_limits<std::int16_t>::min();
inline constexpr int kCodeHigh = std::numeric_limits<std::int16_t>::max();

// The settings that together choose a print mode.
enum class ModeSetting { kMode, kVariant, kGroup, kOption, kGrade, kFourPlane };

struct ModeChoice {
    const NamedMode *named = nullptr;  // null: the default mode
    std::optional<int> variant, group, option, grade;
    bool fourPlane = false;

    // The named (or default) mode with the given codes put in.
    PrintMode Resolve() const;
};

// Reads `text` as a whole number from low to high into `number` (decimal,
// as strtol reads it: leading blanks and a sign allowed); false with
// "OPTION TEXT: expected a whole number from LOW to HIGH" in `error`
// otherwise, `option` naming the setting as its user wrote it.
bool ParseWholeNumber(std::string_view option, std::string_view text, int low, int high, int &number,
                      std::string &error);

// Puts the setting `setting` with `value` (a mode name, a code; ignored for
// kFourPlane, which is a flag) into `choice`. False with a message in
// `error` for an unknown mode name or a code outside a 16-bit signed
// number, leaving `choice` as it was; `option` names the setting in the
// message.
bool ApplyModeSetting(ModeSetting setting, std::string_view option, std::string_view value,
                      ModeChoice &choice, std::string &error);

}  // namespace qzout
