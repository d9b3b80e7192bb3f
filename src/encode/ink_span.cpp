// SPDX-License-Identifier: Apache-2.0
// Ink span trimming of raster lines.
#include "encode/ink_span.h"

#include <algorithm>

#include "encode/dispatch.h"

namespace qz {
namespace {

inline constexpr std::int16_t kDone = 0;
inline constexpr std::int16_t kRefused = -1;
inline constexpr int kLongestSpanEnd = 32767;

bool IsSupportedBitsPerPixel(int bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

// log2 of the bits per pixel (1, 2, 4 or 8), so that pixel positions are
// found by shifts instead of divisions.
int PixelShift(int bitsPerPixel) {
    return __builtin_ctz(static_cast<unsigned>(bitsPerPixel));
}

// log2 of the pixels per byte: pixel p lies in byte p >> this.
int PixelsPerByteShift(int bitsPerPixel) {
    return 3 - PixelShift(bitsPerPixel);
}

// The top bit of every pixel of `byte`: bit 7 - b·k is set when pixel k is
// inked, every other bit is clear.
constexpr std::uint8_t kPixelTopBits[9] = {0x00, 0xFF, 0xAA, 0x00, 0x88, 0x00, 0x00, 0x00, 0x80};

unsigned InkedPixelTops(std::uint8_t byte, int bitsPerPixel) {
    unsigned fold = byte;
    for (int shift = 1; shift < bitsPerPixel; shift <<= 1) fold |= fold << shift;
    return fold & kPixelTopBits[bitsPerPixel];
}

// The top bits of pixel positions from .. stop - 1 of a byte
// (0 <= from < stop <= 8 / b).
unsigned PositionBits(int bitsPerPixel, int from, int stop) {
    return (0xFFu >> (bitsPerPixel * from)) & (0xFFu << (8 - bitsPerPixel * stop));
}

// Tests pixels `from` up to `stop` - 1, all of them held by `byte`.
// Returns the first inked one, or stop.
int ScanByteForward(std::uint8_t byte, int bitsPerPixel, int from, int stop) {
    const int shift = PixelShift(bitsPerPixel);
    const int positionMask = (8 >> shift) - 1;
    const int base = from & ~positionMask;
    const unsigned inked =
        InkedPixelTops(byte, bitsPerPixel) & PositionBits(bitsPerPixel, from - base, stop - base);
    if (inked == 0) return stop;
    const int topBit = 31 - __builtin_clz(inked);
    return base + ((7 - topBit) >> shift);
}

// Tests pixels stop - 1 down to `lowest`, all of them held by `byte`.
// Returns one past the first inked pixel met, or lowest when none is.
int ScanByteBackward(std::uint8_t byte, int bitsPerPixel, int lowest, int stop) {
    if (stop <= lowest) return lowest;
    const int shift = PixelShift(bitsPerPixel);
    const int positionMask = (8 >> shift) - 1;
    const int base = lowest & ~positionMask;
    const unsigned inked =
        InkedPixelTops(byte, bitsPerPixel) & PositionBits(bitsPerPixel, lowest - base, stop - base);
    if (inked == 0) return lowest;
    const int lowBit = __builtin_ctz(inked);
    return base + ((7 - lowBit) >> shift) + 1;
}

// The first byte index from `from` on, below `limit`, whose byte is not 0,
// or limit. Reads no byte at or beyond limit.
int SkipBlankBytesForward(const EncodeKernels &kernels, const std::uint8_t *data, int from, int limit) {
    return static_cast<int>(kernels.firstNonzeroByte(data + from, data + limit) - data);
}

// The last byte index from `from` down whose byte is not 0. The caller
// knows that byte `lowest` (<= from) is not 0; no byte below it is read.
int SkipBlankBytesBackward(const EncodeKernels &kernels, const std::uint8_t *data, int from, int lowest) {
    return static_cast<int>(kernels.lastNonzeroByte(data + lowest, data + from) - data);
}

// The first inked pixel of the span [from, end) (end > from), or end.
inline int FirstInkedPixel(const EncodeKernels &kernels, const std::uint8_t *data, int bitsPerPixel, int from,
                           int end) {
    const int byteShift = PixelsPerByteShift(bitsPerPixel);
    const int pixelsPerByte = 1 << byteShift;
    int pixel = from;
    if ((pixel & (pixelsPerByte - 1)) != 0) {
        const int byteEnd = std::min(end, ((pixel >> byteShift) + 1) << byteShift);
        pixel = ScanByteForward(data[pixel >> byteShift], bitsPerPixel, pixel, byteEnd);
        if (pixel < byteEnd || pixel == end) {
            return pixel;
        }
    }
    const int index = SkipBlankBytesForward(kernels, data, pixel >> byteShift, end >> byteShift);
    pixel = index << byteShift;
    if (pixel >= end) {
        return end;
    }
    return ScanByteForward(data[index], bitsPerPixel, pixel, std::min(end, pixel + pixelsPerByte));
}

// One past the last inked pixel of [first, end), first being inked.
int InkedPixelsEnd(const EncodeKernels &kernels, const std::uint8_t *data, int bitsPerPixel, int first,
                   int end) {
    const int byteShift = PixelsPerByteShift(bitsPerPixel);
    const int endIndex = end >> byteShift;
    if ((end & ((1 << byteShift) - 1)) != 0) {
        const int lowest = std::max(endIndex << byteShift, first);
        const int found = ScanByteBackward(data[endIndex], bitsPerPixel, lowest, end);
        if (found != lowest) {
            return found;
        }
    }
    const int index = SkipBlankBytesBackward(kernels, data, endIndex - 1, first >> byteShift);
    const int lowest = std::max(index << byteShift, first);
    return ScanByteBackward(data[index], bitsPerPixel, lowest, (index + 1) << byteShift);
}

// FindInkPixels, inline in the entry points: band production calls
// FindInkSpan once per plane and line.
inline std::int16_t InkPixels(const EncodeKernels &kernels, const std::uint8_t *data,
                              std::int16_t bitsPerPixel, std::int16_t *start, std::int16_t *count) {
    if (data == nullptr || start == nullptr || count == nullptr || !IsSupportedBitsPerPixel(bitsPerPixel) ||
        *start < 0 || *count < 0 || *start + *count > kLongestSpanEnd) {
        return kRefused;
    }
    if (*count == 0) {
        return kDone;
    }
    const int end = *start + *count;
    const int first = FirstInkedPixel(kernels, data, bitsPerPixel, *start, end);
    if (first == end) {
        *count = 0;
        return kDone;
    }
    const int last = InkedPixelsEnd(kernels, data, bitsPerPixel, first, end);
    *start = static_cast<std::int16_t>(first);
    *count = static_cast<std::int16_t>(last - first);
    return kDone;
}

}  // namespace

std::int16_t FindInkPixels(const std::uint8_t *data, std::int16_t bitsPerPixel, std::int16_t *start,
                           std::int16_t *count) {
    return InkPixels(ActiveKernels(), data, bitsPerPixel, start, count);
}

std::int16_t FindInkSpan(const std::uint8_t *data, std::int16_t bitsPerPixel, std::int16_t *start,
                         std::int16_t *count, std::uint8_t *edges) {
    return FindInkSpan(ActiveKernels(), data, bitsPerPixel, start, count, edges);
}

std::int16_t FindInkSpan(const EncodeKernels &kernels, const std::uint8_t *data, std::int16_t bitsPerPixel,
                         std::int16_t *start, std::int16_t *count, std::uint8_t *edges) {
    if (data == nullptr || start == nullptr || count == nullptr || edges == nullptr) {
        return kRefused;
    }
    edges[0] = 0;
    edges[1] = 0;
    if (InkPixels(kernels, data, bitsPerPixel, start, count) != kDone) {
        return kRefused;
    }
    if (*count == 0) {
        *start = 0;
        return kDone;
    }
    const int byteShift = PixelsPerByteShift(bitsPerPixel);
    const int positionMask = (1 << byteShift) - 1;
    const int first = *start;
    const int end = first + *count;
    const int firstByte = first >> byteShift;
    const int lastByte = end >> byteShift;
    const int leadingBlank = bitsPerPixel * (first & positionMask);
    const int trailingKept = bitsPerPixel * (end & positionMask);

    edges[0] = static_cast<std::uint8_t>(data[firstByte] & (0xFF >> leadingBlank));
    if (trailingKept != 0) {
        edges[1] = static_cast<std::uint8_t>(data[lastByte] & (0xFF << (8 - trailingKept)));
    }
    *start = static_cast<std::int16_t>(firstByte);
    if (lastByte == firstByte) {
        // The stretch ends inside its first byte: one edge byte holds it all.
        *count = 0;
        edges[0] = static_cast<std::uint8_t>(edges[0] & edges[1]);
        edges[1] = 0;
    } else {
        *count = static_cast<std::int16_t>(lastByte - firstByte - 1);
    }
    return kDone;
}

}  // namespace qz
