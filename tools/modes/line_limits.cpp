// SPDX-License-Identifier: Apache-2.0
#include "tools/modes/line_limits.h"

#include <algorithm>
#include <cstddef>

#include "modes/job_format.h"

namespace qzout {

int WorstLineBytes(const PlaneTraits &traits, int width, int bitsPerPixel) {
    const int lineBytes = PackedLineBytes(width, bitsPerPixel);
    // Packed planes: every three line bytes become two.
    const int stored = traits.kind == qz::ConversionKind::kPlain ? lineBytes : 2 * ((lineBytes + 2) / 3);
    // Literal records cost one byte per 128 at worst; edge bytes travel as
    // records of their own (two extra control bytes); the zero prefix costs
    // two bytes per 128 zero bytes, which never exceeds what it replaces.
    return stored + (stored + 127) / 128 + 4;
}

int LineByteLimit(int bandHeight) {
    return std::min(qz::kStoredLineLimit, qz::kBandDataLimit / bandHeight - 1);
}

int WidestLine(const JobFormat &format, int bandHeight) {
    const int limit = LineByteLimit(bandHeight);
    // WorstLineBytes grows with the width: the widest fitting width is found
    // by halving the range.
    auto fits = [&](int width) {
        for (int plane = 0; plane < format.planeCount; ++plane) {
            const PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
            if (WorstLineBytes(traits, width, format.bitsPerPixel) > limit) return false;
        }
        return true;
    };
    int low = 0;                   // fits (or nothing does)
    int high = kMaxLineWidth + 1;  // does not fit
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

bool CheckLineWidth(const JobFormat &format, int bandHeight, int width, std::string &error) {
    if (width < 1 || width > kMaxLineWidth) {
        error = "page width " + std::to_string(width) + " pixels is outside 1 to " +
                std::to_string(kMaxLineWidth);
        return false;
    }
    const int lineLimit = LineByteLimit(bandHeight);
    for (int plane = 0; plane < format.planeCount; ++plane) {
        const PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        const int worst = WorstLineBytes(traits, width, format.bitsPerPixel);
        if (worst > lineLimit) {
            error = "a line of plane " + std::string(1, traits.letter) + " at " + std::to_string(width) +
                    " pixels can take " + std::to_string(worst) + " bytes compressed, more than the " +
                    std::to_string(lineLimit) + " a band line may hold; use a lower resolution";
            return false;
        }
    }
    return true;
}

}  // namespace qzout
