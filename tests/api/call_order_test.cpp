// SPDX-License-Identifier: Apache-2.0
#include "api/call_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/output_context.h"
#include "core/settings_record.h"
#include "tests/support/alloc_control.h"

namespace qz {
namespace {

// Two refusals are told apart: a row can have no transitions and still answer -256, as index 2
// does, while indices 8 and 9 of the normal table answer -1.
constexpr std::int16_t kOutOfOrder = -256;
constexpr std::int16_t kNoRow = -1;

// What one call index allows in one table: its (from, to) transitions and the
// refusal it answers in every other state.
struct AllowedCalls {
    // The from states within a row are distinct, so the first match in ExpectedTarget is the only
    // one.
    std::vector<std::pair<std::int16_t, std::int16_t>> transitions;
    // This is StateCheck's answer; StateAdvance refuses with -1 whatever stands here.
    std::int16_t refusal;
};

// The call-order rules as a host reads them, one entry per call index 0..10.
const std::array<AllowedCalls, 11> kNormalRules = {{
    {{{0, 1}}, kOutOfOrder},                  // 0
    {{{1, 2}}, kOutOfOrder},                  // 1 job set-up
    {{}, kOutOfOrder},                        // 2
    {{{2, 3}}, kOutOfOrder},                  // 3 page set-up
    {{{3, 4}}, kOutOfOrder},                  // 4 band
    {{{4, 3}, {5, 6}, {7, 2}}, kOutOfOrder},  // 5 complete
    {{{3, 7}, {6, 7}}, kOutOfOrder},          // 6 flush
    {{{3, 5}, {6, 5}}, kOutOfOrder},          // 7
    {{}, kNoRow},                             // 8 form feed
    {{}, kNoRow},                             // 9
    {{{2, 0}}, kOutOfOrder},                  // 10
}};

// The alternate table uses states 8 to 19, sharing none with the normal table's 0 to 7. A
// completed flush differs too: here 16 leads to 19, which only index 10 leaves, while the normal
// table goes from 7 back to 2, ready for another page.
const std::array<AllowedCalls, 11> kAlternateRules = {{
    {{{8, 9}}, kOutOfOrder},                                            // 0
    {{{9, 10}}, kOutOfOrder},                                           // 1 job set-up
    {{}, kOutOfOrder},                                                  // 2
    {{{10, 11}}, kOutOfOrder},                                          // 3 page set-up
    {{{11, 12}}, kOutOfOrder},                                          // 4 band
    {{{12, 11}, {13, 14}, {15, 10}, {17, 18}, {16, 19}}, kOutOfOrder},  // 5 complete
    {{{10, 16}, {18, 16}}, kOutOfOrder},                                // 6 flush
    {{{10, 17}, {18, 17}}, kOutOfOrder},                                // 7
    {{{11, 15}, {14, 15}}, kOutOfOrder},                                // 8 form feed
    {{{11, 13}, {14, 13}}, kOutOfOrder},                                // 9
    {{{9, 8}, {19, 8}}, kOutOfOrder},                                   // 10
}};

// The state a call leads to from `state`, or -1 when the call is refused there.
std::int16_t ExpectedTarget(const AllowedCalls &rules, std::int16_t state) {
    for (const auto &[from, to] : rules.transitions) {
        if (from == state) return to;
    }
    // No transition has a negative target, so -1 cannot be mistaken for a state.
    return -1;
}

// Entry-point call indices: what a host can actually send.
constexpr std::int16_t kEntryPointCalls[] = {kCallJobSetup, kCallPageSetup, kCallProduce,
                                             kCallComplete, kCallFlush,     kCallFormFeed};

std::array<std::uint8_t, kSettingsSize> SettingsWithAlternateMode(std::uint16_t alternateMode) {
    std::array<std::uint8_t, kSettingsSize> settings{};
    // The neighbouring 16-bit fields read 1, so that a read at the wrong
    // offset would switch the table where it must not.
    WriteSettingsField(settings.data(), kSettingsAlternateMode - 2, 1);
    WriteSettingsField(settings.data(), kSettingsAlternateMode + 2, 1);
    // The cast keeps the 16 bits as they are: 0xFFFF is passed as -1 and stored as FF FF.
    WriteSettingsField(settings.data(), kSettingsAlternateMode, static_cast<std::int16_t>(alternateMode));
    return settings;
}

// Gives each test a fresh call state and checks afterwards that its block was released.
class CallStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetAllocControl();
        // Counted before the state is created, so that TearDown expects the count to be back here
        // once the block is freed.
        liveAtStart = test::LiveBlocks();
        ASSERT_EQ(CreateCallState(&stateBlock), 0);
    }
    void TearDown() override {
        EXPECT_EQ(FreeCallState(&stateBlock), 0);
        EXPECT_EQ(stateBlock, 0u);
        EXPECT_EQ(test::LiveBlocks(), liveAtStart);
        test::ResetAllocControl();
    }
    // Returns a reference into the live record, so writes through it change what the next call
    // sees; stateBlock must hold a block.
    CallState &Current() { return *LockRecord<CallState>(stateBlock); }
    // Sets the record directly, past the transition rules, so a test can also build pairs no job
    // reaches, such as state 3 with the alternate table.
    void Put(std::int16_t state, std::uint16_t table) {
        Current().state = state;
        Current().table = table;
    }

