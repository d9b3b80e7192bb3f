// SPDX-License-Identifier: Apache-2.0
#include "job/page_setup.h"

#include <cstring>

#include "core/settings_record.h"

namespace qz {
namespace {

// Page set-up refreshes the settings copy from this interface level on.
inline constexpr std::int16_t kSettingsRefreshLevel = 259;

}  // namespace

void StartPage(OutputContext &context, const OutputSettings &pageSettings) {
    if (context.interfaceLevel >= kSettingsRefreshLevel) {
        // Saved first because the copy overwrites field 0, and the page's record must not change
        // the job's variant.
        const std::int16_t variantCode = ReadSettingsField(context.settings, 0);
        std::memcpy(context.settings, &pageSettings, kSettingsSize);
        WriteSettingsField(context.settings, 0, variantCode);
    }
    context.lastLine = 0;
    context.curLine = 0;
    context.pageStartPending = 1;
    context.headerPending = 1;
    context.pendingBlankBands = 0;
    context.bandLine = 0;
    std::memset(context.planeHasData, 0, sizeof context.planeHasData);
    context.planeListPending = kPlaneListPending;
    // Read after the refresh, so below level 259 the mode comes from the settings already held.
    context.pageMode = ReadSettingsField(context.settings, kSettingsPageModeCode);
}

}  // namespace qz
