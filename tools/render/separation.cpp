#include "tools/render/separation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qzout {
namespace {

constexpr float kBlackStart = 0.25f;     // grey component where black ink begins
constexpr float kLightStrength = 0.40f;  // light ink's density relative to the dark ink
// The share of red, green and blue in a colour's lightness (luma).
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

struct DarkLight {
    float dark;
    float light;
};

// Up to kLightStrength the light ink prints alone; above it the light ink
// fades out linearly and the dark ink takes exactly the rest, so that
// (1 - dark) x (1 - kLightStrength x light) = 1 - amount throughout.
[[gnu::always_inline]] inline DarkLight SplitLightInk(float amount) {
    if (amount <= kLightStrength) return {0.0f, amount / kLightStrength};
    const float light = 1.0f - (amount - kLightStrength) / (1.0f - kLightStrength);
    const float dark = 1.0f - (1.0f - amount) / (1.0f - kLightStrength * light);
    return {dark, light};
}

[[gnu::always_inline]] inline float UnderBlack(float ink, float black) {
    return black >= 1.0f ? 0.0f : std::max(0.0f, (ink - black) / (1.0f - black));
}

// The planes of a job of four or more planes from cyan, magenta, yellow and
// black: red and green ink where the job has them, then the light inks.
[[gnu::always_inline]] inline InkAmounts ColourInks(float cyan, float magenta, float yellow, float black,
                                                     int planeCount) {
    InkAmounts inks{};
    float redInk = 0.0f, greenInk = 0.0f;
    if (planeCount >= 7) {
        redInk = std::max(0.0f, std::min(magenta, yellow) - cyan);
        magenta -= redInk;
        yellow -= redInk;
    }
    if (planeCount >= 8) {
        greenInk = std::max(0.0f, std::min(cyan, yellow) - magenta);
        cyan -= greenInk;
        yellow -= greenInk;
    }
    inks[2] = yellow;
    inks[3] = black;
    if (planeCount < 6) {
        inks[0] = cyan;
        inks[1] = magenta;
        return inks;
    }
    const DarkLight cyanSplit = SplitLightInk(cyan);
    const DarkLight magentaSplit = SplitLightInk(magenta);
    inks[0] = cyanSplit.dark;
    inks[1] = magentaSplit.dark;
    inks[4] = cyanSplit.light;
    inks[5] = magentaSplit.light;
    if (planeCount >= 7) inks[6] = redInk;
    if (planeCount >= 8) inks[7] = greenInk;
    for (float &ink : inks) ink = std::clamp(ink, 0.0f, 1.0f);
    return inks;
}


[[gnu::always_inline]] inline InkAmounts RgbInks(float r, float g, float b, int planeCount) {
    InkAmounts inks{};
    if (planeCount < 4) {
        inks[0] = std::clamp(1.0f - (kLumaRed * r + kLumaGreen * g + kLumaBlue * b), 0.0f, 1.0f);
        return inks;
    }
    const float cyan = 1.0f - r, magenta = 1.0f - g, yellow = 1.0f - b;
    const float grey = std::min({cyan, magenta, yellow});
    const float black = grey <= kBlackStart ? 0.0f : (grey - kBlackStart) / (1.0f - kBlackStart);
    return ColourInks(UnderBlack(cyan, black), UnderBlack(magenta, black), UnderBlack(yellow, black), black,
                      planeCount);
}

[[gnu::always_inline]] inline InkAmounts CmykInks(float cyan, float magenta, float yellow, float black,
                                                   int planeCount) {
    if (planeCount >= 4) return ColourInks(cyan, magenta, yellow, black, planeCount);
    // One plane: the darkness the four inks make together.
    InkAmounts inks{};
    const float colourLight = 1.0f - (kLumaRed * cyan + kLumaGreen * magenta + kLumaBlue * yellow);
    inks[0] = std::clamp(1.0f - (1.0f - black) * colourLight, 0.0f, 1.0f);
    return inks;
}

[[gnu::always_inline]] inline InkAmounts GreyInks(float grey, int planeCount) {
    if (planeCount >= 4) return RgbInks(grey, grey, grey, planeCount);
    InkAmounts inks{};
    inks[0] = std::clamp(1.0f - grey, 0.0f, 1.0f);
    return inks;
}


// Separates pixels [begin, end) of a row of `Space` into `Planes` planes:
// one pass, the pixel's separation inlined, no call per pixel.
template <ColourSpace Space, int Planes>
[[gnu::always_inline]] inline void SeparateStretch(const std::uint16_t *samples, float top, int begin, int end,
                                                   float *const *amounts) {
    constexpr int kChannels = ChannelsOf(Space);
    for (int x = begin; x < end; ++x) {
        const std::uint16_t *pixel = samples + static_cast<std::ptrdiff_t>(x) * kChannels;
        InkAmounts inks;
        if constexpr (Space == ColourSpace::kRgb) {
            inks = RgbInks(pixel[0] / top, pixel[1] / top, pixel[2] / top, Planes);
        } else if constexpr (Space == ColourSpace::kCmyk) {
            inks = CmykInks(pixel[0] / top, pixel[1] / top, pixel[2] / top, pixel[3] / top, Planes);
        } else {
            inks = GreyInks(pixel[0] / top, Planes);
        }
        for (int plane = 0; plane < Planes; ++plane) amounts[plane][x] = inks[static_cast<std::size_t>(plane)];
    }
}

// The same from per-plane tables of the 8-bit value of one channel.
template <int Channels>
[[gnu::always_inline]] inline void SeparateStretchFromTables(const std::uint16_t *samples, int begin, int end,
                                                             int planeCount, const std::array<float, 256> *tables,
                                                             const int *tableChannel, float *const *amounts) {
    for (int plane = 0; plane < planeCount; ++plane) {
        const float *table = tables[plane].data();
        const std::uint16_t *channel = samples + tableChannel[plane];
        float *out = amounts[plane];
        for (int x = begin; x < end; ++x) out[x] = table[channel[static_cast<std::ptrdiff_t>(x) * Channels] & 0xFF];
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
    while (begin < width && IsWhite<Space>(samples + static_cast<std::ptrdiff_t>(begin) * kChannels, top)) ++begin;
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

using StretchBody = void (*)(const std::uint16_t *, float, int, int, float *const *);

template <ColourSpace Space, int Planes>
void SeparateStretchScalar(const std::uint16_t *samples, float top, int begin, int end, float *const *amounts) {
    SeparateStretch<Space, Planes>(samples, top, begin, end, amounts);
}

template <ColourSpace Space>
constexpr std::array<StretchBody, kMaxPlanes> kScalarBodies = {
    SeparateStretchScalar<Space, 1>, SeparateStretchScalar<Space, 2>, SeparateStretchScalar<Space, 3>,
    SeparateStretchScalar<Space, 4>, SeparateStretchScalar<Space, 5>, SeparateStretchScalar<Space, 6>,
    SeparateStretchScalar<Space, 7>, SeparateStretchScalar<Space, 8>};

StretchBody BodyFor(ColourSpace space, int planeCount) {
    const auto index = static_cast<std::size_t>(std::clamp(planeCount, 1, kMaxPlanes) - 1);
    switch (space) {
        case ColourSpace::kRgb:
            return kScalarBodies<ColourSpace::kRgb>[index];
        case ColourSpace::kCmyk:
            return kScalarBodies<ColourSpace::kCmyk>[index];
        case ColourSpace::kGrey:
            break;
    }
    return kScalarBodies<ColourSpace::kGrey>[index];
}

}  // namespace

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

RowSeparator::RowSeparator(ColourSpace space, int maxSample, int planeCount)
    : space_(space), maxSample_(maxSample), planeCount_(std::clamp(planeCount, 1, kMaxPlanes)) {
    // 8-bit input whose every plane follows one channel: grey, and CMYK in
    // four to six planes (red and green ink, and one plane, mix channels).
    const bool oneChannelPerPlane = space == ColourSpace::kGrey ||
                                    (space == ColourSpace::kCmyk && planeCount_ >= 4 && planeCount_ <= 6);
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
    BodyFor(space_, planeCount_)(samples, static_cast<float>(maxSample_), span.begin, span.end, amounts);
    return spans;
}

PlaneSpans RowSeparator::SeparateCmykFromTables(const std::uint16_t *samples, PixelSpan span,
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
        const float *table = tables_[index].data();
        float *out = amounts[plane];
        for (int x = planeSpan.begin; x < planeSpan.end; ++x) out[x] = table[samples[4 * x + channel] & 0xFF];
        spans[index] = planeSpan;
    }
    return spans;
}

PlaneSpans SeparateRow(const std::uint16_t *samples, ColourSpace space, int maxSample, int width,
                      int planeCount, float *const *amounts) {
    return RowSeparator(space, maxSample, planeCount).Separate(samples, width, amounts);
}

}  // namespace qzout
