// SPDX-License-Identifier: Apache-2.0
// The job context: one zero-filled block per open job, holding every field
// a job needs between calls and the references of all its other blocks.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"
#include "modes/job_format.h"
#include "modes/print_mode_table.h"

#include <qzoutput/output_api.h>

namespace qz {

inline constexpr int kMaxPlanes = kOutputMaxPlanes;  // band stores of a job
inline constexpr int kPlaneColumns = kPrintModePlanes;
inline constexpr int kSlotsPerStore = 16;           // line slots of a band store
inline constexpr int kSlotSize = kStoredLineLimit;  // bytes of one line slot
inline constexpr int kStoreSize = kSlotsPerStore * kSlotSize;
inline constexpr int kChunkSize = 32768;   // output chunk, staging area, work area
inline constexpr int kFillLimit = 32767;   // a chunk's fill never exceeds this
inline constexpr int kSettingsSize = 190;  // OutputSettings
inline constexpr int kInitialListEntries = 16;
inline constexpr std::int16_t kInterfaceLevel = 262;
// planeListPending from page set-up until the page's plane list is written.
inline constexpr std::uint16_t kPlaneListPending = 0xFFFF;

static_assert(sizeof(OutputSettings) == kSettingsSize);

// One active plane's lines of the current band.
// clang-format off
struct PlaneBandStore {
    BlockRef block;                            // 16 slots of kSlotSize bytes
    std::uint8_t *base;                        // first byte while locked
    std::uint8_t *linePtr[kSlotsPerStore];     // slot k at base + k * kSlotSize
    std::int16_t lineLen[kSlotsPerStore];      // stored bytes; 0 = no data
};

// One 32 KB chunk of the band output chain. The head lives in the context;
// the chunks after it live in blocks of their own.
struct OutputChunk {
    BlockRef block;          // the chunk's data block, kChunkSize bytes
    std::uint8_t *start;     // first data byte while locked
    std::uint8_t *cursor;    // next free data byte; fill = cursor - start
    BlockRef nextBlock;      // block of the next chunk's record; 0 at the end
    OutputChunk *next;       // the next chunk's record while locked
};

struct OutputContext {
    BlockRef outBlock;                        // primary chunk: staging area of band production
    BlockRef handoffBlock;                    // the HandoffRecord
    std::uint8_t *outStart;
    std::uint8_t *outCursor;
    std::int32_t lastLine;                    // last line with ink on this page
    std::int32_t curLine;                     // line being produced
    std::uint16_t bitsPerPixel;               // of the host's lines: 1, 2 or 4
    HandoffRecord *handoffPtr;
    std::uint16_t planeConversion[kPlaneColumns];  // ConversionKind of each plane
    PlaneBandStore planeStore[kMaxPlanes];
    std::int16_t bandLine;                    // slot of the next line of the band
    std::uint16_t headerPending;              // band header still to be written this page
    std::uint8_t planeHasData[kPlaneColumns];
    std::int32_t pendingBlankBands;           // blank bands not yet written as skips
    std::int16_t planeCount;                  // active planes, 1 to 8
    std::uint16_t planeListPending;           // all ones until the page's plane list is written
    ChunkEntry *listPtr;
    BlockRef listBlock;                       // ChunkEntry array of listCapacity entries
    OutputChunk bandChain;                    // head of the band output chain
    std::uint8_t settings[kSettingsSize];     // host's record, field 0 replaced by variantCode
    std::int16_t interfaceLevel;              // 0 after open, 262 after job set-up
    BlockRef scratchBlock;                    // work area for packed lines
    std::int16_t bandHeight;                  // 16 or 8; 0 until job set-up
    std::int16_t pageMode;                    // page mode code of the page
    BlockRef stateBlock;                      // the CallState
    std::uint16_t pageStartPending;           // 1 until the page's first line with ink
    // Entries listBlock has room for. The list grows with the chain, so that
    // every chunk one call fills is listed.
    std::int32_t listCapacity;
};
// clang-format on

// The context named by the host's variable, or null.
inline OutputContext *LockContext(const std::uintptr_t *contextVar) {
    if (contextVar == nullptr) return nullptr;
    return LockRecord<OutputContext>(*contextVar);
}

inline void UnlockContext(const std::uintptr_t *contextVar) {
    if (contextVar != nullptr) UnlockBlock(*contextVar);
}

}  // namespace qz
