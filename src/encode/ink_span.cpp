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

bool IsPixelInked(std::uint8_t byte, int bitsPerPixel, int position) {
    return (byte & (kTopPixelMask[bitsPerPixel] >> (bitsPerPixel * position))) != 0;
}

// Tests pixels `from` up to `stop` - 1, all of them held by `byte`, in that
// order. Returns the first inked one, or stop.
int ScanByteForward(std::uint8_t byte, int bitsPerPixel, int from, int stop) {
    const int pixelsPerByte = 8 / bitsPerPixel;
    for (int pixel = from; pixel < stop; ++pixel) {
        if (IsPixelInked(byte, bitsPerPixel, pixel % pixelsPerByte)) {
            return pixel;
        }
    }
    return stop;
}

// Tests pixels stop - 1 down to `lowest`, all of them held by `byte`.
// Returns one past the first inked pixel met, or lowest when none is.
int ScanByteBackward(std::uint8_t byte, int bitsPerPixel, int lowest, int stop) {
    const int pixelsPerByte = 8 / bitsPerPixel;
    for (int pixel = stop - 1; pixel >= lowest; --pixel) {
        if (IsPixelInked(byte, bitsPerPixel, pixel % pixelsPerByte)) {
            return pixel + 1;
        }
    }
    return lowest;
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
int FirstInkedPixel(const EncodeKernels &kernels, const std::uint8_t *data, int bitsPerPixel, int from,
                    int end) {
    const int pixelsPerByte = 8 / bitsPerPixel;
    int pixel = from;
    if (pixel % pixelsPerByte != 0) {
        const int byteEnd = std::min(end, (pixel / pixelsPerByte + 1) * pixelsPerByte);
        pixel = ScanByteForward(data[pixel / pixelsPerByte], bitsPerPixel, pixel, byteEnd);
        if (pixel < byteEnd || pixel == end) {
            return pixel;
        }
    }
    const int index = SkipBlankBytesForward(kernels, data, pixel / pixelsPerByte, end / pixelsPerByte);
    pixel = index * pixelsPerByte;
    if (pixel >= end) {
        return end;
    }
    return ScanByteForward(data[index], bitsPerPixel, pixel, std::min(end, pixel + pixelsPerByte));
}

// One past the last inked pixel of [first, end), first being inked.
int InkedPixelsEnd(const EncodeKernels &kernels, const std::uint8_t *data, int bitsPerPixel, int first,
                   int end) {
    const int pixelsPerByte = 8 / bitsPerPixel;
    const int endIndex = end / pixelsPerByte;
    if (end % pixelsPerByte != 0) {
        const int lowest = std::max(endIndex * pixelsPerByte, first);
        const int found = ScanByteBackward(data[endIndex], bitsPerPixel, lowest, end);
        if (found != lowest) {
            return found;
        }
    }
    const int index = SkipBlankBytesBackward(kernels, data, endIndex - 1, first / pixelsPerByte);
    const int lowest = std::max(index * pixelsPerByte, first);
    return ScanByteBackward(data[index], bitsPerPixel, lowest, (index + 1) * pixelsPerByte);
}

}  // namespace

std::int16_t FindInkPixels(const std::uint8_t *data, std::int16_t bitsPerPixel, std::int16_t *start,
                           std::int16_t *count) {
    if (data == nullptr || start == nullptr || count == nullptr || !IsSupportedBitsPerPixel(bitsPerPixel) ||
        *start < 0 || *count < 0 || *start + *count > kLongestSpanEnd) {
        return kRefused;
    }
    if (*count == 0) {
        return kDone;
    }
    const int end = *start + *count;
    const EncodeKernels &kernels = ActiveKernels();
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

std::int16_t FindInkSpan(const std::uint8_t *data, std::int16_t bitsPerPixel, std::int16_t *start,
                         std::int16_t *count, std::uint8_t *edges) {
    if (data == nullptr || start == nullptr || count == nullptr || edges == nullptr) {
        return kRefused;
    }
    edges[0] = 0;
    edges[1] = 0;
    if (FindInkPixels(data, bitsPerPixel, start, count) != kDone) {
        return kRefused;
    }
    if (*count == 0) {
        *start = 0;
        return kDone;
    }
    const int pixelsPerByte = 8 / bitsPerPixel;
    const int first = *start;
    const int end = first + *count;
    const int firstByte = first / pixelsPerByte;
    const int lastByte = end / pixelsPerByte;
    const int leadingBlank = bitsPerPixel * (first % pixelsPerByte);
    const int trailingKept = bitsPerPixel * (end % pixelsPerByte);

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
