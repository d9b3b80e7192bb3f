// SPDX-License-Identifier: Apache-2.0
// Print modes as the host tools see them: the four codes and the four-plane
// flag that select a print mode, the named modes for the common cases, and
// what a print mode means for the raster the host must deliver (planes,
// bits per pixel, levels and packing of each plane).
#pragma once

#include <qzoutput/output_api.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modes/print_mode_table.h"

namespace qzout {

// The codes a host puts into the settings record (group, option, grade,
// four-plane flag) and passes to job set-up (variant).
struct PrintMode {
    std::int16_t variantCode = kOutputVariant237;
    std::int16_t groupCode = 0;
    std::int16_t optionCode = 0;
    std::int16_t gradeCode = 0;
    bool fourPlaneFlag = false;
};

struct PlaneTraits {
    char letter = 'K';  // the plane's ink, as the plane list names it
    int levels = 2;     // levels a pixel takes: 0 .. levels - 1
    // How the plane's line is carried in the stream: as delivered, or packed
    // six pixels into two bytes (five or six levels).
    qz::ConversionKind kind = qz::ConversionKind::kPlain;
};

inline constexpr int kMaxPlanes = kOutputMaxPlanes;

// What a print mode asks of the host's raster.
struct JobFormat {
    int planeCount = 0;
    int bitsPerPixel = 0;                          // the same for every plane
    std::array<PlaneTraits, kMaxPlanes> planes{};  // entries 0 .. planeCount - 1
};

// A named print mode: one row of the mode table, which every program reads
// (qzout's --mode and `qzout modes`, the PPD's PrintMode choices, the
// printer application's drivers, Auto's choice).
struct NamedMode {
    std::string_view name;
    PrintMode mode;
    std::string_view description;  // for `qzout modes`: "six inks CMYKcm, all six-level"
    std::string_view ppdText;      // the PPD's PrintMode choice text: "Six inks, all six-level"
    // Auto's order of preference for a colour page and for a grey page: 1
    // is tried first, then 2 ...; 0: Auto never chooses this mode.
    int colourAutoRank = 0;
    int greyAutoRank = 0;
};

// Bytes of a line of `width` pixels at `bitsPerPixel` (1, 2, 4 or 8): the
// pixels packed from the most significant bit, the last byte padded.
constexpr int PackedLineBytes(int width, int bitsPerPixel) {
    return (width * bitsPerPixel + 7) / 8;
}

// The named modes, the default first.
std::span<const NamedMode> NamedModes();

// The named mode called `name`, in any case ("Photo6"), or null.
const NamedMode *FindNamedMode(std::string_view name);

// The mode used when no print-mode option is given.
const NamedMode &DefaultMode();

// The settings record of `mode`: its group, option and grade codes and the
// four-plane flag; every other byte 0.
OutputSettings ModeSettings(const PrintMode &mode);

// The raster format job set-up fixes for `mode`, from the print-mode table
// (with the four-plane flag rule), or nothing when set-up refuses the mode:
// a variant other than 237 or 238, a row without planes, an invalid entry,
// or bits per pixel other than 1, 2 or 4.
std::optional<JobFormat> LookUpJobFormat(const PrintMode &mode);

// The plane letters of a job of `planeCount` planes in plane order: "K",
// "CMYK", "CMYKcm", "CMYKcmR", "CMYKcmRG"; "K" for any other count.
std::string_view PlaneLetters(int planeCount);

// "variant 237 group 16 option 0 grade 0 four-plane flag 0".
std::string DescribeCodes(const PrintMode &mode);

// "6 planes CMYKcm, 4 bits per pixel, levels C6p M6p Y6p K9 c6p m6p (p:
// packed ...)": the format in one line for people.
std::string DescribeFormat(const JobFormat &format);

}  // namespace qzout
