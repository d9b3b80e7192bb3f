// SPDX-License-Identifier: Apache-2.0
#include "tools/render/cmyk_conversion.h"

#include <cstring>

#include "tools/render/cmyk_conversion_stretch.h"

namespace qzout {
namespace cmyk_conversion {
namespace {

// The black byte of every grey value, as the grey rows read it.
constexpr std::array<std::uint8_t, 256> MakeGreyBlack() {
    std::array<std::uint8_t, 256> table{};
    for (int grey = 0; grey < 256; ++grey) table[static_cast<std::size_t>(grey)] = BlackOfGrey(grey);
    return table;
}
constexpr std::array<std::uint8_t, 256> kGreyBlack = MakeGreyBlack();
static_assert(kGreyBlack[0] == 255 && kGreyBlack[255] == 0);
// Ghostscript's measured black for mid greys: 127 gives 128, 128 gives 127.
static_assert(kGreyBlack[127] == 128 && kGreyBlack[128] == 127);

// Whether the `count` bytes at `bytes` are all 255.
bool AllWhite(const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t at = 0; at < count; ++at) {
        if (bytes[at] != 0xFF) return false;
    }
    return true;
}

// Pixels tested together while skipping white: 192 bytes of RGB, 64 of
// grey, ANDed together a word at a time with no early exit, which the
// compiler turns into a few wide loads.
constexpr int kWhiteBlock = 64;

template <int Channels>
bool BlockWhite(const std::uint8_t *light, int x) {
    constexpr std::size_t kWords = kWhiteBlock * Channels / 8;
    std::uint64_t words[kWords];
    std::memcpy(words, light + static_cast<std::ptrdiff_t>(x) * Channels, sizeof words);
    std::uint64_t all = ~std::uint64_t{0};
    for (const std::uint64_t word : words) all &= word;
    return all == ~std::uint64_t{0};
}

template <int Channels>
bool PixelWhite(const std::uint8_t *light, int x) {
    return AllWhite(light + static_cast<std::ptrdiff_t>(x) * Channels, Channels);
}

template <int Channels>
PixelSpan LitStretchOf(const std::uint8_t *light, int width) {
    int begin = 0;
    while (begin + kWhiteBlock <= width && BlockWhite<Channels>(light, begin)) begin += kWhiteBlock;
    while (begin < width && PixelWhite<Channels>(light, begin)) ++begin;
    if (begin == width) return {};
    int end = width;
    while (end - kWhiteBlock > begin && BlockWhite<Channels>(light, end - kWhiteBlock)) end -= kWhiteBlock;
    while (PixelWhite<Channels>(light, end - 1)) --end;
    return {begin, end};
}

void ConvertGreyStretch(const std::uint8_t *grey, int begin, int end, std::uint8_t *cmyk) {
    for (int x = begin; x < end; ++x) {
        std::uint8_t *ink = cmyk + static_cast<std::ptrdiff_t>(x) * 4;
        ink[0] = ink[1] = ink[2] = 0;
        ink[3] = kGreyBlack[grey[x]];
    }
}

}  // namespace

void RgbStretchScalar(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk) {
    ConvertRgbStretch(rgb, begin, end, cmyk);
}

RgbStretchBody RgbStretchBodyFor(RenderBody body) {
    const RenderBody chosen = body < SupportedRenderBody() ? body : SupportedRenderBody();
    return chosen == RenderBody::kAvx2 ? RgbStretchAvx2 : RgbStretchScalar;
}

PixelSpan LitStretch(const std::uint8_t *light, int width, int channels) {
    return channels == 3 ? LitStretchOf<3>(light, width) : LitStretchOf<1>(light, width);
}

LitStretchBody LitStretchBodyFor(RenderBody body) {
    const RenderBody chosen = body < SupportedRenderBody() ? body : SupportedRenderBody();
    return chosen == RenderBody::kAvx2 ? LitStretchAvx2 : LitStretch;
}

}  // namespace cmyk_conversion

CmykRowConverter::CmykRowConverter(ColourSpace space, int width, RenderBody body)
    : channels_(space == ColourSpace::kRgb ? 3 : 1),
      width_(std::max(width, 0)),
      rgbBody_(cmyk_conversion::RgbStretchBodyFor(body)),
      litBody_(cmyk_conversion::LitStretchBodyFor(body)),
      cmyk_(static_cast<std::size_t>(width_) * 4, 0) {}

const std::uint8_t *CmykRowConverter::Convert(const std::uint8_t *light) {
    const PixelSpan lit = litBody_(light, width_, channels_);
    std::uint8_t *cmyk = cmyk_.data();
    // Clear what the last row left outside this row's stretch.
    if (!written_.Empty()) {
        const int clearEnd = lit.Empty() ? written_.end : std::min(written_.end, lit.begin);
        if (clearEnd > written_.begin)
            std::memset(cmyk + 4 * written_.begin, 0,
                        4 * static_cast<std::size_t>(clearEnd - written_.begin));
        const int clearBegin = lit.Empty() ? written_.end : std::max(written_.begin, lit.end);
        if (written_.end > clearBegin)
            std::memset(cmyk + 4 * clearBegin, 0, 4 * static_cast<std::size_t>(written_.end - clearBegin));
    }
    written_ = lit;
    if (lit.Empty()) return cmyk;
    if (channels_ == 3) {
        rgbBody_(light, lit.begin, lit.end, cmyk);
    } else {
        cmyk_conversion::ConvertGreyStretch(light, lit.begin, lit.end, cmyk);
    }
    return cmyk;
}

}  // namespace qzout
