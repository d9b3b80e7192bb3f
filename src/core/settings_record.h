// SPDX-License-Identifier: Apache-2.0
// Field access to the 190-byte settings record, little-endian whatever the
// host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#include <qzoutput/output_api.h>

namespace qz {

// Byte offsets, not field indexes: a field takes its offset and the next byte, so 188 is the last
// usable offset.
inline constexpr int kSettingsGroupCode = 2;
inline constexpr int kSettingsOptionCode = 16;
inline constexpr int kSettingsBandSelector = 22;
inline constexpr int kSettingsAlternateMode = 26;
inline constexpr int kSettingsGradeCode = 94;
inline constexpr int kSettingsFourPlaneFlag = 108;
inline constexpr int kSettingsPageModeCode = 160;

// Ties the offsets to the host's struct: a member that moves stops the build instead of letting
// byte access hit a neighbouring field.
static_assert(offsetof(OutputSettings, groupCode) == kSettingsGroupCode);
static_assert(offsetof(OutputSettings, optionCode) == kSettingsOptionCode);
static_assert(offsetof(OutputSettings, bandSelector) == kSettingsBandSelector);
static_assert(offsetof(OutputSettings, alternateMode) == kSettingsAlternateMode);
static_assert(offsetof(OutputSettings, gradeCode) == kSettingsGradeCode);
static_assert(offsetof(OutputSettings, fourPlaneFlag) == kSettingsFourPlaneFlag);
static_assert(offsetof(OutputSettings, pageModeCode) == kSettingsPageModeCode);

// The 16-bit field at `offset`, as a signed value.
inline std::int16_t ReadSettingsField(const std::uint8_t *record, int offset) {
    // Both bytes widen to int before the OR, and the cast restores the sign: FE FF gives 0xFFFE,
    // which is -2.
    return static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
}

inline void WriteSettingsField(std::uint8_t *record, int offset, std::int16_t value) {
    // Through the unsigned type the shift brings in zeros: -2 becomes 0xFFFE, stored as FE, then
    // FF.
    const auto bits = static_cast<std::uint16_t>(value);
    record[offset] = static_cast<std::uint8_t>(bits & 0xFF);
    record[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace qz
