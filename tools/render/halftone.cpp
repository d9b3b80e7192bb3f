#include "tools/render/halftone.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/modes/print_modes.h"

namespace qzout {
namespace {

constexpr int kBayerSide = 16;

// The recursive Bayer matrix: entry (x, y) of the 2^n matrix from the bits
// of x and y interleaved, most significant pair last.
constexpr std::array<std::uint8_t, kBayerSide * kBayerSide> MakeBayer() {
    std::array<std::uint8_t, kBayerSide * kBayerSide> matrix{};
    for (int y = 0; y < kBayerSide; ++y) {
        for (int x = 0; x < kBayerSide; ++x) {
            int value = 0;
            for (int bit = 0; bit < 4; ++bit) {
                const int xb = (x >> bit) & 1;
                const int yb = (y >> bit) & 1;
                value |= ((xb ^ yb) << 1 | yb) << (2 * (3 - bit));
            }
            matrix[static_cast<std::size_t>(y * kBayerSide + x)] = static_cast<std::uint8_t>(value);
        }
    }
    return matrix;
}

constexpr std::array<std::uint8_t, kBayerSide *kBayerSide> kBayer = MakeBayer();
static_assert(kBayer[0] == 0 && kBayer[1] == 128 && kBayer[kBayerSide] == 192 && kBayer[kBayerSide + 1] == 64,
              "the 2 x 2 core 0 2 / 3 1, scaled");

// Offsets of the ordered matrix per plane: far apart in the 16 x 16 cell.
constexpr std::array<int, kMaxPlanes> kPlaneOffsetX{0, 8, 4, 12, 2, 10, 6, 14};
constexpr std::array<int, kMaxPlanes> kPlaneOffsetY{0, 4, 8, 12, 10, 14, 2, 6};

}  // namespace

PlaneHalftoner::PlaneHalftoner(int width, int levels, DitherMethod method, int planeIndex)
    : width_(std::max(width, 1)),
      levels_(std::clamp(levels, 2, 16)),
      method_(method),
      offsetX_(kPlaneOffsetX[static_cast<std::size_t>(planeIndex % kMaxPlanes)]),
      offsetY_(kPlaneOffsetY[static_cast<std::size_t>(planeIndex % kMaxPlanes)]),
      errorThisRow_(static_cast<std::size_t>(width_) + 2, 0.0f),
      errorNextRow_(static_cast<std::size_t>(width_) + 2, 0.0f) {}

void PlaneHalftoner::Row(int y, const float *amounts, std::uint8_t *levels) {
    if (method_ == DitherMethod::kOrdered) {
        OrderedRow(y, amounts, levels);
    } else {
        DiffuseRow(y, amounts, levels);
    }
}

void PlaneHalftoner::OrderedRow(int y, const float *amounts, std::uint8_t *levels) {
    const int top = levels_ - 1;
    const std::uint8_t *matrixRow = kBayer.data() + ((y + offsetY_) % kBayerSide) * kBayerSide;
    for (int x = 0; x < width_; ++x) {
        const float threshold = (matrixRow[(x + offsetX_) % kBayerSide] + 0.5f) / (kBayerSide * kBayerSide);
        const int level = static_cast<int>(std::floor(std::clamp(amounts[x], 0.0f, 1.0f) * top + threshold));
        levels[x] = static_cast<std::uint8_t>(std::min(level, top));
    }
}

void PlaneHalftoner::DiffuseRow(int y, const float *amounts, std::uint8_t *levels) {
    // Invariant: errorThisRow_[x + 1] holds the error already pushed onto
    // pixel x of this row; errorNextRow_ collects the next row's.
    const float top = static_cast<float>(levels_ - 1);
    const bool leftToRight = (y & 1) == 0;
    const int step = leftToRight ? 1 : -1;
    std::fill(errorNextRow_.begin(), errorNextRow_.end(), 0.0f);
    for (int i = 0; i < width_; ++i) {
        const int x = leftToRight ? i : width_ - 1 - i;
        const float amount = amounts[x];
        const auto at = static_cast<std::size_t>(x + 1);
        if (amount <= 0.0f || amount >= 1.0f) {
            levels[x] = amount <= 0.0f ? 0 : static_cast<std::uint8_t>(levels_ - 1);
            continue;
        }
        const float wanted = amount * top + errorThisRow_[at];
        const float level = std::clamp(std::nearbyint(wanted), 0.0f, top);
        levels[x] = static_cast<std::uint8_t>(level);
        const float error = wanted - level;
        errorThisRow_[static_cast<std::size_t>(x + 1 + step)] += error * (7.0f / 16.0f);
        errorNextRow_[static_cast<std::size_t>(x + 1 - step)] += error * (3.0f / 16.0f);
        errorNextRow_[at] += error * (5.0f / 16.0f);
        errorNextRow_[static_cast<std::size_t>(x + 1 + step)] += error * (1.0f / 16.0f);
    }
    errorThisRow_.swap(errorNextRow_);
}

}  // namespace qzout
