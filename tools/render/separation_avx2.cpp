// SPDX-License-Identifier: Apache-2.0
// The AVX2 body of the row separation: the same functions as the scalar
// body, compiled for AVX2 (eight pixels a step where the compiler
// vectorises the loop). No FMA: a fused multiply-add rounds once where the
// scalar body rounds twice, which would change amounts. And the scan of a
// row of 8-bit CMYK bytes for its ink, 64 bytes (16 pixels) a test.
#include <cstring>

#include "tools/render/separation_bodies.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qzout::separation_bodies {
namespace {

template <ColourSpace Space, int Planes>
struct Avx2Stretch {
    [[gnu::target("avx2")]] static void Run(const std::uint16_t *samples, float top, int begin, int end,
                                            float *const *amounts) {
        pixel_inks::SeparateStretch<Space, Planes>(samples, top, begin, end, amounts);
    }
};

}  // namespace

const std::array<StretchBody, kBodyCount> &Avx2Table() {
    static constexpr std::array<StretchBody, kBodyCount> table = kTable<Avx2Stretch>;
    return table;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

constexpr int kBlockPixels = 16;  // 64 bytes: two vectors

[[gnu::target("avx2")]] inline bool BlockIsWhite(const std::uint8_t *pixels, int x) {
    const std::uint8_t *block = pixels + 4 * static_cast<std::ptrdiff_t>(x);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
    const __m256i any = _mm256_or_si256(low, high);
    return _mm256_testz_si256(any, any) != 0;
}

inline bool PixelIsWhite(const std::uint8_t *pixels, int x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, pixels + 4 * static_cast<std::ptrdiff_t>(x), sizeof bits);
    return bits == 0;
}

}  // namespace

[[gnu::target("avx2")]] PixelSpan InkedCmykBytesAvx2(const std::uint8_t *pixels, int width) {
    // Whole blocks inside the row, then pixel by pixel: the first pixel
    // with ink and one past the last, as the scalar scan finds them.
    int begin = 0;
    while (begin + kBlockPixels <= width && BlockIsWhite(pixels, begin)) begin += kBlockPixels;
    while (begin < width && PixelIsWhite(pixels, begin)) ++begin;
    if (begin == width) return {};
    int end = width;
    while (end - kBlockPixels >= begin && BlockIsWhite(pixels, end - kBlockPixels)) end -= kBlockPixels;
    while (PixelIsWhite(pixels, end - 1)) --end;
    return {begin, end};
}

#else

PixelSpan InkedCmykBytesAvx2(const std::uint8_t *pixels, int width) {
    return InkedCmykBytesScalar(pixels, width);
}

#endif

}  // namespace qzout::separation_bodies