    BlockRef stateBlock = 0;
    std::int64_t liveAtStart = 0;
};

TEST_F(CallStateTest, EveryCallInEveryStateIsAnsweredAndAppliedByTheRules) {
    struct TableCase {
        const char *what;
        std::uint16_t table;
        const std::array<AllowedCalls, 11> *rules;
    } const tables[] = {
        {"normal table", 0, &kNormalRules},
        {"alternate table", 1, &kAlternateRules},
        {"any nonzero table value is the alternate table", 2, &kAlternateRules},
    };
    for (const TableCase &t : tables) {
        for (std::int16_t call = 0; call < kCallIndexCount; ++call) {
            // The rule arrays hold 11 entries, so kCallIndexCount must not exceed 11 here.
            const AllowedCalls &rules = (*t.rules)[call];
            // 0 to 19 covers the states of both tables, so each table also meets the other's
            // states. Call 5 in state 12, for example, leads to 11 in the alternate table but is
            // refused in the normal one.
            for (std::int16_t state = 0; state < 20; ++state) {
                SCOPED_TRACE(::testing::Message() << t.what << ", call " << call << ", state " << state);
                const std::int16_t target = ExpectedTarget(rules, state);

                Put(state, t.table);
                // The check comes before the advance, which may change the state both answers
                // depend on.
                EXPECT_EQ(StateCheck(&stateBlock, call), target >= 0 ? 0 : rules.refusal);
                EXPECT_EQ(Current().state, state) << "StateCheck changed the state";

                // In the normal table, call 4 in state 5 gets -256 from StateCheck but -1 from
                // StateAdvance, and the state stays 5.
                EXPECT_EQ(StateAdvance(&stateBlock, call), target >= 0 ? 0 : -1);
                EXPECT_EQ(Current().state, target >= 0 ? target : state);
                EXPECT_EQ(Current().table, t.table);
            }
        }
    }
}

// No Put here: the answers come from the record just as CreateCallState left it.
TEST_F(CallStateTest, AFreshJobAcceptsOnlyJobSetup) {
    struct Case {
        std::int16_t call;
        std::int16_t answer;
    } const cases[] = {
        {kCallJobSetup, 0},           {kCallPageSetup, kOutOfOrder}, {kCallProduce, kOutOfOrder},
        {kCallComplete, kOutOfOrder}, {kCallFlush, kOutOfOrder},     {kCallFormFeed, kNoRow},
    };
    EXPECT_EQ(Current().state, 1);
    EXPECT_EQ(Current().table, 0);
    for (const Case &c : cases) EXPECT_EQ(StateCheck(&stateBlock, c.call), c.answer) << "call " << c.call;
}

