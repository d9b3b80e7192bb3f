/*
 * Looks up print modes by name or by code and works out the raster format each one asks of the
 * host. A mode's codes are first mapped to table indices, then the print-mode table is asked for
 * the plane count, the bits and each plane's levels and packing. The four-plane flag is applied
 * last, over the finished format. The rest serves the same data to people: the named modes, the
 * plane letters and one-line descriptions.
 */
#include "tools/print_modes.h"

#include "printmode/print_mode_table.h"

#include <array>

namespace qzout {
namespace {

// One mode per common case; the codes come from the print-mode grids.
constexpr std::array<NamedMode, 8> kNamedModes{{
    {"standard", {237, 0, 0, 0, false}, "six inks CMYKcm, black nine-level, the rest six-level"},
    {"photo6", {237, 16, 0, 0, false}, "six inks CMYKcm, all six-level"},
    {"cmyk6", {237, 0, 0, 0, true}, "four inks CMYK, all six-level (four-plane flag)"},
    {"cmyk1", {237, 0, 0, 15, false}, "four inks CMYK, one bit per pixel"},
    {"mono", {238, 7, 1, 15, false}, "black only, one bit per pixel"},
    {"ink7", {237, 28, 0, 0, false}, "seven inks CMYKcmR, all six-level"},
    {"ink8", {237, 26, 0, 10, false}, "eight inks CMYKcmRG, all six-level"},
    {"level5", {237, 29, 0, 15, false}, "six inks CMYKcm, all five-level"},
}};

constexpr std::array<std::string_view, 9> kPlaneLettersByCount{
    "K", "K", "K", "K", "CMYK", "K", "CMYKcm", "CMYKcmR", "CMYKcmRG"};
// Plane counts index the array directly, so this guards against entries slipping by one place.
static_assert(kPlaneLettersByCount[6] == "CMYKcm" && kPlaneLettersByCount[1] == "K");

// Maps the table's conversion number to a packing: 1 is five-level, 2 is six-level and the rest
// are plain. A negative number would also come out as plain, which is why LookUpJobFormat refuses
// it before calling here.
PlaneKind KindOfConversion(std::int16_t conversion) {
    if (conversion == 1) return PlaneKind::kFiveLevel;
    if (conversion == 2) return PlaneKind::kSixLevel;
    return PlaneKind::kPlain;
}

}  // namespace

std::span<const NamedMode> NamedModes() { return kNamedModes; }

const NamedMode *FindNamedMode(std::string_view name) {
    for (const NamedMode &named : kNamedModes) {
        // An exact match, case included: "photo6" is found, "Photo6" is not.
        if (named.name == name) return &named;
    }
    return nullptr;
}

// The first row is the default, so the order of the table matters.
const NamedMode &DefaultMode() { return kNamedModes[0]; }

std::string_view PlaneLetters(int planeCount) {
    if (planeCount < 0 || planeCount >= static_cast<int>(kPlaneLettersByCount.size())) return "K";
    return kPlaneLettersByCount[static_cast<std::size_t>(planeCount)];
}

std::optional<JobFormat> LookUpJobFormat(const PrintMode &mode) {
    // Tests the host's own code, before it is mapped; from here on only the mapped values are
    // used.
    if (mode.variantCode != 237 && mode.variantCode != 238) return std::nullopt;
    const std::int16_t variant = qz::MapVariantCode(mode.variantCode);
    const std::int16_t group = qz::MapGroupCode(mode.groupCode);
    const std::int16_t option = qz::MapOptionCode(mode.optionCode);
    const std::int16_t grade = qz::MapGradeCode(mode.gradeCode);
    const std::int16_t planeCount = qz::CountPlanes(variant, group, option, grade, qz::PrintModeTable);
    // Refuses a row without planes, and one with more planes than format.planes has room for.
    if (planeCount <= 0 || planeCount > kMaxPlanes) return std::nullopt;
    // Only plane 0 is asked for its bits, since JobFormat holds a single value for all planes.
    const std::int16_t bits = qz::PlaneBitsPerPixel(variant, group, option, grade, 0, qz::PrintModeTable);
    if (bits != 1 && bits != 2 && bits != 4) return std::nullopt;

    JobFormat format;
    format.planeCount = planeCount;
    format.bitsPerPixel = bits;
    const std::string_view letters = PlaneLetters(planeCount);
    for (int plane = 0; plane < planeCount; ++plane) {
        const auto index = static_cast<std::int16_t>(plane);
        const qz::PlaneFormat entry = qz::PlaneFormatAt(variant, group, option, grade, index, qz::PrintModeTable);
        const std::int16_t conversion = qz::PlaneConversionKind(variant, group, option, grade, index, qz::PrintModeTable);
        // One plane with an invalid conversion refuses the whole mode; the partly filled format is
        // dropped.
        if (conversion < 0) return std::nullopt;
        PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        traits.letter = letters[static_cast<std::size_t>(plane)];
        traits.levels = qz::PlaneLevelCount(entry);
        traits.kind = KindOfConversion(conversion);
    }
    // Group 0 with grade 0 and the flag: four planes, every one six-level
    // packed, the nine-level black of the table's row included.
    if (group == 0 && grade == 0 && mode.fourPlaneFlag) {
        // This runs after the table's row has been accepted, so the flag cannot rescue a refused
        // mode. The group and grade tested above are the mapped ones, not the host's codes. Bits
        // per pixel stay as the row gave them. For example, cmyk6 has the same codes as standard,
        // and the flag alone sets it apart.
        format.planeCount = 4;
        for (int plane = 0; plane < 4; ++plane) {
            PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
            traits.letter = PlaneLetters(4)[static_cast<std::size_t>(plane)];
            traits.levels = 6;
            traits.kind = PlaneKind::kSixLevel;
        }
        // The row may have filled more than four planes, so the leftovers go back to their
        // defaults and nothing of them remains beyond the new plane count.
        for (int plane = 4; plane < kMaxPlanes; ++plane) format.planes[static_cast<std::size_t>(plane)] = PlaneTraits{};
    }
    return format;
}

std::string DescribeCodes(const PrintMode &mode) {
    return "variant " + std::to_string(mode.variantCode) + " group " + std::to_string(mode.groupCode) +
           " option " + std::to_string(mode.optionCode) + " grade " + std::to_string(mode.gradeCode) +
           " four-plane flag " + (mode.fourPlaneFlag ? "1" : "0");
}

std::string DescribeFormat(const JobFormat &format) {
    std::string text = std::to_string(format.planeCount) + (format.planeCount == 1 ? " plane " : " planes ") +
                       std::string(PlaneLetters(format.planeCount)) + ", " + std::to_string(format.bitsPerPixel) +
                       (format.bitsPerPixel == 1 ? " bit" : " bits") + " per pixel, levels";
    bool packed = false;
    for (int plane = 0; plane < format.planeCount; ++plane) {
        const PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        text += ' ';
        text += traits.letter;
        text += std::to_string(traits.levels);
        // Five-level and six-level planes get the same p; the level count printed before it tells
        // them apart, as in "K5p" and "K6p".
        if (traits.kind != PlaneKind::kPlain) {
            text += 'p';
            packed = true;
        }
    }
    return packed ? text + " (p: packed, six pixels to two bytes)" : text;
}

}  // namespace qzout
