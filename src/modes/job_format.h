// SPDX-License-Identifier: Apache-2.0
// A job's raster format as job set-up fixes it from the settings record and
// the variant code: band height, planes, bits per pixel and each plane's
// conversion kind. One pure function, used by the library's job set-up and
// by the host tools, so that the rules (the band-height rule, the four-plane
// rule) exist once.
#pragma once

#include <cstdint>

#include <qzoutput/output_api.h>

#include "modes/print_mode_table.h"

namespace qz {

inline constexpr std::uint16_t kBand8Selector = 300;  // bandSelector asking for bands of 8 lines
inline constexpr std::uint16_t kAlternateModeOn = 1;  // alternateMode selecting the alternate order
inline constexpr std::int16_t kShortBandHeight = 8;
inline constexpr std::int16_t kTallBandHeight = 16;

// The four-plane rule: a mode of group index 0 and grade index 0, with the
// settings' fourPlaneFlag, runs with this many planes, every one six-level.
inline constexpr std::int16_t kFourPlaneCount = 4;

// What a job's lines must keep to: the library refuses a line whose
// compressed form exceeds a band slot, or that would take a plane's band data
// beyond the 16-bit length field of the band data command.
inline constexpr int kStoredLineLimit = 4096;
inline constexpr int kBandDataLimit = 0xFFFF;

// Bands of 8 lines in the alternate call order or with selector 300, else 16.
constexpr std::int16_t BandHeightFor(std::uint16_t bandSelector, std::uint16_t alternateMode) {
    return alternateMode == kAlternateModeOn || bandSelector == kBand8Selector ? kShortBandHeight
                                                                               : kTallBandHeight;
}

// Why a print mode cannot be set up, in the order the checks run.
enum class FormatFault {
    kNone,
    kBadVariant,     // variant code other than 237 or 238
    kNoActivePlane,  // the mode's row has no plane, or an invalid entry among its planes
    kBitsPerPixel,   // plane 0's bits per pixel is not 1, 2 or 4
    kInvalidKind,    // an invalid entry met while reading the conversion kinds
};

struct JobFormat {
    FormatFault fault = FormatFault::kNone;
    std::int16_t bandHeight = kTallBandHeight;
    // As the table gives it: 0 or -148 with kNoActivePlane.
    std::int16_t planeCount = 0;
    // Plane 0's bits per pixel as read; meaningful from kBitsPerPixel on.
    std::int16_t bitsPerPixel = 0;
    // Conversion kinds of planes 0 .. kindsRead - 1 (all nine unless an
    // invalid entry stopped the reading), and each plane's level count.
    int kindsRead = 0;
    ConversionKind kinds[kPrintModePlanes] = {};
    std::uint16_t levels[kPrintModePlanes] = {};
};

// The format of a job set up with `settings` and `variantCode`. With a fault,
// the fields hold what was read up to it, in the order job set-up reads them.
JobFormat DescribeJobFormat(const OutputSettings &settings, std::int16_t variantCode);

}  // namespace qz
