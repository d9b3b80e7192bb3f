// SPDX-License-Identifier: Apache-2.0
#include "modes/print_mode_table.h"

namespace qz {

// The table as one object, so that a constexpr function can return it.
struct FlatPrintModeTable {
    PlaneFormat entries[kPrintModeEntries];
};

namespace {

constexpr int kVariants = 2;
constexpr int kGroups = 17;
constexpr int kOptions = 2;
constexpr int kGrades = 5;
constexpr int kPlanes = 9;
constexpr int kModeColumns = kOptions * kGrades;  // columns of one group's line in a grid

constexpr int kVariantStride = kGroups * kOptions * kGrades * kPlanes;  // 1530
constexpr int kGroupStride = kOptions * kGrades * kPlanes;              // 90
constexpr int kOptionStride = kGrades * kPlanes;                        // 45
constexpr int kGradeStride = kPlanes;                                   // 9
static_assert(kVariants * kVariantStride == kPrintModeEntries);

// The plane formats that occur in the table.
constexpr PlaneFormat kS6 = 0x00240006;   // six levels, 4 bits, packed
constexpr PlaneFormat kS5 = 0x00240005;   // five levels, 4 bits, packed
constexpr PlaneFormat kN9 = 0x00040009;   // nine levels, 4 bits, as delivered
constexpr PlaneFormat kN16 = 0x00040010;  // sixteen levels, 4 bits, as delivered
constexpr PlaneFormat kB2 = 0x00010002;   // two levels, 1 bit, as delivered
constexpr PlaneFormat kOff = 0;           // plane not active

// The distinct rows, planes 0 to 8. Row 0 is the empty row of every print
// mode the host may not ask for.
constexpr int kRowCount = 12;
// clang-format off
constexpr PlaneFormat kModeRows[kRowCount][kPlanes] = {
    {kOff, kOff, kOff, kOff, kOff, kOff, kOff, kOff, kOff},  // 0: empty
    {kS6,  kS6,  kS6,  kN9,  kS6,  kS6,  kOff, kOff, kOff},  // 1
    {kS6,  kS6,  kS6,  kS6,  kOff, kOff, kOff, kOff, kOff},  // 2
    {kB2,  kB2,  kB2,  kB2,  kOff, kOff, kOff, kOff, kOff},  // 3
    {kB2,  kOff, kOff, kOff, kOff, kOff, kOff, kOff, kOff},  // 4
    {kS6,  kS6,  kS6,  kS6,  kS6,  kS6,  kS6,  kOff, kOff},  // 5
    {kS6,  kS6,  kS6,  kS6,  kS6,  kS6,  kOff, kOff, kOff},  // 6
    {kS6,  kS6,  kS6,  kS6,  kN16, kN16, kS6,  kN16, kOff},  // 7
    {kS6,  kS6,  kS6,  kS6,  kS6,  kS6,  kS6,  kS6,  kOff},  // 8
    {kS6,  kS6,  kS6,  kS6,  kN16, kN16, kS6,  kS6,  kOff},  // 9
    {kS5,  kS5,  kS5,  kS5,  kS5,  kS5,  kOff, kOff, kOff},  // 10
    {kS6,  kS6,  kS6,  kS6,  kN16, kN16, kOff, kOff, kOff},  // 11
};
// clang-format on

// The row of every print mode of one variant: one line per group index,
// columns option index 0 with grade indices 0-4, then option index 1 with
// grade indices 0-4. 0 names the empty row.
using ModeGrid = std::uint8_t[kGroups][kModeColumns];

// clang-format off
constexpr ModeGrid kVariant237Grid = {
    // O0: G0 G1 G2 G3 G4  O1: G0 G1 G2 G3 G4      group index, group code
    {1, 0, 2, 3, 3,        1, 0, 2, 4, 4},     //  0  0 and every code not listed
    {5, 0, 5, 0, 0,        2, 0, 2, 0, 0},     //  1  28
    {6, 0, 6, 0, 0,        6, 0, 6, 0, 0},     //  2  16
    {7, 0, 8, 0, 0,        2, 0, 2, 0, 0},     //  3  26
    {9, 0, 0, 10, 0,       2, 0, 0, 2, 0},     //  4  29
    {9, 0, 0, 6, 0,        9, 0, 0, 6, 0},     //  5  22
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     //  6  7
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     //  7  27
    {0, 0, 2, 0, 0,        0, 0, 2, 0, 0},     //  8  18
    {0, 0, 2, 2, 0,        0, 0, 2, 2, 0},     //  9  1
    {1, 0, 2, 3, 0,        1, 0, 2, 4, 0},     // 10  8
    {0, 0, 6, 6, 0,        0, 0, 6, 6, 0},     // 11  31
    {0, 0, 6, 6, 0,        0, 0, 6, 6, 0},     // 12  32
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     // 13  33
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     // 14  103
    {0, 0, 6, 0, 0,        0, 0, 2, 0, 0},     // 15  36
    {9, 0, 0, 6, 0,        9, 0, 0, 6, 0},     // 16  37
};

constexpr ModeGrid kVariant238Grid = {
    // O0: G0 G1 G2 G3 G4  O1: G0 G1 G2 G3 G4      group index, group code
    {1, 0, 2, 3, 3,        1, 0, 2, 4, 4},     //  0  0 and every code not listed
    {6, 0, 6, 0, 0,        2, 0, 2, 0, 0},     //  1  28
    {6, 0, 6, 0, 0,        6, 0, 6, 0, 0},     //  2  16
    {9, 0, 6, 0, 0,        2, 0, 2, 0, 0},     //  3  26
    {9, 0, 6, 10, 0,       2, 0, 2, 2, 0},     //  4  29
    {11, 0, 0, 6, 0,       11, 0, 0, 6, 0},    //  5  22
    {1, 0, 2, 3, 0,        1, 0, 2, 4, 0},     //  6  7
    {11, 0, 6, 0, 0,       11, 0, 6, 0, 0},    //  7  27
    {0, 0, 2, 0, 0,        0, 0, 2, 0, 0},     //  8  18
    {0, 0, 2, 2, 0,        0, 0, 2, 2, 0},     //  9  1
    {1, 0, 2, 3, 0,        1, 0, 2, 4, 0},     // 10  8
    {0, 0, 6, 6, 0,        0, 0, 6, 6, 0},     // 11  31
    {0, 0, 6, 6, 0,        0, 0, 6, 6, 0},     // 12  32
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     // 13  33
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     // 14  103
    {0, 0, 0, 0, 0,        0, 0, 0, 0, 0},     // 15  36
    {11, 0, 0, 6, 0,       11, 0, 0, 6, 0},    // 16  37
};
// clang-format on

constexpr int FlatPosition(int variant, int group, int option, int grade, int plane) {
    return variant * kVariantStride + group * kGroupStride + option * kOptionStride + grade * kGradeStride +
           plane;
}

// Expands each grid cell into the nine plane formats of the row it names.
constexpr FlatPrintModeTable BuildPrintModeTable() {
    const ModeGrid *grids[kVariants] = {&kVariant237Grid, &kVariant238Grid};
    FlatPrintModeTable table{};
    for (int variant = 0; variant < kVariants; ++variant) {
        for (int group = 0; group < kGroups; ++group) {
            for (int option = 0; option < kOptions; ++option) {
                for (int grade = 0; grade < kGrades; ++grade) {
                    const int row = (*grids[variant])[group][option * kGrades + grade];
                    for (int plane = 0; plane < kPlanes; ++plane) {
                        table.entries[FlatPosition(variant, group, option, grade, plane)] =
                            kModeRows[row][plane];
                    }
                }
            }
        }
    }
    return table;
}

// Print modes with at least one active plane.
constexpr int CountActiveModes(const FlatPrintModeTable &table) {
    int active = 0;
    for (int mode = 0; mode < kPrintModeEntries; mode += kPlanes) {
        if (table.entries[mode] != kOff) ++active;
    }
    return active;
}

constexpr bool LastPlaneAlwaysOff(const FlatPrintModeTable &table) {
    for (int mode = 0; mode < kPrintModeEntries; mode += kPlanes) {
        if (table.entries[mode + kPlanes - 1] != kOff) return false;
    }
    return true;
}

}  // namespace

// The library's table, built at compile time. A C array cannot be
// initialised from the result of a constexpr function, so the header's name
// is a reference bound to the built array (constant-initialised: usable
// before any dynamic initialisation runs).
constexpr FlatPrintModeTable kBuiltPrintModeTable = BuildPrintModeTable();

const PlaneFormat (&PrintModeTable)[kPrintModeEntries] = kBuiltPrintModeTable.entries;

namespace {

constexpr const PlaneFormat *kBuilt = kBuiltPrintModeTable.entries;
static_assert(kBuilt[FlatPosition(0, 0, 0, 0, 3)] == kN9);  // 237, group 0: row 1
static_assert(kBuilt[FlatPosition(0, 4, 0, 3, 5)] == kS5);  // 237, code 29, grade 15: row 10
static_assert(kBuilt[FlatPosition(1, 6, 1, 3, 0)] == kB2);  // 238, code 7, option 1, grade 15: row 4
static_assert(kBuilt[FlatPosition(1, 6, 1, 3, 1)] == kOff);
static_assert(kBuilt[FlatPosition(0, 3, 0, 0, 7)] == kN16);   // 237, code 26: row 7
static_assert(kBuilt[FlatPosition(1, 16, 0, 0, 5)] == kN16);  // 238, code 37: row 11
static_assert(kBuilt[kPrintModeEntries - 1] == kOff);
static_assert(CountActiveModes(kBuiltPrintModeTable) == 118);
static_assert(LastPlaneAlwaysOff(kBuiltPrintModeTable));

// Codes by index; a code not listed maps to the given default index.
constexpr std::int16_t kVariantCodes[kVariants] = {237, 238};
// clang-format off
constexpr std::int16_t kGroupCodes[kGroups] = {
    0, 28, 16, 26, 29, 22, 7, 27,
    18, 1, 8, 31, 32, 33, 103, 36,
    37,
};
// clang-format on
constexpr std::int16_t kOptionCodes[kOptions] = {0, 1};
constexpr std::int16_t kGradeCodes[kGrades - 1] = {0, 5, 10, 15};  // index 4 takes the rest
static_assert(kGroupCodes[14] == 103 && kGroupCodes[16] == 37);

template <int Count>
constexpr std::int16_t IndexOfCode(const std::int16_t (&codes)[Count], std::int16_t code,
                                   std::int16_t unlisted) {
    for (int index = 0; index < Count; ++index) {
        if (codes[index] == code) return static_cast<std::int16_t>(index);
    }
    return unlisted;
}

static_assert(IndexOfCode(kGroupCodes, 103, 0) == 14);
static_assert(IndexOfCode(kGradeCodes, 20, 4) == 4);

constexpr std::uint16_t kFiveLevels = 5;
constexpr std::uint16_t kSixLevels = 6;
constexpr std::uint16_t kPackedPixelBits = 4;
constexpr std::int16_t kKindAsDelivered = 0;
constexpr std::int16_t kKindFiveLevel = 1;
constexpr std::int16_t kKindSixLevel = 2;

constexpr std::int16_t ConversionKindOf(PlaneFormat format) {
    if (!PlanePacked(format) || PlanePixelBits(format) != kPackedPixelBits) return kKindAsDelivered;
    if (PlaneLevelCount(format) == kFiveLevels) return kKindFiveLevel;
    if (PlaneLevelCount(format) == kSixLevels) return kKindSixLevel;
    return kKindAsDelivered;
}

static_assert(ConversionKindOf(kS6) == kKindSixLevel && ConversionKindOf(kS5) == kKindFiveLevel);
static_assert(ConversionKindOf(kN16) == kKindAsDelivered && ConversionKindOf(kB2) == kKindAsDelivered);

}  // namespace

std::int16_t MapVariantCode(std::int16_t variantCode) {
    return IndexOfCode(kVariantCodes, variantCode, 0);
}

std::int16_t MapGroupCode(std::int16_t groupCode) {
    return IndexOfCode(kGroupCodes, groupCode, 0);
}

std::int16_t MapOptionCode(std::int16_t optionCode) {
    return IndexOfCode(kOptionCodes, optionCode, 0);
}

std::int16_t MapGradeCode(std::int16_t gradeCode) {
    return IndexOfCode(kGradeCodes, gradeCode, kGrades - 1);
}

PlaneFormat PlaneFormatAt(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                          std::int16_t gradeIndex, std::int16_t plane, const PlaneFormat *table) {
    return table[FlatPosition(variantIndex, groupIndex, optionIndex, gradeIndex, plane)];
}

std::int16_t CountPlanes(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                         std::int16_t gradeIndex, const PlaneFormat *table) {
    std::int16_t active = 0;
    for (std::int16_t plane = 0; plane < kPlanes; ++plane) {
        const PlaneFormat format =
            PlaneFormatAt(variantIndex, groupIndex, optionIndex, gradeIndex, plane, table);
        if (PlaneFormatInvalid(format)) return kInvalidEntry;
        if (format != kOff) ++active;
    }
    return active;
}

std::int16_t PlaneBitsPerPixel(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                               std::int16_t gradeIndex, std::int16_t plane, const PlaneFormat *table) {
    const PlaneFormat format = PlaneFormatAt(variantIndex, groupIndex, optionIndex, gradeIndex, plane, table);
    if (PlaneFormatInvalid(format)) return kInvalidEntry;
    return static_cast<std::int16_t>(PlanePixelBits(format));
}

std::int16_t PlaneConversionKind(std::int16_t variantIndex, std::int16_t groupIndex, std::int16_t optionIndex,
                                 std::int16_t gradeIndex, std::int16_t plane, const PlaneFormat *table) {
    const PlaneFormat format = PlaneFormatAt(variantIndex, groupIndex, optionIndex, gradeIndex, plane, table);
    if (PlaneFormatInvalid(format)) return kInvalidEntry;
    return ConversionKindOf(format);
}

}  // namespace qz
