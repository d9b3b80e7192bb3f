// SPDX-License-Identifier: Apache-2.0
#include "tools/render/separation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "tools/render/pixel_inks.h"
#include "tools/render/separation_bodies.h"

namespace qzout {
namespace {

using pixel_inks::CmykInks;
using pixel_inks::GreyInks;
using pixel_inks::RgbInks;
// The same from per-plane tables of the 8-bit value of one channel.
template <int Channels>
[[gnu::always_inline]] inline void SeparateStretchFromTables(const std::uint16_t *samples, int begin, int end,
                                                             int planeCount,
                                                             const std::array<float, 256> *tables,
                                                             const int *tableChannel, float *const *amounts) {
    for (int plane = 0; plane < planeCount; ++plane) {
        const float *table = tables[plane].data();
        const std::uint16_t *channel = samples + tableChannel[plane];
        float *out = amounts[plane];
        for (int x = begin; x < end; ++x)
            out[x] = table[channel[static_cast<std::ptrdiff_t>(x) * Channels] & 0xFF];
    }
}

// Whether the pixel at `pixel` is white: no ink in any plane.
template <ColourSpace Space>
[[gnu::always_inline]] inline bool IsWhite(const std::uint16_t *pixel, std::uint16_t top) {
    if constexpr (Space == ColourSpace::kCmyk) {
        return (pixel[0] | pixel[1] | pixel[2] | pixel[3]) == 0;
    } else if constexpr (Space == ColourSpace::kRgb) {
        return pixel[0] == top && pixel[1] == top && pixel[2] == top;
    } else {
        return pixel[0] == top;
    }
}

// Whether CMYK pixels [x, x + kWhiteBlock) are all white, 64 bytes at once.
constexpr int kWhiteBlock = 8;
inline bool CmykBlockIsWhite(const std::uint16_t *samples, int x) {
    std::uint64_t pixels[kWhiteBlock];
    std::memcpy(pixels, samples + 4 * x, sizeof pixels);
    std::uint64_t any = 0;
    for (const std::uint64_t pixel : pixels) any |= pixel;
    return any == 0;
}

// The stretch of a row from its first pixel that is not white to its last.
template <ColourSpace Space>
PixelSpan InkedStretch(const std::uint16_t *samples, int width, std::uint16_t top) {
    constexpr int kChannels = ChannelsOf(Space);
    int begin = 0;
    if constexpr (Space == ColourSpace::kCmyk) {
        while (begin + kWhiteBlock <= width && CmykBlockIsWhite(samples, begin)) begin += kWhiteBlock;
    }
    while (begin < width && IsWhite<Space>(samples + static_cast<std::ptrdiff_t>(begin) * kChannels, top))
        ++begin;
    if (begin == width) return {};
    int end = width;
    if constexpr (Space == ColourSpace::kCmyk) {
        while (end - kWhiteBlock > begin && CmykBlockIsWhite(samples, end - kWhiteBlock)) end -= kWhiteBlock;
    }
    while (IsWhite<Space>(samples + static_cast<std::ptrdiff_t>(end - 1) * kChannels, top)) --end;
    return {begin, end};
}

// Which of the four channels of CMYK pixels [span) are not 0 anywhere.
std::array<bool, 4> ChannelsWithInk(const std::uint16_t *samples, PixelSpan span) {
    std::uint64_t any = 0;
    for (int x = span.begin; x < span.end; ++x) {
        std::uint64_t pixel = 0;
        std::memcpy(&pixel, samples + 4 * x, sizeof pixel);
        any |= pixel;
    }
    std::array<std::uint16_t, 4> channels{};
    std::memcpy(channels.data(), &any, sizeof any);
    return {channels[0] != 0, channels[1] != 0, channels[2] != 0, channels[3] != 0};
}

// The stretch of CMYK pixels [span) from the first whose `channel` is not 0
// to the last (one is known to be there).
PixelSpan ChannelStretch(const std::uint16_t *samples, PixelSpan span, int channel) {
    int begin = span.begin;
    while (samples[4 * begin + channel] == 0) ++begin;
    int end = span.end;
    while (samples[4 * (end - 1) + channel] == 0) --end;
    return {begin, end};
}

// 8-bit CMYK as bytes, a pixel's four together: pixels are tested a word at
// a time against a mask of the bytes that matter (every channel, or one),
// built from bytes so that it holds for either byte order.

// The mask of a pixel's bytes of `channel` (every channel: -1).
std::uint32_t PixelMask(int channel) {
    std::array<std::uint8_t, 4> bytes{};
    for (int c = 0; c < 4; ++c) bytes[static_cast<std::size_t>(c)] = channel < 0 || channel == c ? 0xFF : 0;
    std::uint32_t mask = 0;
    std::memcpy(&mask, bytes.data(), sizeof mask);
    return mask;
}

inline std::uint32_t PixelBits(const std::uint8_t *pixels, int x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, pixels + 4 * static_cast<std::ptrdiff_t>(x), sizeof bits);
    return bits;
}

// Pixels [x, x + kByteBlock) ORed together as pairs: 64 bytes at once.
constexpr int kByteBlock = 16;
inline std::uint64_t BlockPairBits(const std::uint8_t *pixels, int x) {
    std::uint64_t pairs[kByteBlock / 2];
    std::memcpy(pairs, pixels + 4 * static_cast<std::ptrdiff_t>(x), sizeof pairs);
    std::uint64_t any = 0;
    for (const std::uint64_t pair : pairs) any |= pair;
    return any;
}

constexpr std::uint64_t PairMask(std::uint32_t mask) {
    return std::uint64_t{mask} << 32 | mask;
}

// The first pixel of [begin, end) with a byte of `mask` not 0; end when none.
int FirstMarked(const std::uint8_t *pixels, int begin, int end, std::uint32_t mask) {
    const std::uint64_t pairMask = PairMask(mask);
    int x = begin;
    while (x + kByteBlock <= end && (BlockPairBits(pixels, x) & pairMask) == 0) x += kByteBlock;
    while (x < end && (PixelBits(pixels, x) & mask) == 0) ++x;
    return x;
}

// One past the last pixel of [begin, end) with a byte of `mask` not 0;
// begin when none.
int MarkedEnd(const std::uint8_t *pixels, int begin, int end, std::uint32_t mask) {
    const std::uint64_t pairMask = PairMask(mask);
    int x = end;
    while (x - kByteBlock >= begin && (BlockPairBits(pixels, x - kByteBlock) & pairMask) == 0)
        x -= kByteBlock;
    while (x > begin && (PixelBits(pixels, x - 1) & mask) == 0) --x;
    return x;
}

// The stretch of a row of CMYK bytes from its first pixel with ink to its last.
PixelSpan InkedCmykBytes(const std::uint8_t *pixels, int width) {
    const std::uint32_t anyChannel = PixelMask(-1);
    const int begin = FirstMarked(pixels, 0, width, anyChannel);
    if (begin == width) return {};
    return {begin, MarkedEnd(pixels, begin, width, anyChannel)};
}

// ChannelsWithInk and ChannelStretch for CMYK bytes.
std::array<bool, 4> ChannelsWithInk(const std::uint8_t *pixels, PixelSpan span) {
    std::uint64_t anyPair = 0;
    int x = span.begin;
    for (; x + 2 <= span.end; x += 2) {
        std::uint64_t pair = 0;
        std::memcpy(&pair, pixels + 4 * static_cast<std::ptrdiff_t>(x), sizeof pair);
        anyPair |= pair;
    }
    // Either half of a pair is a pixel: folded, byte c is channel c.
    std::uint32_t any = static_cast<std::uint32_t>(anyPair) | static_cast<std::uint32_t>(anyPair >> 32);
    if (x < span.end) any |= PixelBits(pixels, x);
    std::array<std::uint8_t, 4> channels{};
    std::memcpy(channels.data(), &any, sizeof any);
    return {channels[0] != 0, channels[1] != 0, channels[2] != 0, channels[3] != 0};
}

PixelSpan ChannelStretch(const std::uint8_t *pixels, PixelSpan span, int channel) {
    const std::uint32_t mask = PixelMask(channel);
    const int begin = FirstMarked(pixels, span.begin, span.end, mask);
    return {begin, MarkedEnd(pixels, begin, span.end, mask)};
}

}  // namespace

