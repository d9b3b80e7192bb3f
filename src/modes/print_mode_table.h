// SPDX-License-Identifier: Apache-2.0
// The print-mode table: for every print mode (variant, group, option, grade)
// the format of each of its nine plane columns.
#pragma once

#include <cstdint>

namespace qz {

// Bits 0-15 levelCount, 16-20 pixelBits, 21 packedFlag; bits 24-31 set make
// the entry invalid. 0: plane not active.
using PlaneFormat = std::uint32_t;

inline constexpr int kPrintModePlanes = 9;  // plane columns of every print mode

// How a plane's line is carried: as delivered, or packed six pixels into two
// bytes from five or six levels. The values are those the job context keeps.
enum class ConversionKind : std::uint16_t { kPlain = 0, kFiveLevel = 1, kSixLevel = 2 };

inline constexpr int kPrintModeEntries = 3060;  // 2 x 17 x 2 x 5 x 9
inline constexpr std::int16_t kInvalidEntry = -148;

constexpr std::uint16_t PlaneLevelCount(PlaneFormat format) {
    return format & 0xFFFF;
}
constexpr std::uint16_t PlanePixelBits(PlaneFormat format) {
    return (format >> 16) & 0x1F;
}
constexpr bool PlanePacked(PlaneFormat format) {
    return (format >> 21) & 1;
}
constexpr bool PlaneFormatInvalid(PlaneFormat format) {
    return (format >> 24) != 0;
}

extern const PlaneFormat (&PrintModeTable)[kPrintModeEntries];

// Version tags carried in the binary; no code reads them.
extern const char kOutputModuleVersion[];
extern const char kVsVersion[];
extern const char kParmVersion[];

std::int16_t MapVariantCode(std::int16_t variantCode);  // 238 -> 1, else 0
std::int16_t MapGroupCode(std::int16_t groupCode);      // 0..16
std::int16_t MapOptionCode(std::int16_t optionCode);    // 1 -> 1, else 0
std::int16_t MapGradeCode(std::int16_t gradeCode);      // 0, 5, 10, 15 -> 0..3, else 4

// The entry at variant x 1530 + group x 90 + option x 45 + grade x 9 + plane.
// No range check: indices come from the mapping functions, plane 0..8.
PlaneFormat PlaneFormatAt(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                          std::int16_t gradeIndex, std::int16_t plane, const PlaneFormat *table);

// Nonzero entries among planes 0..8; -148 at the first invalid entry.
std::int16_t CountPlanes(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                         std::int16_t gradeIndex, const PlaneFormat *table);

// The entry's pixelBits; -148 for an invalid entry.
std::int16_t PlaneBitsPerPixel(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                               std::int16_t gradeIndex, std::int16_t plane, const PlaneFormat *table);

// 1 five-level packing, 2 six-level packing, 0 otherwise; -148 invalid.
std::int16_t PlaneConversionKind(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                                 std::int16_t gradeIndex, std::int16_t plane, const PlaneFormat *table);

}  // namespace qz
