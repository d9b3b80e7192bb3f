// SPDX-License-Identifier: Apache-2.0
#include "band/band_emission.h"

#include <cstring>

#include "band/call_output.h"
#include "encode/pack_runs.h"
#include "stream/chunk_chain.h"
#include "stream/commands.h"

namespace qz {
namespace {

// A room test: the margin a writer asks for before a command, and the
// longest command it then writes there. The margin must cover the command,
// or the command could pass the fill limit, and must fit an empty chunk.
struct RoomTest {
    std::int32_t margin;
    std::int32_t longest;
};

constexpr bool MarginCoversCommand(RoomTest test) {
    return test.margin >= test.longest && ChunkHasRoom(0, test.margin);
}

// A skip command asks for twice its size; the chunk boundaries of every
// stream depend on it, so it stays.
constexpr RoomTest kSkipRoom{14, kSkipSize};
constexpr RoomTest kPlaneListRoom{kLongestPlaneListSize, kLongestPlaneListSize};
constexpr RoomTest kBandDataHeadRoom{kBandDataHeadSize, kBandDataHeadSize};
// A line asks for exactly what it takes, its bytes and the line end; the
// longest is a full slot.
constexpr RoomTest kLongestLineRoom{kSlotSize + 1, kSlotSize + 1};
static_assert(MarginCoversCommand(kSkipRoom));
static_assert(MarginCoversCommand(kPlaneListRoom));
static_assert(MarginCoversCommand(kBandDataHeadRoom));
static_assert(MarginCoversCommand(kLongestLineRoom));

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

void PutSkip(std::int32_t count, ChunkCursor &cursor) {
    // A count that wrapped negative writes nothing (the writer refuses <= 0).
    const std::int32_t size = count > 0 ? kSkipSize : 0;
    cursor.Put(kSkipRoom.margin, size,
               [count](std::uint8_t *at) { PutSkipCommand(static_cast<std::int16_t>(count), at); });
}

// What a page end writes: the blank lines after the last line with ink
// are passed over, then the band still being filled goes out.
void WritePageEnd(OutputContext &context, ChunkCursor &cursor) {
    const auto gap = static_cast<std::int32_t>(static_cast<std::uint32_t>(context.curLine) -
                                               static_cast<std::uint32_t>(context.lastLine));
    if (gap >= 2) PassBlankLines(context, gap, cursor);
    if (context.bandLine != 0) EmitBand(context, cursor);
}

}  // namespace

void EmitBlankSkip(std::int32_t blankBands, ChunkCursor &cursor) {
    while (blankBands > kMaxSkipCount) {
        PutSkip(kMaxSkipCount, cursor);
        blankBands -= kMaxSkipCount;
    }
    PutSkip(blankBands, cursor);
}

void EmitPlaneList(std::int16_t planeCount, ChunkCursor &cursor) {
    cursor.Put(kPlaneListRoom.margin, PlaneListSize(planeCount),
               [planeCount](std::uint8_t *at) { PutPlaneListCommand(planeCount, at); });
}

void EmitBandData(std::int16_t lines, const PlaneBandStore &store, ChunkCursor &cursor) {
    // The length field counts every slot's bytes and line end, as a 16-bit
    // sum; a band without any line is the bare head.
    bool anyLine = false;
    std::uint16_t total = 0;
    for (int slot = 0; slot < lines; ++slot) {
        anyLine = anyLine || store.lineLen[slot] != 0;
        total = static_cast<std::uint16_t>(total + store.lineLen[slot] + 1);
    }
    const std::uint16_t dataLength = anyLine ? total : 0;
    cursor.Put(kBandDataHeadRoom.margin, kBandDataHeadSize,
               [dataLength](std::uint8_t *at) { PutBandDataHead(dataLength, at); });
    if (!anyLine) return;
    for (int slot = 0; slot < lines; ++slot) {
        const std::int32_t length = store.lineLen[slot];
        const std::uint8_t *line = store.linePtr[slot];
        cursor.Put(length + 1, length + 1, [length, line](std::uint8_t *at) {
            std::memcpy(at, line, static_cast<std::size_t>(length));
            at[length] = kLineEnd;
        });
    }
}

void EmitBand(OutputContext &context, ChunkCursor &cursor) {
    if (BandHasData(context)) {
        if (context.pendingBlankBands != 0) EmitBlankSkip(context.pendingBlankBands, cursor);
        if (context.planeListPending != 0) EmitPlaneList(context.planeCount, cursor);
        for (int plane = 0; plane < context.planeCount; ++plane) {
            EmitBandData(context.bandHeight, context.planeStore[plane], cursor);
        }
        context.pendingBlankBands = 0;
        context.planeListPending = 0;
    } else {
        AddBlankBands(context, 1);
    }
    ResetBand(context);
}

void PassBlankLines(OutputContext &context, std::int32_t gap, ChunkCursor &cursor) {
    // Every band boundary the blank lines cross is one EmitBand: the first
    // writes (or counts) the band being filled, each one after it meets an
    // empty band and only counts it, so those are added in one step.
    std::int64_t position = SlotAfterGap(context, gap);
    if (position >= context.bandHeight) {
        EmitBand(context, cursor);
        const std::int64_t bandsCrossed = position / context.bandHeight;
        AddBlankBands(context, bandsCrossed - 1);
        position %= context.bandHeight;
    }
    context.bandLine = static_cast<std::int16_t>(position);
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
    ChunkReserve reserve;
    if (!ObtainChunks(context, PlanChunks(context, WritePageEnd), reserve)) return kOutputNoMemory;
    LockPlaneStores(context);
    context.outCursor = context.outStart;
    WriteReserved(context, reserve, WritePageEnd);
    UnlockPlaneStores(context);
    return kOutputDone;
}

}  // namespace qz