namespace separation_bodies {

PixelSpan InkedCmykBytesScalar(const std::uint8_t *pixels, int width) {
    return InkedCmykBytes(pixels, width);
}

}  // namespace separation_bodies

InkAmounts SeparatePixel(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int planeCount) {
    return SeparateRgb(red / 65535.0f, green / 65535.0f, blue / 65535.0f, planeCount);
}

InkAmounts SeparateRgb(float red, float green, float blue, int planeCount) {
    return RgbInks(red, green, blue, planeCount);
}

InkAmounts SeparateCmyk(float cyan, float magenta, float yellow, float black, int planeCount) {
    return CmykInks(cyan, magenta, yellow, black, planeCount);
}

InkAmounts SeparateGrey(float grey, int planeCount) {
    return GreyInks(grey, planeCount);
}

RowSeparator::RowSeparator(ColourSpace space, int maxSample, int planeCount, RenderBody body)
    : space_(space),
      maxSample_(maxSample),
      planeCount_(std::clamp(planeCount, 1, kMaxPlanes)),
      body_(StretchBodyFor(body, space, planeCount_)),
      inkedBytes_(InkedBytesBodyFor(body)) {
    // 8-bit input whose every plane follows one channel: grey, and CMYK in
    // four to six planes (red and green ink, and one plane, mix channels).
    const bool oneChannelPerPlane =
        space == ColourSpace::kGrey || (space == ColourSpace::kCmyk && planeCount_ >= 4 && planeCount_ <= 6);
    tabled_ = maxSample == 255 && oneChannelPerPlane;
    if (!tabled_) return;
    // CMYK: plane 4 (light cyan) follows cyan, plane 5 (light magenta) magenta.
    constexpr std::array<int, kMaxPlanes> kCmykChannel{0, 1, 2, 3, 0, 1, 0, 0};
    tables_.resize(static_cast<std::size_t>(planeCount_));
    const auto top = static_cast<float>(maxSample);
    for (int value = 0; value < 256; ++value) {
        const float amount = static_cast<float>(value) / top;
        for (int plane = 0; plane < planeCount_; ++plane) {
            const auto index = static_cast<std::size_t>(plane);
            InkAmounts inks;
            if (space == ColourSpace::kGrey) {
                inks = GreyInks(amount, planeCount_);
            } else {
                // The plane's amount depends on its channel alone: the other
                // channels' values do not matter.
                const int channel = kCmykChannel[index];
                inks = CmykInks(channel == 0 ? amount : 0.0f, channel == 1 ? amount : 0.0f,
                                channel == 2 ? amount : 0.0f, channel == 3 ? amount : 0.0f, planeCount_);
                tableChannel_[index] = channel;
            }
            tables_[index][static_cast<std::size_t>(value)] = inks[index];
        }
    }
}

