// SPDX-License-Identifier: Apache-2.0
// The AVX2 body of the RGB to CMYK conversion: eight pixels a step, each
// step the scalar body's operations on eight 32-bit lanes in the same
// order (the same integer arithmetic; the same float multiplies, division,
// rounding and truncation, no fused multiply-add), so that it gives the
// scalar body's bytes. The pixels a step cannot take at the stretch's end
// go through the scalar loop.
#include "tools/render/cmyk_conversion_stretch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qzout::cmyk_conversion {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Pixels a step, and how many a step reads: two 16-byte loads, at the
// step's first pixel and at its fifth (bytes 12 .. 27 of the step).
constexpr int kStep = 8;
constexpr int kStepReach = 10;  // 3 x 10 bytes cover both loads

// Moves byte `channel` of each of a 16-byte half's first four RGB pixels
// into the low byte of a 32-bit lane.
[[gnu::target("avx2")]] inline __m256i ChannelMask(int channel) {
    const char c = static_cast<char>(channel);
    const __m128i half =
        _mm_setr_epi8(c, -1, -1, -1, static_cast<char>(c + 3), -1, -1, -1, static_cast<char>(c + 6), -1, -1,
                      -1, static_cast<char>(c + 9), -1, -1, -1);
    return _mm256_broadcastsi128_si256(half);
}

// kFracOne - FracOfByte(value), per lane.
[[gnu::target("avx2")]] inline __m256i InkOfLight(__m256i value) {
    const __m256i frac =
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(value, 7), _mm256_srli_epi32(value, 1)),
                         _mm256_srli_epi32(value, 5));
    return _mm256_sub_epi32(_mm256_set1_epi32(kFracOne), frac);
}

// ByteOfFrac, per lane.
[[gnu::target("avx2")]] inline __m256i ByteOfInk(__m256i frac) {
    const __m256i wide = _mm256_add_epi32(_mm256_slli_epi32(frac, 1), _mm256_srli_epi32(frac, 11));
    // wide x 255 as a shift and a subtraction, cheaper than a multiply.
    const __m256i scaled =
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(wide, 8), wide), _mm256_set1_epi32(32767));
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(scaled, _mm256_srli_epi32(scaled, 16)), _mm256_set1_epi32(1)), 16);
}

// BlackOf, per lane.
[[gnu::target("avx2")]] inline __m256i BlackOfLanes(__m256i grey, __m256i strongest) {
    const __m256 least = _mm256_cvtepi32_ps(grey);
    const __m256 squared =
        _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_mullo_epi32(strongest, strongest), _mm256_set1_epi32(1)));
    const __m256 cubed = _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(least, least), least), squared);
    const __m256 coloured = _mm256_castsi256_ps(_mm256_cmpgt_epi32(strongest, grey));
    return _mm256_cvttps_epi32(_mm256_blendv_ps(least, cubed, coloured));
}

}  // namespace

[[gnu::target("avx2")]] void RgbStretchAvx2(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk) {
    const __m256i redMask = ChannelMask(0), greenMask = ChannelMask(1), blueMask = ChannelMask(2);
    int x = begin;
    for (; x + kStepReach <= end; x += kStep) {
        const std::uint8_t *pixels = rgb + static_cast<std::ptrdiff_t>(x) * 3;
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 12));
        const __m256i both = _mm256_set_m128i(high, low);
        const __m256i cyan = InkOfLight(_mm256_shuffle_epi8(both, redMask));
        const __m256i magenta = InkOfLight(_mm256_shuffle_epi8(both, greenMask));
        const __m256i yellow = InkOfLight(_mm256_shuffle_epi8(both, blueMask));
        const __m256i grey = _mm256_min_epi32(cyan, _mm256_min_epi32(magenta, yellow));
        const __m256i strongest = _mm256_max_epi32(cyan, _mm256_max_epi32(magenta, yellow));
        const __m256i black = BlackOfLanes(grey, strongest);
        const __m256i inks = _mm256_or_si256(
            _mm256_or_si256(ByteOfInk(_mm256_sub_epi32(cyan, black)),
                            _mm256_slli_epi32(ByteOfInk(_mm256_sub_epi32(magenta, black)), 8)),
            _mm256_or_si256(_mm256_slli_epi32(ByteOfInk(_mm256_sub_epi32(yellow, black)), 16),
                            _mm256_slli_epi32(ByteOfInk(black), 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(cmyk + static_cast<std::ptrdiff_t>(x) * 4), inks);
    }
    ConvertRgbStretch(rgb, x, end, cmyk);
}

#else

void RgbStretchAvx2(const std::uint8_t *rgb, int begin, int end, std::uint8_t *cmyk) {
    ConvertRgbStretch(rgb, begin, end, cmyk);
}

#endif

}  // namespace qzout::cmyk_conversion
