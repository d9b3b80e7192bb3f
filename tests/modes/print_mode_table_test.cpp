// SPDX-License-Identifier: Apache-2.0
#include "modes/print_mode_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// The plane formats by the labels the print-mode rows are written in.
PlaneFormat FormatOfLabel(const std::string &label) {
    // The low 16 bits hold the level count, bits 16 to 20 the bits per pixel, and bit 21 marks a
    // packed plane. So 0x00240006 reads as six levels, 4 bits, packed.
    if (label == "S6") return 0x00240006;
    if (label == "S5") return 0x00240005;
    if (label == "N9") return 0x00040009;
    // The level count is hexadecimal here: 0x0010 is sixteen levels.
    if (label == "N16") return 0x00040010;
    if (label == "B2") return 0x00010002;
    if (label == "-") return 0;
    // This failure is not fatal, so the caller goes on with 0, the format of an inactive plane;
    // the test is still marked as failed.
    ADD_FAILURE() << "unknown label " << label;
    return 0;
}

// Splits on whitespace and drops the "|" separators, which must stand between spaces to be
// recognised. Empty text gives an empty vector, as the empty row's conversion kinds need.
std::vector<std::string> Words(const char *text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        if (word != "|") words.push_back(word);
    }
    return words;
}

// One distinct row: its nine plane formats and what set-up derives from it.
struct ExpectedRow {
    const char *planes;  // labels of planes 0..8
    int activePlanes;
    // Compared with plane 0 only; 0 for the empty row.
    int bitsPerPixel;
    // Must hold exactly activePlanes numbers; planes beyond them are expected to answer 0.
    const char *conversionKinds;  // of the active planes, in plane order
};

// The grids refer to these rows by position, so inserting or reordering rows means renumbering the
// grid cells. Rows 5, 7 and 8 are reached only through kGrid237 and row 11 only through kGrid238.
const ExpectedRow kRows[12] = {
    {"-  -  -  -  -   -   -  -   -", 0, 0, ""},                 // empty
    {"S6 S6 S6 N9 S6  S6  -  -   -", 6, 4, "2 2 2 0 2 2"},      // 1
    {"S6 S6 S6 S6 -   -   -  -   -", 4, 4, "2 2 2 2"},          // 2
    {"B2 B2 B2 B2 -   -   -  -   -", 4, 1, "0 0 0 0"},          // 3
    {"B2 -  -  -  -   -   -  -   -", 1, 1, "0"},                // 4
    {"S6 S6 S6 S6 S6  S6  S6 -   -", 7, 4, "2 2 2 2 2 2 2"},    // 5
    {"S6 S6 S6 S6 S6  S6  -  -   -", 6, 4, "2 2 2 2 2 2"},      // 6
    {"S6 S6 S6 S6 N16 N16 S6 N16 -", 8, 4, "2 2 2 2 0 0 2 0"},  // 7
    {"S6 S6 S6 S6 S6  S6  S6 S6  -", 8, 4, "2 2 2 2 2 2 2 2"},  // 8
    {"S6 S6 S6 S6 N16 N16 S6 S6  -", 8, 4, "2 2 2 2 0 0 2 2"},  // 9
    {"S5 S5 S5 S5 S5  S5  -  -   -", 6, 4, "1 1 1 1 1 1"},      // 10
    {"S6 S6 S6 S6 N16 N16 -  -   -", 6, 4, "2 2 2 2 0 0"},      // 11
};

// One line of a variant's grid: a group code and the row of each print mode,
// option code 0 with grade codes 0, 5, 10, 15, 20, then option code 1 with
// the same grades. "-" is the empty row.
struct GridLine {
    std::int16_t groupCode;
    // Ten cells once the "|" is dropped; the cell for an option and a grade is at option * 5 +
    // grade.
    const char *rows;
};

// clang-format off
const GridLine kGrid237[17] = {
    {0, "1 - 2 3 3 | 1 - 2 4 4"},     {28, "5 - 5 - - | 2 - 2 - -"},
    {16, "6 - 6 - - | 6 - 6 - -"},    {26, "7 - 8 - - | 2 - 2 - -"},
    {29, "9 - - 10 - | 2 - - 2 -"},   {22, "9 - - 6 - | 9 - - 6 -"},
    {7, "- - - - - | - - - - -"},     {27, "- - - - - | - - - - -"},
    {18, "- - 2 - - | - - 2 - -"},    {1, "- - 2 2 - | - - 2 2 -"},
    {8, "1 - 2 3 - | 1 - 2 4 -"},     {31, "- - 6 6 - | - - 6 6 -"},
    {32, "- - 6 6 - | - - 6 6 -"},    {33, "- - - - - | - - - - -"},
    {103, "- - - - - | - - - - -"},   {36, "- - 6 - - | - - 2 - -"},
    {37, "9 - - 6 - | 9 - - 6 -"},
};

