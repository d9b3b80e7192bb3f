// SPDX-License-Identifier: Apache-2.0
// Several planes' rows halftoned together (PlaneHalftoner::Rows).
//
// Error diffusion is one chain per plane: each pixel waits for the error of
// the one before. One plane at a time, a row costs the chain's latency per
// pixel; the planes of a row are independent of each other, so advancing
// all of them a pixel at a time in one loop lets the processor overlap
// their chains, and the row costs about the planes' instructions instead.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "tools/modes/print_modes.h"
#include "tools/render/diffusion_step.h"
#include "tools/render/halftone.h"
#include "tools/render/halftone_lanes.h"

namespace qzout {
namespace {

// Pixels first, first + Step, ... (not stop) of every lane, a pixel of each
// lane in turn. Every pixel lies in every lane's span. Per lane, the same
// operations in the same order as PlaneHalftoner::DiffuseStretch, its
// shortcut for paper and solid pixels (level 0 or top, no error passed on)
// included: a branch rather than a selection, as documents hold long runs
// of them that the branch skips at a few instructions a pixel (measured:
// computing every pixel made a page of text and rules 5 % slower), and
// photographs long runs of tones, where it is predicted.
template <typename Amounts, int Lanes, int Step>
void DiffuseColumns(DiffusionLane<Amounts> *const *lanes, int first, int stop) {
    // Copies of the lanes' pointers and chains that the loop keeps in
    // registers (the rows' stores cannot alias locals).
    Amounts amounts[Lanes];
    std::uint8_t *levels[Lanes];
    const float *thisRow[Lanes];
    float *nextRow[Lanes];
    float top[Lanes];
    float pending[Lanes];
    for (int lane = 0; lane < Lanes; ++lane) {
        amounts[lane] = lanes[lane]->amounts;
        levels[lane] = lanes[lane]->levels;
        thisRow[lane] = lanes[lane]->thisRow;
        nextRow[lane] = lanes[lane]->nextRow;
        top[lane] = lanes[lane]->top;
        pending[lane] = lanes[lane]->pending;
    }
    for (int x = first; x != stop; x += Step) {
        for (int lane = 0; lane < Lanes; ++lane) {
            const float amount = amounts[lane][x];
            if (amount <= 0.0f || amount >= 1.0f) {
                levels[lane][x] = static_cast<std::uint8_t>(amount <= 0.0f ? 0.0f : top[lane]);
                pending[lane] = 0.0f;
                continue;
            }
            const diffusion::Quantised pixel =
                diffusion::Quantise(amount, thisRow[lane][x] + pending[lane], top[lane]);
            levels[lane][x] = static_cast<std::uint8_t>(pixel.level);
            pending[lane] = pixel.error * diffusion::kAhead;
            nextRow[lane][x - Step] += pixel.error * diffusion::kBelowBehind;
            nextRow[lane][x] += pixel.error * diffusion::kBelow;
            // Entry x + Step is still 0 (no pixel before took it): the same
            // sum as adding onto it, without reading it.
            nextRow[lane][x + Step] = 0.0f + pixel.error * diffusion::kBelowAhead;
        }
    }
    for (int lane = 0; lane < Lanes; ++lane) lanes[lane]->pending = pending[lane];
}

template <typename Amounts, int Step, std::size_t... Index>
constexpr std::array<LanesBody<Amounts>, sizeof...(Index)> MakeColumnBodies(std::index_sequence<Index...>) {
    return {DiffuseColumns<Amounts, static_cast<int>(Index) + 1, Step>...};
}

// Entry n - 1: the loop over n lanes.
template <typename Amounts>
constexpr auto kForward = MakeColumnBodies<Amounts, 1>(std::make_index_sequence<kMaxPlanes>());
template <typename Amounts>
constexpr auto kBackward = MakeColumnBodies<Amounts, -1>(std::make_index_sequence<kMaxPlanes>());

// The lanes' spans' ends in increasing order, each once: between two
// neighbours, every lane either covers the whole stretch or none of it.
struct Cuts {
    std::array<int, 2 * kMaxPlanes> at{};
    int count = 0;
};

template <typename Amounts>
Cuts CutsOf(const DiffusionLane<Amounts> *lanes, int laneCount) {
    Cuts cuts;
    for (int lane = 0; lane < laneCount; ++lane) {
        cuts.at[static_cast<std::size_t>(cuts.count++)] = lanes[lane].span.begin;
        cuts.at[static_cast<std::size_t>(cuts.count++)] = lanes[lane].span.end;
    }
    std::sort(cuts.at.begin(), cuts.at.begin() + cuts.count);
    cuts.count =
        static_cast<int>(std::unique(cuts.at.begin(), cuts.at.begin() + cuts.count) - cuts.at.begin());
    return cuts;
}

// The fewest lanes a piece is diffused with the vector body (one lane per
// plane, 8 lanes a step) for: it does a column's work at once, but each
// lane's values are gathered and scattered, which fewer lanes do not repay
// (measured on one core: the photograph at 3 or more lanes 22 % faster,
// documents' pages at 4 or more unchanged, at 2 slower by 3-4 %).
constexpr int kVectorLanes = 4;

// Pixels [begin, end) of the lanes covering them, in the row's direction,
// on the scalar body or (`vector`) the vector one where it pays.
template <typename Amounts>
void DiffusePiece(DiffusionLane<Amounts> *lanes, int laneCount, int begin, int end, bool forward,
                  RenderBody vector) {
    std::array<DiffusionLane<Amounts> *, kMaxPlanes> covering{};
    int coveringCount = 0;
    for (int lane = 0; lane < laneCount; ++lane) {
        if (lanes[lane].span.begin <= begin && lanes[lane].span.end >= end) {
            covering[static_cast<std::size_t>(coveringCount++)] = &lanes[lane];
        }
    }
    if (coveringCount == 0) return;
    const auto body = static_cast<std::size_t>(coveringCount - 1);
    if (vector != RenderBody::kScalar && coveringCount >= kVectorLanes) {
        Avx2LanesBody<Amounts>(coveringCount, forward ? 1 : -1)(covering.data(), forward ? begin : end - 1,
                                                                forward ? end : begin - 1);
        return;
    }
    if (forward) {
        kForward<Amounts>[body](covering.data(), begin, end);
    } else {
        kBackward<Amounts>[body](covering.data(), end - 1, begin - 1);
    }
}

}  // namespace

void PlaneHalftoner::Rows(int y, std::span<PlaneHalftoner *const> planes, const float *const *amounts,
                          const PixelSpan *spans, std::uint8_t *const *levels, PixelSpan *inked,
                          RenderBody body) {
    for (std::size_t first = 0; first < planes.size(); first += kMaxPlanes) {
        const std::size_t count = std::min<std::size_t>(kMaxPlanes, planes.size() - first);
        std::array<RowAmounts, kMaxPlanes> rows{};
        for (std::size_t i = 0; i < count; ++i) rows[i] = RowAmounts{amounts[first + i]};
        RowsOf(y, planes.subspan(first, count), rows.data(), spans + first, levels + first, inked + first,
               body);
    }
}

void PlaneHalftoner::Rows(int y, std::span<PlaneHalftoner *const> planes, const TabledBytes *amounts,
                          const PixelSpan *spans, std::uint8_t *const *levels, PixelSpan *inked,
                          RenderBody body) {
    RowsOf(y, planes, amounts, spans, levels, inked, body);
}

template <typename Amounts>
void PlaneHalftoner::RowsOf(int y, std::span<PlaneHalftoner *const> planes, const Amounts *amounts,
                            const PixelSpan *spans, std::uint8_t *const *levels, PixelSpan *inked,
                            RenderBody body) {
    const RenderBody vector = body < SupportedRenderBody() ? body : SupportedRenderBody();
    if (planes.size() == 1) {
        // Nothing to interleave.
        inked[0] = planes[0]->RowOf(y, amounts[0], spans[0], levels[0]);
        return;
    }
    // At most kMaxPlanes lanes in a pass.
    for (std::size_t first = 0; first < planes.size(); first += kMaxPlanes) {
        const std::size_t count = std::min<std::size_t>(kMaxPlanes, planes.size() - first);
        std::array<int, kMaxPlanes> together{};
        int togetherCount = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            PlaneHalftoner &plane = *planes[i];
            const PixelSpan span = plane.InkedPart(amounts[i], spans[i]);
            if (plane.method_ == DitherMethod::kOrdered || span.Empty()) {
                inked[i] = plane.RowOf(y, amounts[i], span, levels[i]);
                continue;
            }
            inked[i] = span;
            together[static_cast<std::size_t>(togetherCount++)] = static_cast<int>(i);
        }
        if (togetherCount == 1) {
            const auto only = static_cast<std::size_t>(together[0]);
            planes[only]->RowOf(y, amounts[only], inked[only], levels[only]);
            continue;
        }
        std::array<DiffusionLane<Amounts>, kMaxPlanes> lanes{};
        for (int lane = 0; lane < togetherCount; ++lane) {
            const auto i = static_cast<std::size_t>(together[static_cast<std::size_t>(lane)]);
            PlaneHalftoner &plane = *planes[i];
            lanes[static_cast<std::size_t>(lane)] =
                DiffusionLane<Amounts>{amounts[i],
                                       levels[i],
                                       plane.errorThisRow_.data() + 1,
                                       plane.errorNextRow_.data() + 1,
                                       static_cast<float>(plane.levels_ - 1),
                                       inked[i],
                                       0.0f};
        }
        const Cuts cuts = CutsOf(lanes.data(), togetherCount);
        const bool forward = (y & 1) == 0;
        for (int piece = 0; piece + 1 < cuts.count; ++piece) {
            // Forward from the left piece, backward from the right one.
            const int index = forward ? piece : cuts.count - 2 - piece;
            DiffusePiece(lanes.data(), togetherCount, cuts.at[static_cast<std::size_t>(index)],
                         cuts.at[static_cast<std::size_t>(index) + 1], forward, vector);
        }
        for (int lane = 0; lane < togetherCount; ++lane) {
            const auto i = static_cast<std::size_t>(together[static_cast<std::size_t>(lane)]);
            planes[i]->EndDiffusedRow(inked[i]);
        }
    }
}

}  // namespace qzout
