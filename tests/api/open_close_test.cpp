// SPDX-License-Identifier: Apache-2.0
// Opening and closing a job, the refusing older set-up call, and what a
// job without a context answers.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

// OutputOpen obtains seven blocks: context, primary chunk, handoff record,
// chunk-list header, single entry, chunk list, call state.
constexpr std::int64_t kOpenBlocks = 7;

TEST(OpenClose, OpenBuildsAFreshContextInStateOne) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    // The count before the open is kept and subtracted because other blocks may be alive already.
    // Asking for seven allocations and for seven more live blocks shows two things: how often the
    // open allocates, and that it gives none of those blocks back on the way.
    const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
    if (counted) ResetAllocControl();
    Host host;
    host.context = 0x1234;  // overwritten, whatever it held
    ASSERT_EQ(host.Open(), kOutputOpened);
    ASSERT_NE(host.context, 0u);
    if (counted) {
        EXPECT_EQ(AllocationCount(), kOpenBlocks);
        EXPECT_EQ(LiveBlocks() - liveBefore, kOpenBlocks);
    }

    const OutputContext &context = host.Context();
    EXPECT_EQ(host.State().state, 1);
    EXPECT_EQ(host.State().table, 0);
    EXPECT_NE(context.outBlock, 0u);
    EXPECT_NE(context.handoffBlock, 0u);
    EXPECT_NE(context.listBlock, 0u);
    // The handoff record's address is kept twice in the context, once as a number and once as a
    // pointer. Both must name the same block.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context.handoffPtr), context.handoffBlock);
    EXPECT_EQ(context.interfaceLevel, 0);
    EXPECT_EQ(context.scratchBlock, 0u);
    EXPECT_EQ(context.bandChain.block, 0u);
    EXPECT_EQ(context.bandHeight, 0);
    EXPECT_EQ(context.planeCount, 0);
    for (int j = 0; j < kMaxPlanes; ++j) EXPECT_EQ(context.planeStore[j].block, 0u) << j;

    // The context holds the record's address as a plain number, so the record is copied out by
    // memcpy and read from the copy. The header block exists from the open on, while headerPtr
    // stays 0 here; it equals headerBlock once a form feed has handed the record over.
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(context.handoffBlock), sizeof record);
    EXPECT_NE(record.headerBlock, 0u);
    EXPECT_NE(record.entryBlock, 0u);
    EXPECT_EQ(record.headerPtr, 0u);
    EXPECT_EQ(record.entryPtr, 0u);
    EXPECT_EQ(ListedCount(record.headerBlock), 0);
}

TEST(OpenClose, OpenWithoutVariableAddressAllocatesNothing) {
    if (!AllocControlAvailable()) GTEST_SKIP() << "counts allocations";
    ResetAllocControl();
    const std::int64_t liveBefore = LiveBlocks();
    // With no variable to write to, the open has to give up before its first allocation. A later
    // check would show in the allocation count even if the blocks were released again.
    EXPECT_EQ(OutputOpen(nullptr), kOutputNotOpened);
    EXPECT_EQ(AllocationCount(), 0);
    EXPECT_EQ(LiveBlocks(), liveBefore);
}

