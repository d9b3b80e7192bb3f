// SPDX-License-Identifier: Apache-2.0
// The AVX2 body of the RGB to CMYK conversion: sixteen pixels a step, each
// step the scalar body's operations in the same order on 16-bit lanes
// where the values fit (the fixed-point inks are at most kFracOne) and on
// 32-bit lanes for the float black (the same multiplies, division,
// rounding and truncation, no fused multiply-add), so that it gives the
// scalar body's bytes. The pixels a step cannot take at the stretch's end
// go through the scalar loop. And the look for a row's stretch that is not
// white (LitStretch), 32 pixels a test.
#include <cstring>

#include "tools/render/cmyk_conversion_stretch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qzout::cmyk_conversion {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Pixels a step, and how many a step reads: four 16-byte loads, at the
// step's pixels 0, 4, 8 and 12 (bytes 0 .. 51 of the step).
constexpr int kStep = 16;
constexpr int kStepReach = 18;  // 3 x 18 bytes cover the four loads

// The lanes of a step hold its pixels in the order [0-3, 8-11 | 4-7, 12-15]:
// each 128-bit half of the loads gives four pixels, the first two loads'
// into the low words of each half, the last two's into the high words.
// That order comes back to [0-7 | 8-15] when the inks are interleaved.

// Moves byte `channel` of each of a 16-byte half's first four RGB pixels
// into the low byte of 16-bit words 0-3 (high: false) or 4-7 (high: true).
[[gnu::target("avx2")]] inline __m256i ChannelWords(int channel, bool high) {
    char mask[16];
    for (int word = 0; word < 8; ++word) {
        const int pixel = word - (high ? 4 : 0);
        const bool mine = pixel >= 0 && pixel < 4;
        mask[2 * word] = mine ? static_cast<char>(3 * pixel + channel) : static_cast<char>(-1);
        mask[2 * word + 1] = -1;
    }
    __m128i half;
    std::memcpy(&half, mask, sizeof half);
    return _mm256_broadcastsi128_si256(half);
}

// The 16 bytes from RGB pixel `pixel` of `pixels` on: four pixels and a byte.
[[gnu::target("avx2")]] inline __m128i LoadFour(const std::uint8_t *pixels, int pixel) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 3 * pixel));
}

// kFracOne - FracOfByte(value), per 16-bit lane (at most kFracOne: signed 16 bits).
[[gnu::target("avx2")]] inline __m256i InkOfLight(__m256i value) {
    const __m256i frac =
        _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(value, 7), _mm256_srli_epi16(value, 1)),
                         _mm256_srli_epi16(value, 5));
    return _mm256_sub_epi16(_mm256_set1_epi16(kFracOne), frac);
}

// ByteOfFrac, per 16-bit lane: the 16-bit value wide = 2f + f / 2048, then
// round(wide x 255 / 65535) = round(wide / 257) as (wide x 65281 / 65536 +
// 128) / 256, which equals it for every fixed-point ink (checked over all
// of them against the division when this was written; the tests compare
// this body with the scalar one).
[[gnu::target("avx2")]] inline __m256i ByteOfInk(__m256i frac) {
    const __m256i wide = _mm256_add_epi16(_mm256_slli_epi16(frac, 1), _mm256_srli_epi16(frac, 11));
    const __m256i scaled = _mm256_mulhi_epu16(wide, _mm256_set1_epi16(static_cast<short>(65281)));
    return _mm256_srli_epi16(_mm256_add_epi16(scaled, _mm256_set1_epi16(128)), 8);
}

// BlackOf on eight 32-bit lanes (values at most kFracOne).
[[gnu::target("avx2")]] inline __m256i BlackOfLanes(__m256i grey, __m256i strongest) {
    const __m256 least = _mm256_cvtepi32_ps(grey);
    // strongest x strongest in one instruction: each lane's high word is 0.
    const __m256 squared =
        _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_madd_epi16(strongest, strongest), _mm256_set1_epi32(1)));
    const __m256 cubed = _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(least, least), least), squared);
    const __m256 coloured = _mm256_castsi256_ps(_mm256_cmpgt_epi32(strongest, grey));
    return _mm256_cvttps_epi32(_mm256_blendv_ps(least, cubed, coloured));
}

// BlackOf on sixteen 16-bit lanes, in their order.
[[gnu::target("avx2")]] inline __m256i BlackOfWords(__m256i grey, __m256i strongest) {
    const __m256i lowBlack = BlackOfLanes(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(grey)),
                                          _mm256_cvtepu16_epi32(_mm256_castsi256_si128(strongest)));
    const __m256i highBlack = BlackOfLanes(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(grey, 1)),
                                           _mm256_cvtepu16_epi32(_mm256_extracti128_si256(strongest, 1)));
    // packus takes the halves' quarters in the order 0, 2, 1, 3.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lowBlack, highBlack), 0xD8);
}

}  // namespace