TEST_F(CallStateTest, WholeJobsRunThroughTheirStates) {
    struct Step {
        std::int16_t call;
        std::int16_t stateAfter;
    };
    struct Case {
        const char *what;
        std::uint16_t alternateMode;
        std::int16_t stateAfterSelect;
        std::vector<Step> steps;
        // False for the normal job, which ends in state 2, where page set-up is still accepted.
        bool jobEnded;  // the last state refuses every entry point
    } const cases[] = {
        // clang-format off
        {"normal table, one page with one band",
         0,
         1,
         {{kCallJobSetup, 2}, {kCallPageSetup, 3}, {kCallProduce, 4}, {kCallComplete, 3},
          {kCallFlush, 7}, {kCallComplete, 2}},
         false},
        {"alternate table, two pages then the job-ending flush",
         1,
         9,
         {{kCallJobSetup, 10}, {kCallPageSetup, 11}, {kCallProduce, 12}, {kCallComplete, 11},
          {kCallFormFeed, 15}, {kCallComplete, 10}, {kCallPageSetup, 11}, {kCallFormFeed, 15},
          {kCallComplete, 10}, {kCallFlush, 16}, {kCallComplete, 19}},
         true},
        // clang-format on
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case leaves its final state and table behind, and SelectCallTable refuses a
        // job that is not fresh.
        Put(1, 0);
        const auto settings = SettingsWithAlternateMode(c.alternateMode);
        ASSERT_EQ(SelectCallTable(&stateBlock, settings.data()), 0);
        EXPECT_EQ(Current().state, c.stateAfterSelect);
        for (const Step &step : c.steps) {
            SCOPED_TRACE(::testing::Message() << "call " << step.call << " to " << step.stateAfter);
            // These are ASSERTs because a step starts from the state the one before it reached;
            // after a wrong state the later failures would mean nothing.
            ASSERT_EQ(StateCheck(&stateBlock, step.call), 0);
            ASSERT_EQ(StateAdvance(&stateBlock, step.call), 0);
            ASSERT_EQ(Current().state, step.stateAfter);
        }
        if (!c.jobEnded) continue;
        const std::int16_t lastState = c.steps.back().stateAfter;
        for (std::int16_t call : kEntryPointCalls) {
            // Any negative answer will do, since the sweep above pins the exact values.
            EXPECT_LT(StateCheck(&stateBlock, call), 0) << "call " << call;
            EXPECT_EQ(StateAdvance(&stateBlock, call), -1) << "call " << call;
            EXPECT_EQ(Current().state, lastState);
        }
    }
}

TEST_F(CallStateTest, CallIndicesOutsideTheTablesAreRefusedWithoutChange) {
    const std::int16_t outside[] = {11, 12, 255, 32767, -1, -2, -11, -32768};
    // Both states accept several calls in their table (3 takes 4, 6 and 7; 11 takes 4, 8 and 9),
    // so the refusal must come from the index and not from the state.
    const std::pair<std::int16_t, std::uint16_t> positions[] = {{3, 0}, {11, 1}};
    for (const auto &[state, table] : positions) {
        for (std::int16_t call : outside) {
            SCOPED_TRACE(::testing::Message() << "table " << table << ", call " << call);
            Put(state, table);
            EXPECT_EQ(StateCheck(&stateBlock, call), -1);
            EXPECT_EQ(StateAdvance(&stateBlock, call), -1);
            EXPECT_EQ(Current().state, state);
            EXPECT_EQ(Current().table, table);
        }
    }
}

