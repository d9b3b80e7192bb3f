// SPDX-License-Identifier: Apache-2.0
// OutputProduceTwo: the hot path, once per raster line.
//
// The call first stages every plane's compressed line (a pure computation
// into the staging area) and checks it against the slot and the band data
// length field; only then does it change anything. A line that does not fit
// is refused with nothing written, so no half-stored band or overflowing
// length field can reach the printer. A line whose bands need chunks that
// cannot be had is refused the same way, with kOutputNoMemory.
#include <cstring>

#include "band/band_emission.h"
#include "band/band_production.h"
#include "band/call_output.h"
#include "encode/dispatch.h"
#include "encode/ink_span.h"
#include "encode/pack_five_level.h"
#include "encode/pack_runs.h"
#include "encode/pack_six_level.h"
#include "stream/chunk_chain.h"
#include "stream/commands.h"

namespace qz {
namespace {

// Packs a five- or six-level stretch (see pack_five_level.h): the six-level
// packer codes its whole groups with the line's bodies; the five-level one
// has no vector body.
std::int32_t PackPlaneLevels(const EncodeKernels &kernels, ConversionKind kind, std::uint8_t *destination,
                             const std::uint8_t *source, std::int16_t count, const std::uint8_t *edges,
                             std::int16_t start) {
    if (kind == ConversionKind::kSixLevel)
        return PackSixLevel(kernels, destination, source, count, edges, start);
    return PackFiveLevel(destination, source, count, edges, start);
}

// One plane's line as staged for this call.
struct StagedLine {
    bool inked;
    std::int16_t length;
};

// Appends encoder output to one plane's staging region, never beyond it,
// coding with the bodies the line fetched.
class StagingWriter {
public:
    StagingWriter(const EncodeKernels &kernels, std::uint8_t *region) : kernels_(kernels), region_(region) {}

    void ZeroRuns(std::int32_t zeroBytes) {
        if (overflow_) return;
        if (length_ + ZeroRunsLength(zeroBytes) > kSlotSize) {
            overflow_ = true;
            return;
        }
        length_ += PackZeroRuns(region_ + length_, static_cast<std::int16_t>(zeroBytes));
    }

    void Runs(const std::uint8_t *source, std::int32_t bytes) {
        if (overflow_) return;
        const std::int32_t written = PackRunsBounded(kernels_, region_ + length_, kSlotSize - length_, source,
                                                     static_cast<std::int16_t>(bytes));
        if (written < 0) {
            overflow_ = true;
            return;
        }
        length_ += written;
    }

