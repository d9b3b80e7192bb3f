// SPDX-License-Identifier: Apache-2.0
#include "modes/job_format.h"

#include <bit>

namespace qz {
namespace {

// The record's fields are read as the host laid them out: little-endian,
// which every target of the library is.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::int16_t kVariant237 = 237;
inline constexpr std::int16_t kVariant238 = 238;
inline constexpr std::uint16_t kFourPlaneLevels = 6;

struct ModeIndices {
    std::int16_t variant;
    std::int16_t group;
    std::int16_t option;
    std::int16_t grade;
};

// Unlisted codes are not refused: an unknown group or option becomes index 0 and an unknown grade
// index 4, so grade code 20 gives 4.
ModeIndices MapModeCodes(const OutputSettings &settings, std::int16_t variantCode) {
    return {MapVariantCode(variantCode), MapGroupCode(settings.groupCode), MapOptionCode(settings.optionCode),
            MapGradeCode(settings.gradeCode)};
}

bool ValidBitsPerPixel(std::int16_t bits) {
    return bits == 1 || bits == 2 || bits == 4;
}

// Group index 0 with grade index 0 and the flag: four planes, all six-level
// packed (the table's row there has six, plane 3 nine-level as delivered).
void ApplyFourPlaneRule(const OutputSettings &settings, const ModeIndices &mode, JobFormat &format) {
    // The test uses indices, so an unlisted group code, mapped to 0, falls under the rule too.
    if (mode.group != 0 || mode.grade != 0 || settings.fourPlaneFlag == 0) return;
    format.planeCount = kFourPlaneCount;
    for (int plane = 0; plane < kPrintModePlanes; ++plane) {
        format.kinds[plane] = ConversionKind::kSixLevel;
        format.levels[plane] = plane < kFourPlaneCount ? kFourPlaneLevels : 0;
    }
}

}  // namespace

// For example, variant 237 with group code 26, option 0 and grade 0 selects row 7: eight planes, 4
// bits, planes 0 to 3 and 6 six-level, and planes 4, 5 and 7 as delivered with 16 levels.
JobFormat DescribeJobFormat(const OutputSettings &settings, std::int16_t variantCode) {
    JobFormat format;
    format.bandHeight = BandHeightFor(settings.bandSelector, settings.alternateMode);
    // Checked before mapping, since MapVariantCode turns any unlisted code into index 0 and 239
    // would pass as 237.
    if (variantCode != kVariant237 && variantCode != kVariant238) {
        format.fault = FormatFault::kBadVariant;
        return format;
    }
    const ModeIndices mode = MapModeCodes(settings, variantCode);
    format.planeCount = CountPlanes(mode.variant, mode.group, mode.option, mode.grade, PrintModeTable);
    if (format.planeCount == kInvalidEntry || format.planeCount == 0) {
        format.fault = FormatFault::kNoActivePlane;
        return format;
    }
    format.bitsPerPixel =
        PlaneBitsPerPixel(mode.variant, mode.group, mode.option, mode.grade, 0, PrintModeTable);
    if (!ValidBitsPerPixel(format.bitsPerPixel)) {
        format.fault = FormatFault::kBitsPerPixel;
        return format;
    }
    for (std::int16_t plane = 0; plane < kPrintModePlanes; ++plane) {
        const std::int16_t kind =
            PlaneConversionKind(mode.variant, mode.group, mode.option, mode.grade, plane, PrintModeTable);
        if (kind == kInvalidEntry) {
            format.fault = FormatFault::kInvalidKind;
            return format;
        }
        format.kinds[plane] = static_cast<ConversionKind>(kind);
        format.levels[plane] = PlaneLevelCount(
            PlaneFormatAt(mode.variant, mode.group, mode.option, mode.grade, plane, PrintModeTable));
        format.kindsRead = plane + 1;
    }
    // Must follow the loop, which would otherwise overwrite the forced kinds and levels with the
    // table's.
    ApplyFourPlaneRule(settings, mode, format);
    return format;
}

}  // namespace qz
