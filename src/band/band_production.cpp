// OutputProduceTwo: the hot path, once per raster line.
//
// The call first stages every plane's compressed line (a pure computation
// into the staging area) and checks it against the slot and the band data
// length field; only then does it change anything. A line that does not fit
// is refused with nothing written, so no half-stored band or overflowing
// length field can reach the printer.
#include <cstring>

#include "band/band_emission.h"
#include "band/band_production.h"
#include "stream/chunk_chain.h"
#include "stream/commands.h"
#include "encode/ink_span.h"
#include "encode/pack_five_level.h"
#include "encode/pack_runs.h"
#include "encode/pack_six_level.h"

namespace qz {
namespace {

using PlanePacker = std::int32_t (*)(std::uint8_t *, const std::uint8_t *, std::int16_t, const std::uint8_t *,
                                     std::int16_t);

// Indexed by conversion kind; plain lines are used as delivered.
constexpr PlanePacker kPlanePackers[3] = {nullptr, PackFiveLevel, PackSixLevel};
static_assert(static_cast<int>(ConversionKind::kFiveLevel) == 1 && static_cast<int>(ConversionKind::kSixLevel) == 2);

// One plane's line as staged for this call.
struct StagedLine {
    bool inked;
    std::int16_t length;
};

// Appends encoder output to one plane's staging region, never beyond it.
class StagingWriter {
public:
    explicit StagingWriter(std::uint8_t *region) : region_(region) {}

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
        const std::int32_t written =
            PackRunsBounded(region_ + length_, kSlotSize - length_, source, static_cast<std::int16_t>(bytes));
        if (written < 0) {
            overflow_ = true;
            return;
        }
        length_ += written;
    }