    bool overflow() const { return overflow_; }
    std::int16_t length() const { return static_cast<std::int16_t>(length_); }

private:
    const EncodeKernels &kernels_;
    std::uint8_t *region_;
    std::int32_t length_ = 0;
    bool overflow_ = false;
};

// The stretch of one plane line that holds ink, as FindInkSpan returns it.
struct InkStretch {
    std::int16_t start;
    std::int16_t count;
    std::uint8_t edges[2];
};

// Finds the plane's inked stretch; false when the plane has nothing to print
// on this line (no data, nothing examined, no ink, or a span the trimmer
// refuses). A negative `right` would stretch the span past the line's width
// into memory that is not the line's: such a line is bad input like a
// negative `left`, and the plane counts as blank.
bool FindPlaneStretch(const EncodeKernels &kernels, const PlaneLine &line, std::int16_t bitsPerPixel,
                      InkStretch &stretch) {
    if (line.data == 0 || line.width == line.left || line.right < 0) return false;
    stretch.start = line.left;
    stretch.count = static_cast<std::int16_t>(line.width - line.left - line.right);
    const auto *data = reinterpret_cast<const std::uint8_t *>(line.data);
    if (FindInkSpan(kernels, data, bitsPerPixel, &stretch.start, &stretch.count, stretch.edges) != 0) {
        return false;
    }
    return stretch.edges[0] != 0;
}

// Compresses a plain line: zero runs for the bytes in front of the stretch,
// the leading edge byte, the whole bytes, the trailing edge byte, each as
// records of their own.
void StagePlainLine(const std::uint8_t *data, const InkStretch &stretch, StagingWriter &writer) {
    if (stretch.start > 0) writer.ZeroRuns(stretch.start);
    writer.Runs(&stretch.edges[0], 1);
    if (stretch.count > 0) writer.Runs(data + stretch.start + 1, stretch.count);
    if (stretch.edges[1] != 0) writer.Runs(&stretch.edges[1], 1);
}

// Packs a five- or six-level line into the work area at the place its bytes
// take in a fully packed line, then compresses it behind a zero-run prefix
// for the whole groups in front of the stretch.
void StagePackedLine(const OutputContext &context, const EncodeKernels &kernels, ConversionKind kind,
                     const std::uint8_t *data, const InkStretch &stretch, StagingWriter &writer) {
    const std::int32_t prefix = 2 * (stretch.start / 3);
    const std::int32_t bytes = stretch.count + 1 + (stretch.edges[1] != 0 ? 1 : 0);
    std::uint8_t *packed = LockBlock(context.scratchBlock) + prefix;
    const std::int32_t packedBytes =
        PackPlaneLevels(kernels, kind, packed, data + stretch.start, static_cast<std::int16_t>(bytes),
                        stretch.edges, stretch.start);
    if (prefix > 0) writer.ZeroRuns(prefix);
    writer.Runs(packed, packedBytes);
    UnlockBlock(context.scratchBlock);
}

// Stages every plane's line of this call in slot-sized regions of the
// staging area (plane j at j x kSlotSize). False when a line does not fit
// its slot. The encoders' bodies are fetched once here and handed to every
// search, pack and run-length call of the line.
bool StagePlanes(const OutputContext &context, const BandInput &input, std::uint8_t *staging,
                 StagedLine (&staged)[kMaxPlanes]) {
    const auto bitsPerPixel = static_cast<std::int16_t>(context.bitsPerPixel);
    const EncodeKernels &kernels = ActiveKernels();
    for (int plane = 0; plane < context.planeCount; ++plane) {
        staged[plane] = {false, 0};
        PlaneLine line;
        std::memcpy(&line, &input.planes[plane], sizeof line);
        InkStretch stretch;
        if (!FindPlaneStretch(kernels, line, bitsPerPixel, stretch)) continue;
        const auto *data = reinterpret_cast<const std::uint8_t *>(line.data);
        StagingWriter writer(kernels, staging + plane * kSlotSize);
        const auto kind = static_cast<ConversionKind>(context.planeConversion[plane]);
        if (kind == ConversionKind::kFiveLevel || kind == ConversionKind::kSixLevel) {
            StagePackedLine(context, kernels, kind, data, stretch, writer);
        } else {
            StagePlainLine(data, stretch, writer);
        }
        if (writer.overflow()) return false;
        staged[plane] = {true, writer.length()};
    }
    return true;
}

bool AnyInked(const OutputContext &context, const StagedLine (&staged)[kMaxPlanes]) {
    for (int plane = 0; plane < context.planeCount; ++plane) {
        if (staged[plane].inked) return true;
    }
    return false;
}

// One raster line as staged, ready to be placed.
struct StagedInput {
    std::int32_t lineNumber;
    const std::uint8_t *staging;  // plane j's line at j x kSlotSize
    const StagedLine (&staged)[kMaxPlanes];
    bool inked;  // some plane has ink on the line
};

// True when storing the staged lines keeps every plane's band data within
// the length field. A line that opens a fresh band always fits, and a line
// without ink stores nothing.
bool BandDataFits(const OutputContext &context, const StagedInput &line) {
    if (!line.inked) return true;
    if (SlotAfterGap(context, LineGap(context, line.lineNumber)) >= context.bandHeight) return true;
    for (int plane = 0; plane < context.planeCount; ++plane) {
        if (!line.staged[plane].inked) continue;
        std::int32_t bandBytes = context.bandHeight + line.staged[plane].length;
        const PlaneBandStore &store = context.planeStore[plane];
        for (int slot = 0; slot < context.bandHeight; ++slot) bandBytes += store.lineLen[slot];
        if (bandBytes > kMaxBandDataLength) return false;
    }
    return true;
}

// True when placing the line writes or counts a band: its blank lines reach
// past the band being filled, or it takes the band's last slot. Only then
// can the call need a chunk beyond the head.
bool LineEmitsBand(const OutputContext &context, const StagedInput &line) {
    if (!line.inked) return false;
    return SlotAfterGap(context, LineGap(context, line.lineNumber)) + 1 >= context.bandHeight;
}

// The blank lines between the last line with ink and this one: moves the
// band position over them, emitting the bands they complete.
void AccountGap(OutputContext &context, std::int32_t lineNumber, ChunkCursor &cursor) {
    const std::int32_t gap = LineGap(context, lineNumber);
    if (gap >= 2) PassBlankLines(context, gap, cursor);
    context.pageStartPending = 0;
    if (gap != 0) context.lastLine = lineNumber;
}

// Puts the staged lines into slot bandLine of their planes: their lengths
// and data flags, and, when the cursor writes, their bytes (a planning pass
// runs on a copy of the context and must not touch the stores).
void StoreLines(OutputContext &context, const StagedInput &line, bool copyBytes) {
    for (int plane = 0; plane < context.planeCount; ++plane) {
        if (!line.staged[plane].inked) continue;
        PlaneBandStore &store = context.planeStore[plane];
        if (copyBytes) {
            std::memcpy(store.linePtr[context.bandLine], line.staging + plane * kSlotSize,
                        static_cast<std::size_t>(line.staged[plane].length));
        }
        store.lineLen[context.bandLine] = line.staged[plane].length;
        context.planeHasData[plane] = 1;
    }
}

// The page's opening commands go first into the empty head chunk.
static_assert(ChunkHasRoom(0, kBandHeaderSize + kPageModeSize));

void WritePageStart(OutputContext &context, ChunkCursor &cursor) {
    cursor.Put(kBandHeaderSize, kBandHeaderSize,
               [&context](std::uint8_t *at) { EmitBandHeader(context, at); });
    context.headerPending = 0;
    const std::int16_t pageMode = context.pageMode;
    if (pageMode != kNoPageMode) {
        cursor.Put(kPageModeSize, kPageModeSize,
                   [pageMode](std::uint8_t *at) { PutPageModeCommand(pageMode, at); });
    }
}

// The whole work of a line that was staged and fits: the page's opening
// commands if pending, the blank lines before it, the line itself and the
// band it completes.
void PlaceLine(OutputContext &context, const StagedInput &line, ChunkCursor &cursor) {
    if (context.headerPending == 1) WritePageStart(context, cursor);
    context.curLine = line.lineNumber;
    if (!line.inked) return;
    AccountGap(context, line.lineNumber, cursor);
    StoreLines(context, line, cursor.Writes());
    ++context.bandLine;
    if (context.bandLine == context.bandHeight) EmitBand(context, cursor);
}

// Ends a call that changed nothing: drops the staging area's address.
std::int16_t EndUnchanged(const OutputContext &context, std::int16_t result) {
    UnlockBlock(context.outBlock);
    return result;
}

}  // namespace

std::int16_t ProduceLine(OutputContext &context, const BandInput &input, std::uintptr_t *headerOut) {
    std::uint8_t *staging = LockBlock(context.outBlock);
    StagedLine staged[kMaxPlanes];
    std::int32_t lineNumber;
    std::memcpy(&lineNumber, &input.lineNumber, sizeof lineNumber);
    if (!StagePlanes(context, input, staging, staged)) return EndUnchanged(context, kOutputRefused);
    const StagedInput line{lineNumber, staging, staged, AnyInked(context, staged)};
    if (!BandDataFits(context, line)) return EndUnchanged(context, kOutputRefused);

    // Every chunk the line's output needs is obtained before the job changes:
    // a line that runs out of memory leaves the page header pending, the
    // line unstored and the band position where it was, so that the host's
    // repeat of the call writes exactly what this call would have written.
    // A line that writes no band needs nothing beyond the head chunk.
    auto place = [&line](OutputContext &job, ChunkCursor &cursor) { PlaceLine(job, line, cursor); };
    ChunkReserve reserve;
    if (LineEmitsBand(context, line) && !ObtainChunks(context, PlanChunks(context, place), reserve)) {
        return EndUnchanged(context, kOutputNoMemory);
    }

    context.outStart = staging;
    context.outCursor = staging;
    LockHandoff(context);
    // Only a line with ink stores a line or writes a band: a blank line
    // leaves the stores alone.
    if (line.inked) LockPlaneStores(context);
    WriteReserved(context, reserve, place);
    if (line.inked) UnlockPlaneStores(context);
    *headerOut = context.handoffPtr->headerBlock;
    UnlockBlock(context.handoffBlock);
    UnlockBlock(context.outBlock);
    return kOutputDone;
}

}  // namespace qz
