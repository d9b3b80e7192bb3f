// SPDX-License-Identifier: Apache-2.0
#include "tools/render/raster_pack.h"

#include <cstring>

namespace qzout {
namespace {

// Packs bytes [firstByte, endByte) from the levels of their pixels, a whole
// byte's pixels at a time; returns whether any level was not 0.
template <int Bits>
bool PackWholeBytes(const std::uint8_t *levels, int firstByte, int endByte, std::uint8_t *out) {
    constexpr int kPixelsPerByte = 8 / Bits;
    constexpr unsigned kMask = (1u << Bits) - 1u;
    unsigned any = 0;
    for (int byte = firstByte; byte < endByte; ++byte) {
        const std::uint8_t *pixel = levels + static_cast<std::ptrdiff_t>(byte) * kPixelsPerByte;
        unsigned packed = 0;
        // The mask keeps a level that is too large out of its neighbours' bits. At 2 bits the
        // shifts are 6, 4, 2 and 0, so levels 1, 2, 3, 0 give 0x6C.
        for (int i = 0; i < kPixelsPerByte; ++i) packed |= (pixel[i] & kMask) << (8 - Bits * (i + 1));
        out[byte] = static_cast<std::uint8_t>(packed);
        any |= packed;
    }
    return any != 0;
}

// The same for a depth that does not divide a byte evenly, pixel by pixel.
bool PackAnyDepth(const std::uint8_t *levels, int firstByte, int endByte, int bitsPerPixel,
                  std::uint8_t *out) {
    const int pixelsPerByte = 8 / bitsPerPixel;
    const unsigned mask = (1u << bitsPerPixel) - 1u;
    unsigned any = 0;
    for (int byte = firstByte; byte < endByte; ++byte) {
        unsigned packed = 0;
        for (int i = 0; i < pixelsPerByte; ++i) {
            // At 3 bits a byte holds two pixels, shifted by 5 and 2, and its low two bits stay 0.
            packed |= (levels[byte * pixelsPerByte + i] & mask) << (8 - bitsPerPixel * (i + 1));
        }
        out[byte] = static_cast<std::uint8_t>(packed);
        any |= packed;
    }
    return any != 0;
}

bool PackBytes(const std::uint8_t *levels, int firstByte, int endByte, int bitsPerPixel, std::uint8_t *out) {
    switch (bitsPerPixel) {
        case 1:
            return PackWholeBytes<1>(levels, firstByte, endByte, out);
        case 2:
            return PackWholeBytes<2>(levels, firstByte, endByte, out);
        case 4:
            return PackWholeBytes<4>(levels, firstByte, endByte, out);
        case 8:
            return PackWholeBytes<8>(levels, firstByte, endByte, out);
        default:
            return PackAnyDepth(levels, firstByte, endByte, bitsPerPixel, out);
    }
}

}  // namespace

bool PackLevels(const std::uint8_t *levels, int width, int bitsPerPixel, std::uint8_t *out) {
    const int bytes = PackedLineBytes(width, bitsPerPixel);
    const int pixelsPerByte = 8 / bitsPerPixel;
    const int wholeBytes = width / pixelsPerByte;
    bool inked = PackBytes(levels, 0, wholeBytes, bitsPerPixel, out);
    if (wholeBytes == bytes) return inked;
    // The last byte's pixels past the width are not there to read.
    std::uint8_t last[8] = {};
    // Ten pixels at 2 bits fill two bytes; pixels 8 and 9 are copied here and zeros stand in for
    // the other two.
    std::memcpy(last, levels + wholeBytes * pixelsPerByte,
                static_cast<std::size_t>(width - wholeBytes * pixelsPerByte));
    std::uint8_t packed = 0;
    // PackBytes comes first in the condition, since a true `inked` on the left would skip the
    // packing.
    inked = PackBytes(last, 0, 1, bitsPerPixel, &packed) || inked;
    out[wholeBytes] = packed;
    return inked;
}

bool PackLevelsInSpan(const std::uint8_t *levels, PixelSpan span, int width, int bitsPerPixel,
                      std::uint8_t *out) {
    const int bytes = PackedLineBytes(width, bitsPerPixel);
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    if (span.Empty()) return false;
    const int pixelsPerByte = 8 / bitsPerPixel;
    const int firstByte = span.begin / pixelsPerByte;
    // Rounded up so that a partly covered byte is packed too: span [5, 9) at 2 bits gives bytes 1
    // and 2, read from pixels 4 to 11.
    const int endByte = (span.end + pixelsPerByte - 1) / pixelsPerByte;
    return PackBytes(levels, firstByte, endByte, bitsPerPixel, out);
}

}  // namespace qzout