    bool overflow() const { return overflow_; }
    std::int16_t length() const { return static_cast<std::int16_t>(length_); }

private:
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
bool FindPlaneStretch(const PlaneLine &line, std::int16_t bitsPerPixel, InkStretch &stretch) {
    if (line.data == 0 || line.width == line.left || line.right < 0) return false;
    stretch.start = line.left;
    stretch.count = static_cast<std::int16_t>(line.width - line.left - line.right);
    const auto *data = reinterpret_cast<const std::uint8_t *>(line.data);
    if (FindInkSpan(data, bitsPerPixel, &stretch.start, &stretch.count, stretch.edges) != 0) return false;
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
void StagePackedLine(const OutputContext &context, ConversionKind kind, const std::uint8_t *data,
                     const InkStretch &stretch, StagingWriter &writer) {
    const std::int32_t prefix = 2 * (stretch.start / 3);
    const std::int32_t bytes = stretch.count + 1 + (stretch.edges[1] != 0 ? 1 : 0);
    std::uint8_t *packed = LockBlock(context.scratchBlock) + prefix;
    const std::int32_t packedBytes =
        kPlanePackers[static_cast<int>(kind)](packed, data + stretch.start, static_cast<std::int16_t>(bytes), stretch.edges,
                            stretch.start);
    if (prefix > 0) writer.ZeroRuns(prefix);
    writer.Runs(packed, packedBytes);
    UnlockBlock(context.scratchBlock);
}

// Stages every plane's line of this call in slot-sized regions of the
// staging area (plane j at j x kSlotSize). False when a line does not fit
// its slot.
bool StagePlanes(const OutputContext &context, const BandInput &input, std::uint8_t *staging,
                 StagedLine (&staged)[kMaxPlanes]) {
    const auto bitsPerPixel = static_cast<std::int16_t>(context.bitsPerPixel);
    for (int plane = 0; plane < context.planeCount; ++plane) {
        staged[plane] = {false, 0};
        PlaneLine line;
        std::memcpy(&line, &input.planes[plane], sizeof line);
        InkStretch stretch;
        if (!FindPlaneStretch(line, bitsPerPixel, stretch)) continue;
        const auto *data = reinterpret_cast<const std::uint8_t *>(line.data);
        StagingWriter writer(staging + plane * kSlotSize);
        const auto kind = static_cast<ConversionKind>(context.planeConversion[plane]);
        if (kind == ConversionKind::kFiveLevel || kind == ConversionKind::kSixLevel) {
            StagePackedLine(context, kind, data, stretch, writer);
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

// True when the line after `gap` goes into a fresh band: the band being
// filled is complete already (its writing ran out of memory), or the blank
// lines before the line reach past it.
bool LineOpensFreshBand(const OutputContext &context, std::int32_t gap) {
    return context.bandLine >= context.bandHeight ||
           (gap >= 2 && static_cast<std::int64_t>(context.bandLine) + gap - 1 >= context.bandHeight);
}

// True when storing the staged lines keeps every plane's band data within
// the length field. A line that opens a fresh band always fits.
bool BandDataFits(const OutputContext &context, std::int32_t lineNumber,
                  const StagedLine (&staged)[kMaxPlanes]) {
    if (LineOpensFreshBand(context, LineGap(context, lineNumber))) return true;
    for (int plane = 0; plane < context.planeCount; ++plane) {
        if (!staged[plane].inked) continue;
        std::int32_t bandBytes = context.bandHeight + staged[plane].length;
        const PlaneBandStore &store = context.planeStore[plane];
        for (int slot = 0; slot < context.bandHeight; ++slot) bandBytes += store.lineLen[slot];
        if (bandBytes > kMaxBandDataLength) return false;
    }
    return true;
}

// The blank lines between the last line with ink and this one: moves the
// band position over them, emitting the bands they complete. A band that a
// call completed but ran out of memory writing is still complete (bandLine
// equals bandHeight): it is written before the line is placed, so that no
// line goes past the band's last slot. The gap and the page-start flag
// change only once the bands are written, so a failed call can be repeated.
OutputChunk *AccountGap(OutputContext &context, std::int32_t lineNumber, OutputChunk *chunk) {
    const std::int32_t gap = LineGap(context, lineNumber);
    if (context.bandLine >= context.bandHeight && gap < 2) {
        chunk = EmitBand(context, chunk);
        if (chunk == nullptr) return nullptr;
    }
    if (gap >= 2) chunk = PassBlankLines(context, gap, chunk);
    if (chunk == nullptr) return nullptr;
    context.pageStartPending = 0;
    if (gap != 0) context.lastLine = lineNumber;
    return chunk;
}

// Copies the staged lines into slot bandLine of their planes.
void StoreLines(OutputContext &context, const std::uint8_t *staging, const StagedLine (&staged)[kMaxPlanes]) {
    for (int plane = 0; plane < context.planeCount; ++plane) {
        if (!staged[plane].inked) continue;
        PlaneBandStore &store = context.planeStore[plane];
        std::memcpy(store.linePtr[context.bandLine], staging + plane * kSlotSize,
                    static_cast<std::size_t>(staged[plane].length));
        store.lineLen[context.bandLine] = staged[plane].length;
        context.planeHasData[plane] = 1;
    }
}

void WritePageStart(OutputContext &context, OutputChunk &head) {
    head.cursor += EmitBandHeader(context, head.cursor);
    context.headerPending = 0;
    if (context.pageMode != kNoPageMode) head.cursor += PutPageModeCommand(context.pageMode, head.cursor);
}

}  // namespace

std::int16_t ProduceLine(OutputContext &context, const BandInput &input, std::uintptr_t *headerOut) {
    std::uint8_t *staging = LockBlock(context.outBlock);
    StagedLine staged[kMaxPlanes];
    std::int32_t lineNumber;
    std::memcpy(&lineNumber, &input.lineNumber, sizeof lineNumber);
    if (!StagePlanes(context, input, staging, staged) || !BandDataFits(context, lineNumber, staged)) {
        UnlockBlock(context.outBlock);
        return kOutputRefused;
    }

    context.outStart = staging;
    context.outCursor = staging;
    LockHandoff(context);
    LockPlaneStores(context);
    ResetChain(context);
    OutputChunk *chunk = &context.bandChain;
    if (context.headerPending == 1) WritePageStart(context, context.bandChain);

    context.curLine = lineNumber;
    if (AnyInked(context, staged)) {
        chunk = AccountGap(context, lineNumber, chunk);
        if (chunk == nullptr) return kOutputNoMemory;
        StoreLines(context, staging, staged);
        ++context.bandLine;
        if (context.bandLine == context.bandHeight) chunk = EmitBand(context, chunk);
        if (chunk == nullptr) return kOutputNoMemory;
    }

    BuildChunkList(context, ListHeader(context));
    ReleaseChain(context.bandChain);
    UnlockPlaneStores(context);
    *headerOut = context.handoffPtr->headerBlock;
    UnlockBlock(context.handoffBlock);
    UnlockBlock(context.outBlock);
    return kOutputDone;
}

std::int32_t LineGap(const OutputContext &context, std::int32_t lineNumber) {
    std::uint32_t gap = static_cast<std::uint32_t>(lineNumber) - static_cast<std::uint32_t>(context.lastLine);
    if (context.pageStartPending == 1) gap += 1;
    return static_cast<std::int32_t>(gap);
}

}  // namespace qz