TEST(OpenClose, EveryFailingAllocationOfOpenLeavesNothing) {
    if (!AllocControlAvailable()) GTEST_SKIP() << "fails chosen allocations";
    // Each turn lets a different allocation fail, so each partly built job has to be taken down.
    // With failing at 3 the context and the primary chunk exist already and must go again. Because
    // the open must still fail at 7, the loop also proves that it needs at least seven blocks.
    for (std::int64_t failing = 1; failing <= kOpenBlocks; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        const std::int64_t liveBefore = LiveBlocks();
        std::uintptr_t context = 0xDEAD;
        {
            // The inner scope ends the failure object's life before the live blocks are compared.
            // The 0xDEAD put in beforehand shows that a failed open writes 0 to the variable and
            // does not just leave it alone.
            ScopedAllocFailure failure(failing);
            EXPECT_EQ(OutputOpen(&context), kOutputNotOpened);
        }
        EXPECT_EQ(context, 0u);
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
    // Failing the allocation after the last one leaves the open intact.
    const std::int64_t liveBefore = LiveBlocks();
    std::uintptr_t context = 0;
    {
        // Counterpart of the loop above: an eighth allocation must not be needed, so a failure set
        // for it does not touch the open. Together they pin kOpenBlocks from both sides, and a new
        // block in the open means changing that constant.
        ScopedAllocFailure failure(kOpenBlocks + 1);
        EXPECT_EQ(OutputOpen(&context), kOutputOpened);
    }
    EXPECT_EQ(OutputClose(&context), kOutputDone);
    EXPECT_EQ(LiveBlocks(), liveBefore);
}

TEST(OpenClose, CloseReleasesEveryBlockAndTwiceIsHarmless) {
    struct Row {
        const char *what;
        bool setUp;
        SettingsFields mode;
    };
    const Row rows[] = {
        {"opened, never set up", false, OnePlaneMode()},
        {"set up with one plane", true, OnePlaneMode()},
        {"set up with six planes", true, SixPlaneMode()},
        {"set up with eight planes", true, EightSixLevelMode()},
    };
    // The shipped memory counts nothing; there the asan preset's leak
    // checker stands in for the block counts.
    const bool counted = AllocControlAvailable();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Taken before the Host is made, so that the comparison after the close covers the whole
        // life of the job, including what the set-up adds for one, six or eight planes.
        const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
        Host host;
        ASSERT_EQ(host.Open(), kOutputOpened);
        if (row.setUp) {
            ASSERT_EQ(host.SetUp(row.mode), kOutputDone);
        }
        if (counted) {
            EXPECT_GT(LiveBlocks(), liveBefore);
        }
        EXPECT_EQ(host.Close(), kOutputDone);
        EXPECT_EQ(host.context, 0u);
        if (counted) {
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
        // The first close has set the variable to 0, so this second one meets a job without a
        // context. It answers done, not refused, and a host may therefore close without keeping
        // track.
        EXPECT_EQ(host.Close(), kOutputDone);
        EXPECT_EQ(host.context, 0u);
    }
    EXPECT_EQ(OutputClose(nullptr), kOutputDone);
}

TEST(OpenClose, OlderSetUpAlwaysRefusesAndChangesNothing) {
    std::uintptr_t none = 0;
    EXPECT_EQ(OutputInit(&none, 0), kOutputRefused);
    EXPECT_EQ(OutputInit(nullptr, 0xFFFFFFFFu), kOutputRefused);

    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    // The call state is not part of these bytes, which is why the state is read separately below.
    // The five arguments include the variants 237 and 238 that the newer set-up takes; here they
    // are refused like the others.
    const Bytes before = ContextBytes(host);
    const std::uint32_t arguments[] = {0, 1, 237, 238, 0xFFFFFFFFu};
    for (const std::uint32_t argument : arguments)
        EXPECT_EQ(OutputInit(&host.context, argument), kOutputRefused);
    EXPECT_EQ(ContextBytes(host), before);
    EXPECT_EQ(host.State().state, 1);
    // Job set-up is still accepted afterwards.
    EXPECT_EQ(host.SetUp(OnePlaneMode()), kOutputDone);
    EXPECT_EQ(OutputInit(&host.context, 0), kOutputRefused);
    EXPECT_EQ(host.State().state, 2);
}

TEST(OpenClose, FreshJobAcceptsOnlyJobSetUp) {
    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    const Bytes before = ContextBytes(host);
    const OutputSettings settings = MakeSettings(OnePlaneMode());
    const PlaneData ink = WholeLine({0xFF});
    const BandInput input = MakeInput(0, {ink});
    // A mark that no call here may overwrite. The calls below get complete records and addresses,
    // so it is the job's state that makes them refuse. OutputProduce reports this with its own
    // code, kOutputOutOfOrder, where the others answer kOutputRefused.
    std::uintptr_t out = 0x5A5A;

    EXPECT_EQ(OutputInitPart(&host.context, &settings), kOutputRefused);
    EXPECT_EQ(OutputProduce(&host.context, 0, 0), kOutputOutOfOrder);
    EXPECT_EQ(OutputProduceTwo(&host.context, &input, &out), kOutputRefused);
    EXPECT_EQ(OutputComplete(&host.context, 0), kOutputRefused);
    EXPECT_EQ(OutputFlush(&host.context, &out), kOutputRefused);
    EXPECT_EQ(OutputFormFeed(&host.context, &out, 0), kOutputRefused);
    EXPECT_EQ(out, 0x5A5Au);
    EXPECT_EQ(ContextBytes(host), before);

    EXPECT_EQ(OutputInitTwo(&host.context, &settings, kOutputVariant237), kOutputDone);
    EXPECT_EQ(host.State().state, 2);
}

// A refused job set-up, then a second try and the page set-up, through
// the entry points alone: in the normal order the job is still fresh and
// takes a second set-up; a record with alternateMode 1 switches the job to
// the alternate table before the set-up is tried, and that table has no
// way back to a fresh job, so everything but OutputClose is refused.
TEST(OpenClose, ARefusedSetUpIsRepeatableInTheNormalOrderOnly) {
    struct Row {
        const char *shows;
        std::uint16_t alternateMode;
        std::int16_t retry;      // OutputInitTwo again with a variant it knows
        std::int16_t pageSetUp;  // OutputInitPart after that
    };
    const Row rows[] = {
        {"normal order", 0, kOutputDone, kOutputDone},
        {"alternate order", 1, kOutputRefused, kOutputRefused},
    };
    for (const Row &row : rows) {
        SettingsFields fields = OnePlaneMode();
        fields.alternateMode = row.alternateMode;
        const OutputSettings settings = MakeSettings(fields);
        std::uintptr_t context = 0;
        ASSERT_EQ(OutputOpen(&context), kOutputOpened) << row.shows;
        // Variant 239 is the one thing wrong with this call. In the normal row the job stays in
        // its first state and the same settings pass on the next line; in the alternate row the
        // table has been switched by now, so even a known variant comes too late.
        EXPECT_EQ(OutputInitTwo(&context, &settings, 239), kOutputRefused) << row.shows;
        EXPECT_EQ(OutputInitTwo(&context, &settings, kOutputVariant237), row.retry) << row.shows;
        EXPECT_EQ(OutputInitPart(&context, &settings), row.pageSetUp) << row.shows;
        if (row.retry != kOutputDone) {
            std::uintptr_t out = 0x5A5A;
            EXPECT_EQ(OutputFlush(&context, &out), kOutputRefused) << row.shows;
            EXPECT_EQ(OutputFormFeed(&context, &out, 0), kOutputRefused) << row.shows;
            EXPECT_EQ(OutputProduce(&context, 0, 0), kOutputOutOfOrder) << row.shows;
            EXPECT_EQ(out, 0x5A5Au) << row.shows;
        }
        EXPECT_EQ(OutputClose(&context), kOutputDone) << row.shows;
        EXPECT_EQ(context, 0u) << row.shows;
    }
}

TEST(OpenClose, EveryEntryPointRefusesWithoutContext) {
    std::uintptr_t none = 0;
    const OutputSettings settings = MakeSettings(OnePlaneMode());
    const PlaneData ink = WholeLine({0xFF});
    const BandInput input = MakeInput(0, {ink});
    std::uintptr_t out = 0x5A5A;
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    if (counted) ResetAllocControl();
    EXPECT_EQ(OutputInitTwo(&none, &settings, kOutputVariant237), kOutputRefused);
    EXPECT_EQ(OutputInitPart(&none, &settings), kOutputRefused);
    // Without a context this call answers kOutputRefused and not kOutputOutOfOrder: the missing
    // job is noticed before any call order is looked at. OutputClose below is the exception that
    // answers done.
    EXPECT_EQ(OutputProduce(&none, 0, 0), kOutputRefused);
    EXPECT_EQ(OutputProduceTwo(&none, &input, &out), kOutputRefused);
    EXPECT_EQ(OutputComplete(&none, 0), kOutputRefused);
    EXPECT_EQ(OutputFlush(&none, &out), kOutputRefused);
    EXPECT_EQ(OutputFormFeed(&none, &out, 0), kOutputRefused);
    EXPECT_EQ(OutputClose(&none), kOutputDone);
    EXPECT_EQ(out, 0x5A5Au);
    EXPECT_EQ(none, 0u);
    if (counted) {
        EXPECT_EQ(AllocationCount(), 0);
    }
}

// Two jobs are driven in turn, with different plane counts and page modes, so that any state held
// outside the context would show in the other job's stream. Both get the same ink, once as the
// single plane and once as plane 1 of four, and it must come back at just that place.
TEST(OpenClose, TwoJobsShareNothing) {
    Host one;
    Host four;
    one.Start(OnePlaneMode());
    four.Start(FourBitPlanesMode());
    ASSERT_NE(one.context, four.context);
    ASSERT_EQ(one.Page(1), kOutputDone);
    ASSERT_EQ(four.Page(10), kOutputDone);

    const PlaneData ink = WholeLine({0x00, 0x00, 0x3C, 0x00});
    const Bytes oneStream = one.LineDone(0, {ink});
    const Bytes fourStream = four.LineDone(0, {NoInk(), ink, NoInk(), NoInk()});
    EXPECT_TRUE(SameStream(oneStream, Cat({BandHeader(16), PageMode(1)})));
    EXPECT_TRUE(SameStream(fourStream, BandHeader(16)));

    const Bytes stored{0xFF, 0x00, 0x00, 0x3C};
    EXPECT_TRUE(SameStream(one.FlushDone(), Cat({PlaneList(1), BandData(Slots(16, {{0, stored}}))})));
    EXPECT_TRUE(
        SameStream(four.FlushDone(), Cat({PlaneList(4), EmptyBandData(), BandData(Slots(16, {{0, stored}})),
                                          EmptyBandData(), EmptyBandData()})));
}

}  // namespace
}  // namespace qz::test
