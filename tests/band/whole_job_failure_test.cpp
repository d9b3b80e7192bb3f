// SPDX-License-Identifier: Apache-2.0
// Memory running out anywhere in a whole job changes nothing the printer
// receives: for one job of every print-mode row, in both call orders and
// with both band heights, each allocation of the job fails in turn (and,
// in a second round, every allocation from it on, until memory comes back),
// the host repeats every failed call until it succeeds, and the stream it
// gathers must equal the stream of the job run without any failure, byte for
// byte, with every failed call leaving the job as it was and no block left
// once the job is closed.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/job_script.h"

namespace qz::test {
namespace {

constexpr std::uint32_t kSeed = 20260111;

// Repeats that still fail when every allocation from the n-th on fails,
// before memory comes back.
constexpr int kFailedRepeats = 2;

using WholeJobCase = std::tuple<int, CallOrder>;

class WholeJobFailure : public ::testing::TestWithParam<WholeJobCase> {};

TEST_P(WholeJobFailure, EachAllocationFailingGivesTheSameStreamWhenFailedCallsAreRepeated) {
    const auto [rowIndex, order] = GetParam();
    const ModeRow &row = ModeRows()[static_cast<std::size_t>(rowIndex)];
    const JobScript script = MakeJobScript(row, order, kSeed);
    SCOPED_TRACE(script.name + ", seed " + std::to_string(kSeed));

    const std::int64_t liveBefore = LiveBlocks();
    ResetAllocControl();
    {
        Host setUpOnly;
        setUpOnly.Start(script.fields, script.variant);
    }
    const std::int64_t setUpAllocations = AllocationCount();
    ResetAllocControl();
    const JobRun clean = RunJob(script);
    const std::int64_t allocations = AllocationCount();
    ASSERT_TRUE(clean.faults.empty()) << clean.faults.front();
    ASSERT_EQ(clean.failedCalls, 0);
    ASSERT_EQ(LiveBlocks(), liveBefore);
    // Beyond set-up, the job's calls allocate chunks: the runner has checked
    // that every call the script marks as spilling listed several.
    ASSERT_GT(allocations, setUpAllocations);

    for (const bool andAllAfter : {false, true}) {
        for (std::int64_t failing = 1; failing <= allocations; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + (andAllAfter ? " and all after it" : "") +
                         " of " + std::to_string(allocations) + " failing");
            RunOptions options;
            options.checkUnchanged = true;
            options.beforeRepeat = [andAllAfter](int failures) {
                if (andAllAfter && failures >= kFailedRepeats) FailAllocationNumber(0);
            };
            JobRun run;
            {
                ScopedAllocFailure failure(failing, andAllAfter);
                run = RunJob(script, options);
            }
            ASSERT_TRUE(run.faults.empty()) << run.faults.front();
            EXPECT_GE(run.failedCalls, 1) << "the failing allocation was never asked for";
            ASSERT_TRUE(SameStream(run.stream, clean.stream));
            ASSERT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<WholeJobCase> &info) {
    const auto [rowIndex, order] = info.param;
    const char *orders[] = {"Normal16", "Normal8", "Alternate"};
    return "Row" + std::to_string(rowIndex) + orders[static_cast<int>(order)];
}

INSTANTIATE_TEST_SUITE_P(EveryRowAndOrder, WholeJobFailure,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(ModeRows().size())),
                                            ::testing::Values(CallOrder::kNormal16, CallOrder::kNormal8,
                                                              CallOrder::kAlternate)),
                         CaseName);

}  // namespace
}  // namespace qz::test