[[gnu::target("avx2")]] void RgbStretchAvx2(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk) {
    const __m256i redLow = ChannelWords(0, false), redHigh = ChannelWords(0, true);
    const __m256i greenLow = ChannelWords(1, false), greenHigh = ChannelWords(1, true);
    const __m256i blueLow = ChannelWords(2, false), blueHigh = ChannelWords(2, true);
    int x = begin;
    for (; x + kStepReach <= end; x += kStep) {
        const std::uint8_t *pixels = rgb + static_cast<std::ptrdiff_t>(x) * 3;

        const __m256i first = _mm256_set_m128i(LoadFour(pixels, 4), LoadFour(pixels, 0));
        const __m256i second = _mm256_set_m128i(LoadFour(pixels, 12), LoadFour(pixels, 8));
        const __m256i cyan = InkOfLight(
            _mm256_or_si256(_mm256_shuffle_epi8(first, redLow), _mm256_shuffle_epi8(second, redHigh)));
        const __m256i magenta = InkOfLight(
            _mm256_or_si256(_mm256_shuffle_epi8(first, greenLow), _mm256_shuffle_epi8(second, greenHigh)));
        const __m256i yellow = InkOfLight(
            _mm256_or_si256(_mm256_shuffle_epi8(first, blueLow), _mm256_shuffle_epi8(second, blueHigh)));
        const __m256i grey = _mm256_min_epi16(cyan, _mm256_min_epi16(magenta, yellow));
        const __m256i strongest = _mm256_max_epi16(cyan, _mm256_max_epi16(magenta, yellow));
        const __m256i black = BlackOfWords(grey, strongest);
        const __m256i cyanMagenta =
            _mm256_or_si256(ByteOfInk(_mm256_sub_epi16(cyan, black)),
                            _mm256_slli_epi16(ByteOfInk(_mm256_sub_epi16(magenta, black)), 8));
        const __m256i yellowBlack = _mm256_or_si256(ByteOfInk(_mm256_sub_epi16(yellow, black)),
                                                    _mm256_slli_epi16(ByteOfInk(black), 8));
        std::uint8_t *out = cmyk + static_cast<std::ptrdiff_t>(x) * 4;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            _mm256_unpacklo_epi16(cyanMagenta, yellowBlack));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32),
                            _mm256_unpackhi_epi16(cyanMagenta, yellowBlack));
    }
    ConvertRgbStretch(rgb, x, end, cmyk);
}

namespace {

// Pixels tested at once while skipping white: 96 bytes of RGB, 32 of grey.
constexpr int kLitBlock = 32;

[[gnu::target("avx2")]] inline bool LitBlockIsWhite(const std::uint8_t *light, int x, int channels) {
    const std::uint8_t *block = light + static_cast<std::ptrdiff_t>(x) * channels;
    __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
    if (channels == 3) {
        all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32)));
        all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 64)));
    }
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8(-1))) == -1;
}

inline bool LitPixelIsWhite(const std::uint8_t *light, int x, int channels) {
    const std::uint8_t *pixel = light + static_cast<std::ptrdiff_t>(x) * channels;
    for (int channel = 0; channel < channels; ++channel) {
        if (pixel[channel] != 0xFF) return false;
    }
    return true;
}

}  // namespace

[[gnu::target("avx2")]] PixelSpan LitStretchAvx2(const std::uint8_t *light, int width, int channels) {
    channels = channels == 3 ? 3 : 1;
    // Whole blocks inside the row, then pixel by pixel: the first pixel
    // that is not white and one past the last, as the scalar scan finds.
    int begin = 0;
    while (begin + kLitBlock <= width && LitBlockIsWhite(light, begin, channels)) begin += kLitBlock;
    while (begin < width && LitPixelIsWhite(light, begin, channels)) ++begin;
    if (begin == width) return {};
    int end = width;
    while (end - kLitBlock >= begin && LitBlockIsWhite(light, end - kLitBlock, channels)) end -= kLitBlock;
    while (LitPixelIsWhite(light, end - 1, channels)) --end;
    return {begin, end};
}

#else

void RgbStretchAvx2(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk) {
    ConvertRgbStretch(rgb, begin, end, cmyk);
}

PixelSpan LitStretchAvx2(const std::uint8_t *light, int width, int channels) {
    return LitStretch(light, width, channels);
}

#endif

}  // namespace qzout::cmyk_conversion