// Same group codes in the same order as kGrid237, but with other rows in places: group 7 is empty
// there and has six filled cells here.
const GridLine kGrid238[17] = {
    {0, "1 - 2 3 3 | 1 - 2 4 4"},     {28, "6 - 6 - - | 2 - 2 - -"},
    {16, "6 - 6 - - | 6 - 6 - -"},    {26, "9 - 6 - - | 2 - 2 - -"},
    {29, "9 - 6 10 - | 2 - 2 2 -"},   {22, "11 - - 6 - | 11 - - 6 -"},
    {7, "1 - 2 3 - | 1 - 2 4 -"},     {27, "11 - 6 - - | 11 - 6 - -"},
    {18, "- - 2 - - | - - 2 - -"},    {1, "- - 2 2 - | - - 2 2 -"},
    {8, "1 - 2 3 - | 1 - 2 4 -"},     {31, "- - 6 6 - | - - 6 6 -"},
    {32, "- - 6 6 - | - - 6 6 -"},    {33, "- - - - - | - - - - -"},
    {103, "- - - - - | - - - - -"},   {36, "- - - - - | - - - - -"},
    {37, "11 - - 6 - | 11 - - 6 -"},
};
// clang-format on

constexpr std::int16_t kOptionCodes[2] = {0, 1};
// The position in this array is the column within each half of a grid line.
constexpr std::int16_t kGradeCodes[5] = {0, 5, 10, 15, 20};

TEST(PrintModeTable, EveryPrintModeAnswersItsRow) {
    struct Variant {
        std::int16_t code;
        const GridLine *grid;
    } const variants[] = {{237, kGrid237}, {238, kGrid238}};

    // Counts the filled print modes over both grids, as a check on the expected data itself.
    int modesWithPlanes = 0;
    for (const Variant &variant : variants) {
        for (int line = 0; line < 17; ++line) {
            const GridLine &gridLine = variant.grid[line];
            const std::vector<std::string> cells = Words(gridLine.rows);
            // Fatal on purpose: the loops below index up to cell 9.
            ASSERT_EQ(cells.size(), 10u) << "grid line of group code " << gridLine.groupCode;
            for (int option = 0; option < 2; ++option) {
                for (int grade = 0; grade < 5; ++grade) {
                    // For variant 237, group 0, option 1 and grade code 15 the index is 1 * 5 + 3
                    // = 8, which holds "4": one two-level plane of 1 bit.
                    const std::string &cell = cells[option * 5 + grade];
                    // "-" has to be caught first, because std::stoi throws on text without a
                    // number.
                    const int rowNumber = cell == "-" ? 0 : std::stoi(cell);
                    const ExpectedRow &row = kRows[rowNumber];
                    SCOPED_TRACE(::testing::Message()
                                 << "variant " << variant.code << ", group code " << gridLine.groupCode
                                 << ", option code " << kOptionCodes[option] << ", grade code "
                                 << kGradeCodes[grade] << ": row " << rowNumber);

                    // The lookups take indices, not codes, so all four codes are mapped first.
                    // Variant 238 becomes 1 and group 28 becomes 1, for example.
                    const std::int16_t v = MapVariantCode(variant.code);
                    const std::int16_t g = MapGroupCode(gridLine.groupCode);
                    const std::int16_t o = MapOptionCode(kOptionCodes[option]);
                    const std::int16_t r = MapGradeCode(kGradeCodes[grade]);

                    const std::vector<std::string> labels = Words(row.planes);
                    ASSERT_EQ(labels.size(), 9u);
                    const std::vector<std::string> kinds = Words(row.conversionKinds);
                    for (std::int16_t plane = 0; plane < 9; ++plane) {
                        EXPECT_EQ(PlaneFormatAt(v, g, o, r, plane, PrintModeTable),
                                  FormatOfLabel(labels[plane]))
                            << "plane " << plane;
                        // Past the last listed kind the plane is inactive and its kind must be 0.
                        // Row 4 lists one kind, so planes 1 to 8 all expect 0.
                        const int kind = plane < static_cast<int>(kinds.size()) ? std::stoi(kinds[plane]) : 0;
                        EXPECT_EQ(PlaneConversionKind(v, g, o, r, plane, PrintModeTable), kind)
                            << "plane " << plane;
                    }
                    // Plane 8 is inactive in every row; stated apart from the labels so that a
                    // wrong label in kRows cannot hide it.
                    EXPECT_EQ(PlaneFormatAt(v, g, o, r, 8, PrintModeTable), 0u);
                    EXPECT_EQ(CountPlanes(v, g, o, r, PrintModeTable), row.activePlanes);
                    // Checks kRows against itself: the kinds listed must match the plane count.
                    EXPECT_EQ(static_cast<int>(kinds.size()), row.activePlanes);
                    EXPECT_EQ(PlaneBitsPerPixel(v, g, o, r, 0, PrintModeTable), row.bitsPerPixel);
                    if (row.activePlanes > 0) ++modesWithPlanes;
                }
            }
        }
    }
    // 54 filled cells in kGrid237 and 64 in kGrid238. Changing a cell between "-" and a row number
    // changes this total.
    EXPECT_EQ(modesWithPlanes, 118);
}

