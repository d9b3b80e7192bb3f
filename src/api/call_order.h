// SPDX-License-Identifier: Apache-2.0
// The call-order state machine: which entry point a job accepts next.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"

namespace qz {

// The states a host reaches. Normal table: 1 opened, 2 set up (between
// pages), 3 in a page, 4 line handed back (awaiting OutputComplete), 7 page
// ended (awaiting OutputComplete). Alternate table: 9 opened, 10 set up,
// 11 in a page, 12 line handed back, 15 page ended by form feed, 16 job
// ended by the final flush (both awaiting OutputComplete), 19 job done.
// The other states are reached only through call indices no entry point
// uses.
enum CallStateCode : std::int16_t {
    kStateOpened = 1,
    kStateSetUp = 2,
    kStateInPage = 3,
    kStateLineHandedBack = 4,
    kStatePageEnded = 7,
    kStateAlternateOpened = 9,
    kStateAlternateSetUp = 10,
    kStateAlternateInPage = 11,
    kStateAlternateLineHandedBack = 12,
    kStateFormFed = 15,
    kStateJobFlushed = 16,
    kStateJobDone = 19,
};

// One job's position in its call-order table.
struct CallState {
    std::int16_t state;   // 1 after open; normal table 0..7, alternate 8..19
    std::uint16_t table;  // 0 normal, otherwise alternate (only 1 is stored)
};

// One transition: in state `from` the call leads to `to`; `result` is what
// StateCheck answers. An end row has from = to = -1 and carries the refusal.
struct TransitionRow {
    std::int16_t from;
    std::int16_t to;
    std::int16_t result;
};

// Call indices of the entry points. Indices 0, 2, 7, 9 and 10 have rows in
// the tables but no entry point uses them.
inline constexpr std::int16_t kCallJobSetup = 1;
inline constexpr std::int16_t kCallPageSetup = 3;
inline constexpr std::int16_t kCallProduce = 4;
inline constexpr std::int16_t kCallComplete = 5;
inline constexpr std::int16_t kCallFlush = 6;
inline constexpr std::int16_t kCallFormFeed = 8;
inline constexpr std::int16_t kCallIndexCount = 11;

// Allocates the CallState (state 1, normal table) into *stateBlock.
// 0, or -1 when no block can be had (then *stateBlock is untouched).
std::int16_t CreateCallState(BlockRef *stateBlock);

// 0 when the call is allowed in the current state, negative when refused
// (the end row's result; -1 for a missing state or a call index outside
// 0..10, negative ones included). Changes nothing.
std::int16_t StateCheck(const BlockRef *stateBlock, std::int16_t callIndex);

// StateCheck and StateAdvance in one lookup, for an entry point that checks
// its call, does its work and then advances: `result` is what StateCheck
// answers, and when it is not negative, ApplyDecision does what
// StateAdvance would (a call that is allowed always has its transition). The
// work in between must not change the CallState.
struct CallDecision {
    std::int16_t result;
    std::int16_t to;  // the state an allowed call leads to
};

// One past the highest state a row of either table applies in: in a state
// at or beyond it (none is ever stored) every call meets its end row.
inline constexpr std::int16_t kCallStateSpan = 20;

// The decision of every call index in every state below kCallStateSpan, in
// both tables (0 normal, 1 alternate), found by scanning the tables at
// compile time.
struct CallDecisions {
    CallDecision decided[2][kCallIndexCount][kCallStateSpan];
};
extern const CallDecisions kCallDecisions;

// The decision for a state outside 0 .. kCallStateSpan - 1, by the scan.
CallDecision DecideOutsideSpan(const CallState &callState, std::int16_t callIndex);

// Inline, since every line costs two of them: with the call index a
// constant, one load of the state and one of its decision.
inline CallDecision DecideCall(const BlockRef *stateBlock, std::int16_t callIndex) {
    if (stateBlock == nullptr || *stateBlock == 0 || callIndex < 0 || callIndex >= kCallIndexCount) {
        return {-1, 0};
    }
    const CallState &callState = *LockRecord<CallState>(*stateBlock);
    const int table = callState.table == 0 ? 0 : 1;
    const CallDecision decision = callState.state >= 0 && callState.state < kCallStateSpan
                                      ? kCallDecisions.decided[table][callIndex][callState.state]
                                      : DecideOutsideSpan(callState, callIndex);
    UnlockBlock(*stateBlock);
    return decision;
}

// Moves the job to the decided state; only for a decision whose result is
// not negative (so the state block is there).
inline void ApplyDecision(const BlockRef *stateBlock, CallDecision decision) {
    LockRecord<CallState>(*stateBlock)->state = decision.to;
    UnlockBlock(*stateBlock);
}

// Applies the call's transition: 0, or -1 when there is none (state kept).
std::int16_t StateAdvance(const BlockRef *stateBlock, std::int16_t callIndex);

// Switches a fresh job (state 1) to the alternate table in state 9 when the
// settings record's alternateMode (16-bit field at byte 26) is 1.
// 0 when the state was 1, else -1 with nothing changed; -1 also for a
// missing state or a null `settings`. `settings` points at the 190-byte
// record. The switch is permanent for the job.
std::int16_t SelectCallTable(const BlockRef *stateBlock, const std::uint8_t *settings);

// Releases the CallState; *stateBlock becomes 0. Returns 0.
std::int16_t FreeCallState(BlockRef *stateBlock);

}  // namespace qz
