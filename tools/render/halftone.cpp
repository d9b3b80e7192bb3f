// SPDX-License-Identifier: Apache-2.0
#include "tools/render/halftone.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "tools/modes/print_modes.h"
#include "tools/render/diffusion_step.h"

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

// The ordered thresholds, (entry + 0.5) / 256, row by row.
constexpr int kThresholdRowLength = kBayerSide;
constexpr std::array<std::array<float, kThresholdRowLength>, kBayerSide> MakeThresholds() {
    std::array<std::array<float, kThresholdRowLength>, kBayerSide> rows{};
    for (int y = 0; y < kBayerSide; ++y) {
        for (int x = 0; x < kThresholdRowLength; ++x) {
            const int entry = kBayer[static_cast<std::size_t>(y * kBayerSide + x)];
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                (static_cast<float>(entry) + 0.5f) / (kBayerSide * kBayerSide);
        }
    }
    return rows;
}

constexpr auto kThresholds = MakeThresholds();
static_assert(kThresholds[0][0] == 0.5f / 256 && kThresholds[0][1] == 128.5f / 256 &&
              kThresholds[1][0] == 192.5f / 256);

// `span` without the amounts of 0 (or below) at its ends.
template <typename Amounts>
PixelSpan WithoutBlankEnds(Amounts amounts, PixelSpan span) {
    while (span.begin < span.end && amounts[span.begin] <= 0.0f) ++span.begin;
    while (span.end > span.begin && amounts[span.end - 1] <= 0.0f) --span.end;
    return span;
}

// Whether the diffusion finds runs of paper by a look at the source (bytes
// through a table); amounts as floats are their own test.
template <typename Amounts>
constexpr bool kSkipsPaper = std::is_same_v<Amounts, TabledBytes>;

// The pixel from which on, in direction Step from `from` to `stop` (not
// included), the amounts may be other than 0: where the table gives value 0
// no ink, the first pixel whose byte is not 0, four pixels a test (the
// paper between the letters of a text line).
template <int Step>
int PaperEnd(TabledBytes amounts, int from, int stop) {
    if (amounts.table[0] > 0.0f) return from;
    const std::uint8_t *channel = amounts.channel;
    const auto byteAt = [channel](int x) { return channel[4 * static_cast<std::ptrdiff_t>(x)]; };
    int x = from;
    if constexpr (Step > 0) {
        while (x + 4 <= stop && (byteAt(x) | byteAt(x + 1) | byteAt(x + 2) | byteAt(x + 3)) == 0) x += 4;
        while (x < stop && byteAt(x) == 0) ++x;
    } else {
        while (x - 4 >= stop && (byteAt(x) | byteAt(x - 1) | byteAt(x - 2) | byteAt(x - 3)) == 0) x -= 4;
        while (x > stop && byteAt(x) == 0) --x;
    }
    return x;
}

void Clear(std::vector<float> &entries, PixelSpan dirty) {
    if (dirty.Empty()) return;
    std::fill(entries.begin() + dirty.begin, entries.begin() + dirty.end, 0.0f);
}

PixelSpan Union(PixelSpan a, PixelSpan b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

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
    const PixelSpan inked = Row(y, amounts, PixelSpan{0, width_}, levels);
    std::fill(levels, levels + (inked.Empty() ? width_ : inked.begin), std::uint8_t{0});
    if (!inked.Empty()) std::fill(levels + inked.end, levels + width_, std::uint8_t{0});
}

PixelSpan PlaneHalftoner::Row(int y, const float *amounts, PixelSpan span, std::uint8_t *levels) {
    return RowOf(y, RowAmounts{amounts}, span, levels);
}

PixelSpan PlaneHalftoner::Row(int y, TabledBytes amounts, PixelSpan span, std::uint8_t *levels) {
    return RowOf(y, amounts, span, levels);
}

template <typename Amounts>
PixelSpan PlaneHalftoner::RowOf(int y, Amounts amounts, PixelSpan span, std::uint8_t *levels) {
    span = InkedPart(amounts, span);
    if (method_ == DitherMethod::kOrdered) {
        if (!span.Empty()) OrderedStretch(y, amounts, span, levels);
        return span;
    }
    if (span.Empty()) {
        ForgetError();
        return span;
    }
    if ((y & 1) == 0) {
        DiffuseStretch<1>(amounts, span, levels);
    } else {
        DiffuseStretch<-1>(amounts, span, levels);
    }
    EndDiffusedRow(span);
    return span;
}