// Unlisted codes fall back to index 0 for variant, group and option, but to index 4 for grade,
// which grade 20 shares. Codes 494 and 257 equal 238 and 1 in their low byte, so a comparison of
// that byte alone would fail here, as would one that ignores the sign of -238 or -28.
TEST(PrintModeTable, CodesMapToTheirIndices) {
    enum Mapping { kVariant, kGroup, kOption, kGrade };
    struct Case {
        const char *what;
        Mapping mapping;
        std::vector<std::int16_t> codes;
        std::int16_t index;
    } const cases[] = {
        // clang-format off
        {"variant 238", kVariant, {238}, 1},
        {"variant 237 and every other code", kVariant, {237, 0, 236, 239, -238, 494}, 0},
        {"group 0 and codes not listed", kGroup, {0, 99, -1, 2, 104, -28, 32767, -32768}, 0},
        {"group 28", kGroup, {28}, 1},   {"group 16", kGroup, {16}, 2},
        {"group 26", kGroup, {26}, 3},   {"group 29", kGroup, {29}, 4},
        {"group 22", kGroup, {22}, 5},   {"group 7", kGroup, {7}, 6},
        {"group 27", kGroup, {27}, 7},   {"group 18", kGroup, {18}, 8},
        {"group 1", kGroup, {1}, 9},     {"group 8", kGroup, {8}, 10},
        {"group 31", kGroup, {31}, 11},  {"group 32", kGroup, {32}, 12},
        {"group 33", kGroup, {33}, 13},  {"group 103", kGroup, {103}, 14},
        {"group 36", kGroup, {36}, 15},  {"group 37", kGroup, {37}, 16},
        {"option 1", kOption, {1}, 1},
        {"option 0 and every other code", kOption, {0, 2, -1, 257, -32768}, 0},
        {"grade 0", kGrade, {0}, 0},     {"grade 5", kGrade, {5}, 1},
        {"grade 10", kGrade, {10}, 2},   {"grade 15", kGrade, {15}, 3},
        {"grade 20, 30 and codes not listed", kGrade, {20, 30, 7, -5, 1, 25, 32767, -32768}, 4},
        // clang-format on
    };
    for (const Case &c : cases) {
        for (std::int16_t code : c.codes) {
            // No case expects -99, so a mapping the switch does not handle would fail.
            std::int16_t index = -99;
            switch (c.mapping) {
                case kVariant:
                    index = MapVariantCode(code);
                    break;
                case kGroup:
                    index = MapGroupCode(code);
                    break;
                case kOption:
                    index = MapOptionCode(code);
                    break;
                case kGrade:
                    index = MapGradeCode(code);
                    break;
            }
            EXPECT_EQ(index, c.index) << c.what << ": code " << code;
        }
    }
}

// A table of this test's own, all entries inactive but one print mode.
class OwnTable : public ::testing::Test {
protected:
    // These are indices, not codes: variant 1 is code 238 and group 3 is code 26.
    static constexpr std::int16_t kVariant = 1, kGroup = 3, kOption = 0, kGrade = 0;
    // GoogleTest builds a new fixture for each test, so every test starts with all entries
    // inactive.
    std::vector<PlaneFormat> table = std::vector<PlaneFormat>(kPrintModeEntries, 0);

    PlaneFormat &Entry(std::int16_t plane) {
        // The strides nest: 9 planes per grade, 5 grades make 45, 2 options make 90 and 17 groups
        // make 1530. With the constants above, plane 2 is entry 1530 + 270 + 2 = 1802.
        return table[kVariant * 1530 + kGroup * 90 + kOption * 45 + kGrade * 9 + plane];
    }
};

