// SPDX-License-Identifier: Apache-2.0
#include "api/call_order.h"

#include "core/settings_record.h"
#include "modes/job_format.h"

namespace qz {
namespace {

constexpr std::int16_t kEndMarker = -1;
constexpr std::int16_t kOutOfOrder = -256;  // refusal of a call index with an entry point
constexpr std::int16_t kNoTransition = -1;  // refusal carried by each table's last row

constexpr std::int16_t kOpenedState = kStateOpened;
constexpr std::int16_t kAlternateOpenedState = kStateAlternateOpened;
constexpr std::uint16_t kNormalTable = 0;
constexpr std::uint16_t kAlternateTable = 1;

// A transition allowed from state `from`.
constexpr TransitionRow Go(std::int16_t from, std::int16_t to) {
    return {from, to, 0};
}

// The row that ends a run and carries the refusal for its call indices.
constexpr TransitionRow End(std::int16_t refusal) {
    return {kEndMarker, kEndMarker, refusal};
}

// The rows of one table in stored order; the first-row index names, for each
// call index, where its run starts. Call indices may share a run.
template <int RowCount>
struct CallTable {
    TransitionRow rows[RowCount];
    std::int16_t firstRow[kCallIndexCount];
};

// One line per run, in row order. Call index 2 has only an end row; 8 and 9
// share the final row.
// clang-format off
constexpr CallTable<22> kNormalCalls = {
    {
        Go(0, 1), End(kOutOfOrder),                         // 0  (rows 0-1)
        Go(1, 2), End(kOutOfOrder),                         // 1  (rows 2-3)
        End(kOutOfOrder),                                   // 2  (row 4)
        Go(2, 3), End(kOutOfOrder),                         // 3  (rows 5-6)
        Go(3, 4), End(kOutOfOrder),                         // 4  (rows 7-8)
        Go(4, 3), Go(5, 6), Go(7, 2), End(kOutOfOrder),     // 5  (rows 9-12)
        Go(3, 7), Go(6, 7), End(kOutOfOrder),               // 6  (rows 13-15)
        Go(3, 5), Go(6, 5), End(kOutOfOrder),               // 7  (rows 16-18)
        Go(2, 0), End(kOutOfOrder),                         // 10 (rows 19-20)
        End(kNoTransition),                                 // 8, 9 (row 21)
    },
    {0, 2, 4, 5, 7, 9, 13, 16, 21, 21, 19},
};
// clang-format on

// One line per run, in row order. Call index 2 has only an end row; the
// final row is reached by no call index.
// clang-format off
constexpr CallTable<31> kAlternateCalls = {
    {
        Go(8, 9), End(kOutOfOrder),                                              // 0  (rows 0-1)
        Go(9, 10), End(kOutOfOrder),                                             // 1  (rows 2-3)
        End(kOutOfOrder),                                                        // 2  (row 4)
        Go(10, 11), End(kOutOfOrder),                                            // 3  (rows 5-6)
        Go(11, 12), End(kOutOfOrder),                                            // 4  (rows 7-8)
        Go(12, 11), Go(13, 14), Go(15, 10), Go(17, 18), Go(16, 19), End(kOutOfOrder),  // 5  (rows 9-14)
        Go(10, 16), Go(18, 16), End(kOutOfOrder),                                // 6  (rows 15-17)
        Go(10, 17), Go(18, 17), End(kOutOfOrder),                                // 7  (rows 18-20)
        Go(11, 15), Go(14, 15), End(kOutOfOrder),                                // 8  (rows 21-23)
        Go(11, 13), Go(14, 13), End(kOutOfOrder),                                // 9  (rows 24-26)
        Go(9, 8), Go(19, 8), End(kOutOfOrder),                                   // 10 (rows 27-29)
        End(kNoTransition),                                                      // (row 30)
    },
    {0, 2, 4, 5, 7, 9, 15, 18, 21, 24, 27},
};
// clang-format on

// True when every call index's run starts inside the table and reaches an
// end row before the table ends, and only end rows carry a nonzero result.
template <int RowCount>
constexpr bool RunsAreClosed(const CallTable<RowCount> &table) {
    for (const TransitionRow &row : table.rows) {
        const bool endRow = row.from == kEndMarker;
        if (endRow != (row.to == kEndMarker)) return false;
        if (!endRow && row.result != 0) return false;
        if (endRow && row.result >= 0) return false;
    }
    for (std::int16_t first : table.firstRow) {
        int row = first;
        while (row < RowCount && table.rows[row].from != kEndMarker) ++row;
        if (first < 0 || row >= RowCount) return false;
    }
    return table.rows[RowCount - 1].from == kEndMarker && table.rows[RowCount - 1].result == kNoTransition;
}

static_assert(RunsAreClosed(kNormalCalls));
static_assert(RunsAreClosed(kAlternateCalls));
static_assert(kNormalCalls.rows[11].from == kStatePageEnded && kNormalCalls.rows[11].to == kStateSetUp);
static_assert(kNormalCalls.firstRow[kCallFormFeed] == 21);
static_assert(kAlternateCalls.rows[13].from == kStateJobFlushed &&
              kAlternateCalls.rows[13].to == kStateJobDone);
static_assert(kAlternateCalls.rows[kAlternateCalls.firstRow[kCallFormFeed]].from == kStateAlternateInPage);

// A view of either table, so that one scan serves both.
struct TableView {
    const TransitionRow *rows;
    const std::int16_t *firstRow;
};

template <int RowCount>
constexpr TableView ViewOf(const CallTable<RowCount> &table) {
    return {table.rows, table.firstRow};
}

constexpr TableView TableOf(std::uint16_t table) {
    return table == kNormalTable ? ViewOf(kNormalCalls) : ViewOf(kAlternateCalls);
}

// The row that decides the call in `state`: the first row of the call's run
// that applies in `state`, or the run's end row.
constexpr const TransitionRow &ScanRun(TableView table, std::int16_t callIndex, std::int16_t state) {
    const TransitionRow *row = table.rows + table.firstRow[callIndex];
    while (row->from != kEndMarker && row->from != state) ++row;
    return *row;
}

// One past the highest state a row of either table applies in: no row
// applies in a state at or beyond it.
template <int RowCount>
constexpr std::int16_t StateSpanOf(const CallTable<RowCount> &table) {
    std::int16_t span = 0;
    for (const TransitionRow &row : table.rows) {
        if (row.from >= span) span = static_cast<std::int16_t>(row.from + 1);
    }
    return span;
}

constexpr std::int16_t kStateSpan = StateSpanOf(kNormalCalls) > StateSpanOf(kAlternateCalls)
                                        ? StateSpanOf(kNormalCalls)
                                        : StateSpanOf(kAlternateCalls);

static_assert(kStateSpan == kCallStateSpan);

CallState *LockCallState(const BlockRef *stateBlock) {
    if (stateBlock == nullptr) return nullptr;
    return LockRecord<CallState>(*stateBlock);
}

void UnlockCallState(const BlockRef *stateBlock) {
    if (stateBlock != nullptr) UnlockBlock(*stateBlock);
}

std::uint16_t TableIndex(const CallState &callState) {
    return callState.table == kNormalTable ? kNormalTable : kAlternateTable;
}

constexpr CallDecision DecisionOf(const TransitionRow &row) {
    return {row.result, row.to};
}

constexpr CallDecisions BuildCallDecisions() {
    CallDecisions decisions{};
    for (std::uint16_t table = 0; table < 2; ++table) {
        for (std::int16_t callIndex = 0; callIndex < kCallIndexCount; ++callIndex) {
            for (std::int16_t state = 0; state < kCallStateSpan; ++state) {
                decisions.decided[table][callIndex][state] =
                    DecisionOf(ScanRun(TableOf(table), callIndex, state));
            }
        }
    }
    return decisions;
}

}  // namespace

// Only end rows carry a negative result (RunsAreClosed), so an allowed
// call's decision is a transition, and a decision is allowed exactly when
// its row applies.
constexpr CallDecisions kCallDecisions = BuildCallDecisions();

CallDecision DecideOutsideSpan(const CallState &callState, std::int16_t callIndex) {
    return DecisionOf(ScanRun(TableOf(TableIndex(callState)), callIndex, callState.state));
}

std::int16_t CreateCallState(BlockRef *stateBlock) {
    if (stateBlock == nullptr) return -1;
    const BlockRef block = AllocBlock(static_cast<std::int32_t>(sizeof(CallState)));
    if (block == 0) return -1;
    CallState *callState = LockRecord<CallState>(block);
    callState->state = kOpenedState;
    callState->table = kNormalTable;
    UnlockBlock(block);
    *stateBlock = block;
    return 0;
}

std::int16_t StateCheck(const BlockRef *stateBlock, std::int16_t callIndex) {
    return DecideCall(stateBlock, callIndex).result;
}

std::int16_t StateAdvance(const BlockRef *stateBlock, std::int16_t callIndex) {
    const CallDecision decision = DecideCall(stateBlock, callIndex);
    if (decision.result < 0) return -1;
    ApplyDecision(stateBlock, decision);
    return 0;
}

std::int16_t SelectCallTable(const BlockRef *stateBlock, const std::uint8_t *settings) {
    CallState *callState = LockCallState(stateBlock);
    if (callState == nullptr || settings == nullptr || callState->state != kOpenedState) {
        UnlockCallState(stateBlock);
        return -1;
    }
    if (static_cast<std::uint16_t>(ReadSettingsField(settings, kSettingsAlternateMode)) == kAlternateModeOn) {
        callState->table = kAlternateTable;
        callState->state = kAlternateOpenedState;
    }
    UnlockCallState(stateBlock);
    return 0;
}

std::int16_t FreeCallState(BlockRef *stateBlock) {
    FreeBlock(stateBlock);
    return 0;
}

}  // namespace qz
