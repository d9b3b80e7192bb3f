// SPDX-License-Identifier: Apache-2.0
#include "tools/host/mode_options.h"

#include <cstdlib>

namespace qzout {

PrintMode ModeChoice::Resolve() const {
    PrintMode mode = (named != nullptr ? *named : DefaultMode()).mode;
    if (variant) mode.variantCode = static_cast<std::int16_t>(*variant);
    if (group) mode.groupCode = static_cast<std::int16_t>(*group);
    if (option) mode.optionCode = static_cast<std::int16_t>(*option);
    if (grade) mode.gradeCode = static_cast<std::int16_t>(*grade);
    // The flag can only be added: false keeps what the mode itself has.
    if (fourPlane) mode.fourPlaneFlag = true;
    return mode;
}

bool ParseWholeNumber(std::string_view option, std::string_view text, int low, int high, int &number,
                      std::string &error) {
    // strtol needs a terminated string, which a string_view does not promise.
    const std::string digits(text);
    char *end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // Empty text needs its own test, since strtol then stops at the terminator and yields 0. Text
    // such as 12x stops at the x and is refused.
    if (digits.empty() || *end != '\0' || value < low || value > high) {
        error = std::string(option) + " " + digits + ": expected a whole number from " + std::to_string(low) +
                " to " + std::to_string(high);
        return false;
    }
    number = static_cast<int>(value);
    return true;
}

bool ApplyModeSetting(ModeSetting setting, std::string_view option, std::string_view value,
                      ModeChoice &choice, std::string &error) {
    int code = 0;
    switch (setting) {
        case ModeSetting::kMode:
            if (const NamedMode *named = FindNamedMode(value)) {
                choice.named = named;
                return true;
            }
            error = "unknown print mode '" + std::string(value) + "' (qzout modes lists them)";
            return false;
        case ModeSetting::kFourPlane:
            choice.fourPlane = true;
            return true;
        default:
            break;
    }
    if (!ParseWholeNumber(option, value, kCodeLow, kCodeHigh, code, error)) return false;
    switch (setting) {
        case ModeSetting::kVariant:
            choice.variant = code;
            break;
        case ModeSetting::kGroup:
            choice.group = code;
            break;
        case ModeSetting::kOption:
            choice.option = code;
            break;
        // Only kGrade arrives here, as the first switch has returned for kMode and kFourPlane.
        default:
            choice.grade = code;
            break;
    }
    return true;
}

}  // namespace qzout