// A conversion kind other than 0 needs the packed bit, 4 bits per pixel and five or six levels
// together; the "no packing" cases each break one of these conditions.
TEST_F(OwnTable, FormatFieldsDecideBitsAndConversionKind) {
    struct Case {
        const char *what;
        PlaneFormat format;
        std::int16_t bits;
        std::int16_t kind;
    } const cases[] = {
        {"six-level packed", 0x00240006, 4, 2},
        {"five-level packed", 0x00240005, 4, 1},
        {"nine levels, as delivered", 0x00040009, 4, 0},
        {"sixteen levels, as delivered", 0x00040010, 4, 0},
        {"two levels, one bit", 0x00010002, 1, 0},
        {"inactive plane", 0, 0, 0},
        {"packed five levels of one bit: no packing", 0x00210005, 1, 0},
        {"packed six levels of two bits: no packing", 0x00220006, 2, 0},
        {"packed nine levels: no packing", 0x00240009, 4, 0},
        {"six levels unpacked: no packing", 0x00040006, 4, 0},
        {"bits 22-23 are not examined", 0x00E40006, 4, 2},
        {"pixelBits is five bits wide", 0x001F0002, 31, 0},
        {"packed six levels of five bits: no packing", 0x00250006, 5, 0},
    };
    for (const Case &c : cases) {
        Entry(2) = c.format;
        EXPECT_EQ(PlaneBitsPerPixel(kVariant, kGroup, kOption, kGrade, 2, table.data()), c.bits) << c.what;
        EXPECT_EQ(PlaneConversionKind(kVariant, kGroup, kOption, kGrade, 2, table.data()), c.kind) << c.what;
        // The format comes back unmasked, so 0x00E40006 keeps its bits 22 and 23.
        EXPECT_EQ(PlaneFormatAt(kVariant, kGroup, kOption, kGrade, 2, table.data()), c.format) << c.what;
    }
}

TEST_F(OwnTable, AnInvalidEntryFailsEveryLookupOfIt) {
    // Each value has a bit set in the top byte, which makes an entry invalid whatever the lower
    // fields hold: the first would otherwise be a valid six-level format, the last has nothing
    // else set.
    const PlaneFormat invalidFormats[] = {0x01240006, 0x80000000, 0xFF240006, 0x01000000};
    const std::int16_t invalidPlanes[] = {0, 2, 8};
    for (PlaneFormat invalid : invalidFormats) {
        for (std::int16_t invalidPlane : invalidPlanes) {
            SCOPED_TRACE(::testing::Message()
                         << "entry 0x" << std::hex << invalid << std::dec << " at plane " << invalidPlane);
            // Restores planes 0 to 3, one of which the previous round may have cleared. It must
            // run before the invalid entry is written, or it would overwrite it at plane 0 or 2.
            for (std::int16_t plane = 0; plane < 4; ++plane) Entry(plane) = 0x00240006;
            Entry(invalidPlane) = invalid;

            // The count examines all nine planes, so an invalid plane 8 fails it too.
            EXPECT_EQ(CountPlanes(kVariant, kGroup, kOption, kGrade, table.data()), kInvalidEntry);
            EXPECT_EQ(PlaneBitsPerPixel(kVariant, kGroup, kOption, kGrade, invalidPlane, table.data()),
                      kInvalidEntry);
            EXPECT_EQ(PlaneConversionKind(kVariant, kGroup, kOption, kGrade, invalidPlane, table.data()),
                      kInvalidEntry);
            // The other planes of the same print mode still answer.
            const std::int16_t validPlane = invalidPlane == 2 ? 1 : 3;
            EXPECT_EQ(PlaneBitsPerPixel(kVariant, kGroup, kOption, kGrade, validPlane, table.data()), 4);
            EXPECT_EQ(PlaneConversionKind(kVariant, kGroup, kOption, kGrade, validPlane, table.data()), 2);

            // Needed for plane 8, which the refill does not touch: left invalid, it would make the
            // count fail in later rounds whatever plane they test. The last round uses plane 8, so
            // planes 0 to 3 are still active for the final count of 4.
            Entry(invalidPlane) = 0;
        }
    }
    // With the invalid entries gone the same print mode counts normally.
    EXPECT_EQ(CountPlanes(kVariant, kGroup, kOption, kGrade, table.data()), 4);
}

}  // namespace
}  // namespace qz