// A result of 0 does not mean the table was switched: a fresh job with any alternateMode other
// than 1 also gets 0 and stays in state 1. The state is judged before the setting, so state 9 with
// alternateMode 0 is refused.
TEST_F(CallStateTest, SelectCallTableSwitchesOnlyAFreshJobAskingForIt) {
    struct Case {
        const char *what;
        std::int16_t state;
        std::uint16_t table;
        std::uint16_t alternateMode;
        std::int16_t result;
        std::int16_t stateAfter;
        std::uint16_t tableAfter;
    } const cases[] = {
        {"fresh job with alternateMode 1 switches to state 9", 1, 0, 1, 0, 9, 1},
        {"alternateMode 0 keeps the normal table", 1, 0, 0, 0, 1, 0},
        {"alternateMode 2 keeps the normal table", 1, 0, 2, 0, 1, 0},
        {"0x0101 is not 1: the whole 16-bit field counts", 1, 0, 0x0101, 0, 1, 0},
        {"0xFFFF keeps the normal table", 1, 0, 0xFFFF, 0, 1, 0},
        {"after job set-up (state 2) refused", 2, 0, 1, -1, 2, 0},
        {"state 0 refused", 0, 0, 1, -1, 0, 0},
        {"already switched (state 9) refused, switch kept", 9, 1, 1, -1, 9, 1},
        {"already switched, alternateMode 0 does not switch back", 9, 1, 0, -1, 9, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.state, c.table);
        const auto settings = SettingsWithAlternateMode(c.alternateMode);
        EXPECT_EQ(SelectCallTable(&stateBlock, settings.data()), c.result);
        EXPECT_EQ(Current().state, c.stateAfter);
        EXPECT_EQ(Current().table, c.tableAfter);
    }
}

TEST_F(CallStateTest, NoSettingsRecordIsRefusedWithoutChange) {
    // A null record is an error, unlike a record whose alternateMode is 0, which succeeds and
    // keeps the normal table.
    EXPECT_EQ(SelectCallTable(&stateBlock, nullptr), -1);
    EXPECT_EQ(Current().state, 1);
    EXPECT_EQ(Current().table, 0);
}

TEST(CallStateMissing, EveryOperationRefusesAMissingState) {
    BlockRef none = 0;
    const auto settings = SettingsWithAlternateMode(1);
    // Missing takes two forms: a variable that holds no block, and no variable at all.
    const BlockRef *variables[] = {&none, nullptr};
    for (const BlockRef *variable : variables) {
        EXPECT_EQ(StateCheck(variable, kCallJobSetup), -1);
        EXPECT_EQ(StateAdvance(variable, kCallJobSetup), -1);
        EXPECT_EQ(SelectCallTable(variable, settings.data()), -1);
    }
    // Freeing a reference that is already 0 succeeds, so clean-up can run after a failed creation.
    EXPECT_EQ(FreeCallState(&none), 0);
    EXPECT_EQ(none, 0u);
}

TEST(CallStateCreate, StartsInState1OfTheNormalTableInABlockOfItsOwn) {
    test::ResetAllocControl();
    const std::int64_t live = test::LiveBlocks();
    BlockRef stateBlock = 0;
    ASSERT_EQ(CreateCallState(&stateBlock), 0);
    ASSERT_NE(stateBlock, 0u);
    // An absolute count, which relies on the reset at the top of the test; live blocks are
    // compared with their starting number instead.
    EXPECT_EQ(test::AllocationCount(), 1);
    EXPECT_EQ(test::LiveBlocks(), live + 1);
    EXPECT_EQ(LockRecord<CallState>(stateBlock)->state, 1);
    EXPECT_EQ(LockRecord<CallState>(stateBlock)->table, 0);

    EXPECT_EQ(FreeCallState(&stateBlock), 0);
    EXPECT_EQ(stateBlock, 0u);
    EXPECT_EQ(test::LiveBlocks(), live);
}

TEST(CallStateCreate, AllocationFailureLeavesTheReferenceUntouched) {
    test::ResetAllocControl();
    const std::int64_t live = test::LiveBlocks();
    // Never dereferenced: it only shows whether the variable was written.
    constexpr BlockRef kUntouched = 0x5EED;
    BlockRef stateBlock = kUntouched;
    {
        test::ScopedAllocFailure failure(1);
        EXPECT_EQ(CreateCallState(&stateBlock), -1);
    }
    // The variable keeps its old value on failure, so a caller must go by the return value.
    // Nothing is freed here because 0x5EED refers to no block.
    EXPECT_EQ(stateBlock, kUntouched);
    EXPECT_EQ(test::LiveBlocks(), live);
}

}  // namespace
}  // namespace qz
