#include "band/band_emission.h"

#include <cstring>

#include "stream/chunk_chain.h"
#include "stream/commands.h"
#include "encode/pack_runs.h"

namespace qz {
namespace {

inline constexpr std::int32_t kSkipMargin = 14;
inline constexpr std::int32_t kPlaneListMargin = 11;

bool BandHasData(const OutputContext &context) {
    for (std::uint8_t flag : context.planeHasData) {
        if (flag != 0) return true;
    }
    return false;
}

void ResetBand(OutputContext &context) {
    std::memset(context.planeHasData, 0, sizeof context.planeHasData);
    for (int plane = 0; plane < context.planeCount; ++plane) {
        PlaneBandStore &store = context.planeStore[plane];
        for (int slot = 0; slot < context.bandHeight; ++slot) store.lineLen[slot] = 0;
    }
    context.bandLine = 0;
}

// Adds to the blank-band count with two's-complement wrap-around: a host
// that keeps handing in huge gaps must not reach undefined behaviour.
void AddBlankBands(OutputContext &context, std::int64_t bands) {
    const auto sum =
        static_cast<std::uint32_t>(context.pendingBlankBands) + static_cast<std::uint32_t>(bands);
    context.pendingBlankBands = static_cast<std::int32_t>(sum);
}

}  // namespace

OutputChunk *EmitBlankSkip(OutputContext &context, std::int32_t blankBands, OutputChunk *chunk) {
    while (blankBands > kMaxSkipCount) {
        chunk = ChunkWithRoom(context, *chunk, kSkipMargin);
        if (chunk == nullptr) return nullptr;
        chunk->cursor += PutSkipCommand(kMaxSkipCount, chunk->cursor);
        blankBands -= kMaxSkipCount;
    }
    chunk = ChunkWithRoom(context, *chunk, kSkipMargin);
    if (chunk == nullptr) return nullptr;
    // A count that wrapped negative writes nothing (the writer refuses <= 0).
    if (blankBands > 0) chunk->cursor += PutSkipCommand(static_cast<std::int16_t>(blankBands), chunk->cursor);
    return chunk;
}

OutputChunk *EmitPlaneList(OutputContext &context, std::int16_t planeCount, OutputChunk *chunk) {
    chunk = ChunkWithRoom(context, *chunk, kPlaneListMargin);
    if (chunk == nullptr) return nullptr;
    chunk->cursor += PutPlaneListCommand(planeCount, chunk->cursor);
    return chunk;
}

OutputChunk *EmitBandData(OutputContext &context, std::int16_t lines, const PlaneBandStore &store,
                          OutputChunk *chunk) {
    chunk = ChunkWithRoom(context, *chunk, kBandDataHeadSize);
    if (chunk == nullptr) return nullptr;
    std::uint8_t *lengthField = chunk->cursor + 3;
    chunk->cursor += PutBandDataHead(0, chunk->cursor);

    bool anyLine = false;
    for (int slot = 0; slot < lines; ++slot) anyLine = anyLine || store.lineLen[slot] != 0;

    std::uint16_t total = 0;
    if (anyLine) {
        for (int slot = 0; slot < lines; ++slot) {
            const std::int32_t length = store.lineLen[slot];
            chunk = ChunkWithRoom(context, *chunk, length + 1);
            if (chunk == nullptr) return nullptr;
            std::memcpy(chunk->cursor, store.linePtr[slot], static_cast<std::size_t>(length));
            chunk->cursor += length;
            *chunk->cursor++ = kLineEnd;
            total = static_cast<std::uint16_t>(total + length + 1);
        }
    }
    lengthField[0] = static_cast<std::uint8_t>(total & 0xFF);
    lengthField[1] = static_cast<std::uint8_t>(total >> 8);
    return chunk;
}

OutputChunk *EmitBand(OutputContext &context, OutputChunk *chunk) {
    if (!BandHasData(context)) {
        AddBlankBands(context, 1);
        ResetBand(context);
        return chunk;
    }
    // The skips and the plane list count as written only once the whole band
    // is: output of a call that runs out of memory never reaches the host, so
    // the band, when written again later, must bring them along.
    if (context.pendingBlankBands != 0) {
        chunk = EmitBlankSkip(context, context.pendingBlankBands, chunk);
        if (chunk == nullptr) return nullptr;
    }
    if (context.planeListPending != 0) {
        chunk = EmitPlaneList(context, context.planeCount, chunk);
        if (chunk == nullptr) return nullptr;
    }
    for (int plane = 0; plane < context.planeCount; ++plane) {
        chunk = EmitBandData(context, context.bandHeight, context.planeStore[plane], chunk);
        if (chunk == nullptr) return nullptr;
    }
    context.pendingBlankBands = 0;
    context.planeListPending = 0;
    ResetBand(context);
    return chunk;
}

OutputChunk *PassBlankLines(OutputContext &context, std::int32_t gap, OutputChunk *chunk) {
    // The line after the blank ones lands at slot `position` counted from the
    // current band's first slot. Every band boundary it crosses is one
    // EmitBand: the first writes (or counts) the band being filled, each one
    // after it meets an empty band and only counts it, so those are added in
    // one step.
    std::int64_t position = static_cast<std::int64_t>(context.bandLine) + gap - 1;
    if (position >= context.bandHeight) {
        chunk = EmitBand(context, chunk);
        if (chunk == nullptr) return nullptr;
        const std::int64_t bandsCrossed = position / context.bandHeight;
        AddBlankBands(context, bandsCrossed - 1);
        position %= context.bandHeight;
    }
    context.bandLine = static_cast<std::int16_t>(position);
    return chunk;
}

void LockPlaneStores(OutputContext &context) {
    for (int plane = 0; plane < context.planeCount; ++plane) {
        PlaneBandStore &store = context.planeStore[plane];
        store.base = LockBlock(store.block);
        for (int slot = 0; slot < kSlotsPerStore; ++slot) store.linePtr[slot] = store.base + slot * kSlotSize;
    }
}

void UnlockPlaneStores(OutputContext &context) {
    for (int plane = 0; plane < context.planeCount; ++plane) {
        UnlockBlock(context.planeStore[plane].block);
        context.planeStore[plane].base = nullptr;
    }
}

std::int16_t FinishBands(OutputContext &context) {
    const auto gap = static_cast<std::int32_t>(static_cast<std::uint32_t>(context.curLine) -
                                               static_cast<std::uint32_t>(context.lastLine));
    LockPlaneStores(context);
    ResetChain(context);
    ChunkListHeader &header = ListHeader(context);
    header.count = 0;
    context.outCursor = context.outStart;

    OutputChunk *chunk = &context.bandChain;
    if (gap >= 2) chunk = PassBlankLines(context, gap, chunk);
    if (chunk != nullptr && context.bandLine != 0) chunk = EmitBand(context, chunk);
    if (chunk == nullptr) return kOutputNoMemory;

    BuildChunkList(context, header);
    ReleaseChain(context.bandChain);
    UnlockPlaneStores(context);
    return kOutputDone;
}

}  // namespace qz