template <typename Sample>
PlaneSpans RowSeparator::SeparateCmykFromTables(const Sample *samples, PixelSpan span,
                                                float *const *amounts) const {
    // Which channels have any ink in the row, in one pass; a plane whose
    // channel has none is blank and costs nothing more. (Value 0 of a
    // channel is amount 0 of its planes.)
    const std::array<bool, 4> inkedChannels = ChannelsWithInk(samples, span);
    PlaneSpans spans{};
    for (int plane = 0; plane < planeCount_; ++plane) {
        const auto index = static_cast<std::size_t>(plane);
        const int channel = tableChannel_[index];
        if (!inkedChannels[static_cast<std::size_t>(channel)]) continue;
        const PixelSpan planeSpan = ChannelStretch(samples, span, channel);
        spans[index] = planeSpan;
        if (amounts == nullptr) continue;
        const float *table = tables_[index].data();
        float *out = amounts[plane];
        for (int x = planeSpan.begin; x < planeSpan.end; ++x) out[x] = table[samples[4 * x + channel] & 0xFF];
    }
    return spans;
}

PlaneSpans RowSeparator::SeparateCmykBytes(const std::uint8_t *pixels, int width,
                                           float *const *amounts) const {
    const PixelSpan span = inkedBytes_(pixels, width);
    if (span.Empty()) return {};
    return SeparateCmykFromTables(pixels, span, amounts);
}

PlaneSpans RowSeparator::CmykByteSpans(const std::uint8_t *pixels, int width) const {
    const PixelSpan span = inkedBytes_(pixels, width);
    if (span.Empty()) return {};
    return SeparateCmykFromTables(pixels, span, nullptr);
}

PlaneSpans RowSeparator::Separate(const std::uint16_t *samples, int width, float *const *amounts) const {
    const auto top = static_cast<std::uint16_t>(maxSample_);
    PixelSpan span;
    switch (space_) {
        case ColourSpace::kRgb:
            span = InkedStretch<ColourSpace::kRgb>(samples, width, top);
            break;
        case ColourSpace::kCmyk:
            span = InkedStretch<ColourSpace::kCmyk>(samples, width, top);
            break;
        case ColourSpace::kGrey:
            span = InkedStretch<ColourSpace::kGrey>(samples, width, top);
            break;
    }
    PlaneSpans spans{};
    if (span.Empty()) return spans;
    if (tabled_ && space_ == ColourSpace::kCmyk) return SeparateCmykFromTables(samples, span, amounts);
    for (int plane = 0; plane < planeCount_; ++plane) spans[static_cast<std::size_t>(plane)] = span;
    if (tabled_) {
        SeparateStretchFromTables<1>(samples, span.begin, span.end, planeCount_, tables_.data(),
                                     tableChannel_.data(), amounts);
        return spans;
    }
    body_(samples, static_cast<float>(maxSample_), span.begin, span.end, amounts);
    return spans;
}

PlaneSpans SeparateRow(const std::uint16_t *samples, ColourSpace space, int maxSample, int width,
                       int planeCount, float *const *amounts) {
    return RowSeparator(space, maxSample, planeCount).Separate(samples, width, amounts);
}

}  // namespace qzout