template <typename Amounts>
PixelSpan PlaneHalftoner::InkedPart(Amounts amounts, PixelSpan span) const {
    return WithoutBlankEnds(amounts, PixelSpan{std::max(span.begin, 0), std::min(span.end, width_)});
}

void PlaneHalftoner::ForgetError() {
    // Level 0 pushes no error: the next row starts from no error at all.
    Clear(errorThisRow_, thisDirty_);
    thisDirty_ = {};
}

void PlaneHalftoner::EndDiffusedRow(PixelSpan span) {
    // Entries x .. x + 2 of pixel x's neighbours took error, in both rows.
    const PixelSpan touched{span.begin, span.end + 2};
    Clear(errorThisRow_, Union(thisDirty_, touched));
    errorThisRow_.swap(errorNextRow_);
    thisDirty_ = touched;
}

template <typename Amounts>
void PlaneHalftoner::OrderedStretch(int y, Amounts amounts, PixelSpan span, std::uint8_t *levels) const {
    // floor() of a sum that is never negative is its truncation.
    const int top = levels_ - 1;
    const float *thresholds = kThresholds[static_cast<std::size_t>((y + offsetY_) % kBayerSide)].data();
    for (int x = span.begin; x < span.end; ++x) {
        const float threshold = thresholds[(x + offsetX_) & (kBayerSide - 1)];
        const int level = static_cast<int>(std::clamp(amounts[x], 0.0f, 1.0f) * top + threshold);
        levels[x] = static_cast<std::uint8_t>(std::min(level, top));
    }
}

template <int Step, typename Amounts>
void PlaneHalftoner::DiffuseStretch(Amounts amounts, PixelSpan span, std::uint8_t *levels) {
    // Invariant: thisRow[x] holds the error already pushed onto pixel x of
    // this row; nextRow collects the next row's (0 where nothing came yet).
    // Pixels outside `span` have amount 0: level 0, no error passed on.
    const float top = static_cast<float>(levels_ - 1);
    const auto topLevel = static_cast<std::uint8_t>(levels_ - 1);
    float *thisRow = errorThisRow_.data() + 1;
    float *nextRow = errorNextRow_.data() + 1;
    const int first = Step > 0 ? span.begin : span.end - 1;
    const int stop = Step > 0 ? span.end : span.begin - 1;
    // The error the previous pixel pushes on along the row stays in a
    // register (`pending`, 0 after a pixel that pushes none): the same sum
    // as adding it into thisRow first, without a store and reload in the
    // chain from pixel to pixel.
    float pending = 0.0f;
    for (int x = first; x != stop; x += Step) {
        const float amount = amounts[x];
        if constexpr (!kSkipsPaper<Amounts>) {
            if (amount <= 0.0f || amount >= 1.0f) {
                levels[x] = amount <= 0.0f ? std::uint8_t{0} : topLevel;
                pending = 0.0f;
                continue;
            }
        }
        if (amount >= 1.0f) {
            levels[x] = topLevel;
            pending = 0.0f;
            continue;
        }
        if (amount <= 0.0f) {
            // Paper: level 0 and no error passed on, here and (found at a
            // glance by its bytes) on the paper that follows.
            if constexpr (kSkipsPaper<Amounts>) {
                const int paperEnd = PaperEnd<Step>(amounts, x + Step, stop);
                const int low = Step > 0 ? x : paperEnd + 1;
                std::fill(levels + low, levels + low + (paperEnd - x) * Step, std::uint8_t{0});
                x = paperEnd - Step;
            } else {
                levels[x] = 0;
            }
            pending = 0.0f;
            continue;
        }
        const diffusion::Quantised pixel = diffusion::Quantise(amount, thisRow[x] + pending, top);
        levels[x] = static_cast<std::uint8_t>(pixel.level);
        const float error = pixel.error;
        pending = error * diffusion::kAhead;
        nextRow[x - Step] += error * diffusion::kBelowBehind;
        nextRow[x] += error * diffusion::kBelow;
        nextRow[x + Step] += error * diffusion::kBelowAhead;
    }
}

// For halftone_planes.cpp, both kinds of amounts.
template PixelSpan PlaneHalftoner::RowOf(int, RowAmounts, PixelSpan, std::uint8_t *);
template PixelSpan PlaneHalftoner::RowOf(int, TabledBytes, PixelSpan, std::uint8_t *);
template PixelSpan PlaneHalftoner::InkedPart(RowAmounts, PixelSpan) const;
template PixelSpan PlaneHalftoner::InkedPart(TabledBytes, PixelSpan) const;

}  // namespace qzout
