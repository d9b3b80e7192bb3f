// SPDX-License-Identifier: Apache-2.0
// Job set-up through OutputInitTwo: what a job is fixed to, in which order
// the checks come, and what each refusal leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/settings_record.h"
#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

using Kinds = std::array<std::uint16_t, kPlaneColumns>;

// Reads from the context's own settings, not from the record handed to set-up, so a match proves
// the copy was made. The offsets are those of the settings record, with offset 0 being its first
// field.
std::int16_t CopiedField(const OutputContext &context, int offset) {
    return ReadSettingsField(context.settings, offset);
}

// The context keeps the handoff block as an integer address, so the record is copied out with
// memcpy rather than read in place. Call it after a successful Open, since a zero address must not
// reach memcpy.
std::int16_t ListCountOfHandoff(const OutputContext &context) {
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(context.handoffBlock), sizeof record);
    return static_cast<std::int16_t>(ListedCount(record.headerBlock));
}

// Each row runs a whole open, set-up and close on a host of its own, so no row depends on what
// another left. The checks go from the chosen plane layout through the blocks obtained to the
// handoff record.
TEST(JobSetUp, FixesPlanesFormatsAndBandHeight) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    // Here kinds covers all kPlaneColumns columns, not just the first planeCount: the four-plane
    // flag row expects four planes but kind 2 in nine columns.
    struct Row {
        const char *what;
        SettingsFields fields;
        std::int32_t variant;
        int planeCount;
        int bitsPerPixel;
        Kinds kinds;
        int bandHeight;
        int state;
        int table;
    };
    // The remaining fields keep the defaults of SettingsFields; withFlag and withBand take the
    // result by value and change their own copy, so the helpers can be nested inside the row
    // table.
    auto fields = [](std::int16_t group, std::int16_t option, std::int16_t grade) {
        SettingsFields f;
        f.groupCode = group;
        f.optionCode = option;
        f.gradeCode = grade;
        return f;
    };
    auto withFlag = [](SettingsFields f) {
        f.fourPlaneFlag = 1;
        return f;
    };
    auto withBand = [](SettingsFields f, std::uint16_t selector, std::uint16_t alternate) {
        f.bandSelector = selector;
        f.alternateMode = alternate;
        return f;
    };
    // clang-format off
    const Row rows[] = {
        {"row 1: six planes, plane 3 used as delivered", fields(0, 0, 0), 237, 6, 4,
         {2, 2, 2, 0, 2, 2, 0, 0, 0}, 16, 2, 0},
        {"four-plane flag: four six-level planes, all nine kinds 2", withFlag(fields(0, 0, 0)), 237, 4, 4,
         {2, 2, 2, 2, 2, 2, 2, 2, 2}, 16, 2, 0},
        {"unlisted group maps to group 0: flag applies", withFlag(fields(99, 0, 0)), 237, 4, 4,
         {2, 2, 2, 2, 2, 2, 2, 2, 2}, 16, 2, 0},
        {"group 8 keeps six planes despite the flag", withFlag(fields(8, 0, 0)), 237, 6, 4,
         {2, 2, 2, 0, 2, 2, 0, 0, 0}, 16, 2, 0},
        {"flag ignored away from grade 0", withFlag(fields(0, 0, 20)), 237, 4, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 2, 0},
        {"grade 20: four planes of one bit", fields(0, 0, 20), 237, 4, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 2, 0},
        {"variant 238, group 7, option 1, grade 15: one plane", fields(7, 1, 15), 238, 1, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 2, 0},
        {"group 29, grade 15: six five-level planes", fields(29, 0, 15), 237, 6, 4,
         {1, 1, 1, 1, 1, 1, 0, 0, 0}, 16, 2, 0},
        {"group 26, grade 0: eight planes, mixed kinds", fields(26, 0, 0), 237, 8, 4,
         {2, 2, 2, 2, 0, 0, 2, 0, 0}, 16, 2, 0},
        {"group 28 under 237: seven planes", fields(28, 0, 0), 237, 7, 4, {2, 2, 2, 2, 2, 2, 2, 0, 0}, 16, 2, 0},
        {"group 28 under 238: six planes", fields(28, 0, 0), 238, 6, 4, {2, 2, 2, 2, 2, 2, 0, 0, 0}, 16, 2, 0},
        {"alternate mode: 8-line bands, alternate table", withBand(fields(0, 0, 20), 0, 1), 237, 4, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 10, 1},
        {"band selector 300: 8-line bands, normal table", withBand(fields(0, 0, 20), 300, 0), 237, 4, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 2, 0},
        {"selector 300 and alternate mode", withBand(fields(0, 0, 20), 300, 1), 237, 4, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 10, 1},
        {"selector 299: 16-line bands", withBand(fields(0, 0, 20), 299, 0), 237, 4, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 2, 0},
        {"alternate mode 2 is not alternate", withBand(fields(0, 0, 20), 0, 2), 237, 4, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 2, 0},
        {"only the low 16 bits of the variant count", fields(28, 0, 0), 0x7FFF0000 + 238, 6, 4,
         {2, 2, 2, 2, 2, 2, 0, 0, 0}, 16, 2, 0},
        {"high bits set over 237", fields(28, 0, 0), static_cast<std::int32_t>(0xFFFF00EDu), 7, 4,
         {2, 2, 2, 2, 2, 2, 2, 0, 0}, 16, 2, 0},
    };
    // clang-format on
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Taken before the host exists, so the comparison after Close also covers what Open
        // obtained. The second count, taken after Open, isolates the blocks that set-up itself
        // adds.
        const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
        Host host;
        ASSERT_EQ(host.Open(), kOutputOpened);
        const std::int64_t liveOpen = counted ? LiveBlocks() : 0;
        SettingsFields f = row.fields;
        f.firstField = 0x4444;  // replaced by the variant in the job's copy
        ASSERT_EQ(host.SetUp(f, row.variant), kOutputDone);

        const OutputContext &context = host.Context();
        EXPECT_EQ(context.planeCount, row.planeCount);
        EXPECT_EQ(context.bitsPerPixel, row.bitsPerPixel);
        // Columns past planeCount are compared too, since a stale or missing kind there would not
        // show in the plane count.
        for (int j = 0; j < kPlaneColumns; ++j) EXPECT_EQ(context.planeConversion[j], row.kinds[j]) << j;
        EXPECT_EQ(context.bandHeight, row.bandHeight);
        // In these rows the state is 2 with table 0 and 10 with table 1: the alternate table adds
        // 8 to the state. The refusal rows further down show the same step, from 1 to 9.
        EXPECT_EQ(host.State().state, row.state);
        EXPECT_EQ(host.State().table, row.table);
        EXPECT_EQ(context.interfaceLevel, 262);
        // The first field of the copy holds the low half of the variant, not the 0x4444 passed in.
        // For 0xFFFF00ED the mask leaves 0x00ED, which is 237, and for 0x7FFF0000 + 238 it leaves
        // 238.
        EXPECT_EQ(CopiedField(context, 0), static_cast<std::int16_t>(row.variant & 0xFFFF));
        EXPECT_EQ(CopiedField(context, kSettingsGroupCode), row.fields.groupCode);
        EXPECT_EQ(CopiedField(context, kSettingsGradeCode), row.fields.gradeCode);
        EXPECT_NE(context.scratchBlock, 0u);
        EXPECT_NE(context.bandChain.block, 0u);
        for (int j = 0; j < kMaxPlanes; ++j) {
            // Checks both directions: a store exists for each plane of the job and none exists
            // beyond it. The line lengths must be zero in both cases, so that a fresh job holds no
            // encoded line.
            EXPECT_EQ(context.planeStore[j].block != 0, j < row.planeCount) << "store " << j;
            for (int k = 0; k < kSlotsPerStore; ++k) EXPECT_EQ(context.planeStore[j].lineLen[k], 0);
        }
        // Work area, one store per plane and the first band chunk.
        if (counted) {
            // For the eight-plane row this is 10 blocks and for the one-plane row 3; a store too
            // many or too few changes the sum.
            EXPECT_EQ(LiveBlocks() - liveOpen, row.planeCount + 2);
        }

        HandoffRecord record;
        std::memcpy(&record, reinterpret_cast<const void *>(context.handoffBlock), sizeof record);
        // The handoff record must point at its own header block, and that header must list a
        // single entry that refers to the record's entry block.
        EXPECT_EQ(record.headerPtr, record.headerBlock);
        EXPECT_EQ(ListedCount(record.headerBlock), 1);
        EXPECT_EQ(ListedListRef(record.headerBlock), record.entryBlock);

        EXPECT_EQ(host.Close(), kOutputDone);
        if (counted) {
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

// What a refused set-up leaves in the context, step by step.
TEST(JobSetUp, RefusalsLeaveWhatTheEarlierStepsDid) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    // The two flags mark how far set-up got before refusing: neither is set when the variant is
    // turned down, both are set when the planes are missing.
    struct Row {
        const char *what;
        SettingsFields fields;
        std::int32_t variant;
        int state;
        int table;
        bool settingsCopied;  // also interfaceLevel 262
        bool scratch;         // also the single-entry list and band height
        int bandHeight;
    };
    auto fields = [](std::int16_t group, std::int16_t grade, std::uint16_t alternate) {
        SettingsFields f;
        f.groupCode = group;
        f.gradeCode = grade;
        f.alternateMode = alternate;
        return f;
    };
    // The first four rows fail on the variant, before the settings are copied. The other four have
    // a valid variant and fail on the plane layout, when the copy, the work area and the band
    // height are already in place. As with accepted jobs, just the low 16 bits of the variant
    // decide: 0x000100EC is 236 there. Alternate mode switches the table even when the variant is
    // refused.
    const Row rows[] = {
        {"variant 236", fields(0, 0, 0), 236, 1, 0, false, false, 0},
        {"variant 239", fields(0, 0, 0), 239, 1, 0, false, false, 0},
        {"variant 236 in the low bits over a high word", fields(0, 0, 0), 0x000100EC, 1, 0, false, false, 0},
        {"variant 239, alternate mode: the table switch stays", fields(0, 0, 1), 239, 9, 1, false, false, 0},
        {"group 33 has no planes", fields(33, 0, 0), 237, 1, 0, true, true, 16},
        {"grade 5 has no planes", fields(0, 5, 0), 238, 1, 0, true, true, 16},
        {"group 36 is empty under 238", fields(36, 10, 0), 238, 1, 0, true, true, 16},
        {"no planes, alternate mode", fields(0, 5, 1), 237, 9, 1, true, true, 8},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
        Host host;
        ASSERT_EQ(host.Open(), kOutputOpened);
        const std::int64_t liveOpen = counted ? LiveBlocks() : 0;
        ASSERT_EQ(host.SetUp(row.fields, row.variant), kOutputRefused);

        const OutputContext &context = host.Context();
        EXPECT_EQ(host.State().state, row.state);
        EXPECT_EQ(host.State().table, row.table);
        EXPECT_EQ(context.interfaceLevel, row.settingsCopied ? 262 : 0);
        EXPECT_EQ(CopiedField(context, kSettingsGroupCode), row.settingsCopied ? row.fields.groupCode : 0);
        // Field 0 comes from the variant argument, so 237 or 238 here shows that the copy took
        // place, and 0 that the refusal came before it.
        EXPECT_EQ(CopiedField(context, 0), row.settingsCopied ? row.variant : 0);
        EXPECT_EQ(context.scratchBlock != 0, row.scratch);
        // The list gains its one entry at the same stage as the work area, so a refusal on the
        // variant leaves it empty.
        EXPECT_EQ(ListCountOfHandoff(context), row.scratch ? 1 : 0);
        EXPECT_EQ(context.bandHeight, row.bandHeight);
        EXPECT_EQ(context.planeCount, 0);
        EXPECT_EQ(context.bandChain.block, 0u);
        if (counted) {
            // A refusal does not release the work area; it stays with the context until a later
            // set-up or Close deals with it.
            EXPECT_EQ(LiveBlocks() - liveOpen, row.scratch ? 1 : 0);

            // The job is no further: page set-up is refused.
        }
        EXPECT_EQ(host.Page(), kOutputRefused);
        // Close must succeed on a job that was never set up, and must give back the work area a
        // late refusal kept.
        EXPECT_EQ(host.Close(), kOutputDone);
        if (counted) {
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

// A refusal in the normal table leaves state 1, from which set-up may be tried again. The first
// attempt already holds a work area, so the final count would reveal a second attempt that
// overwrote its address without releasing it.
TEST(JobSetUp, RepeatAfterRefusalInNormalTableSucceedsWithoutLeak) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    SettingsFields empty = SixPlaneMode();
    // Grade 5 has no planes, so this attempt is refused after the work area is obtained, not
    // before.
    empty.gradeCode = 5;
    ASSERT_EQ(host.SetUp(empty), kOutputRefused);
    ASSERT_EQ(host.State().state, 1);
    ASSERT_EQ(host.SetUp(SixPlaneMode()), kOutputDone);
    EXPECT_EQ(host.State().state, 2);
    EXPECT_EQ(host.Context().planeCount, 6);
    EXPECT_EQ(host.Context().bandHeight, 16);
    EXPECT_EQ(host.Close(), kOutputDone);
    if (counted) {
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
}

// A set-up refused for want of its band chunk holds all eight stores; the
// repeated set-up with one plane must not leave the other seven behind.
TEST(JobSetUp, RepeatWithFewerPlanesAfterEightStoresLeavesNothing) {
    if (!AllocControlAvailable()) GTEST_SKIP() << "fails chosen allocations";
    const std::int64_t liveBefore = LiveBlocks();
    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    {
        // Allocation 10 is the chunk. The inner scope ends the forced failure before the repeated
        // set-up, which needs its allocations to succeed.
        ScopedAllocFailure failure(1 + 8 + 1);  // work area, eight stores, then the chunk
        ASSERT_EQ(host.SetUp(EightSixLevelMode()), kOutputRefused);
    }
    // Confirms the starting point: unless all the stores are really held, the leak check at the
    // end would prove nothing.
    for (int j = 0; j < kMaxPlanes; ++j) ASSERT_NE(host.Context().planeStore[j].block, 0u) << j;
    ASSERT_EQ(host.SetUp(OnePlaneMode()), kOutputDone);
    EXPECT_EQ(host.Context().planeCount, 1);
    ASSERT_EQ(host.Page(1), kOutputDone);
    const PlaneData ink = WholeLine({0xFF, 0xFF, 0xFF});
    host.LineDone(0, {ink});
    // The reduced job must also work, not just close cleanly: a single line of ink comes out as a
    // plane list for one plane and a band of 16 slots with data given for slot 0.
    EXPECT_TRUE(SameStream(host.FlushDone(),
                           Cat({PlaneList(1), BandData(Slots(16, {{0, {0x00, 0xFF, 0xFF, 0xFF}}}))})));
    EXPECT_EQ(host.Close(), kOutputDone);
    EXPECT_EQ(LiveBlocks(), liveBefore);
}

// Unlike state 1, state 9 is final for set-up: once the table has been switched, a valid request
// is refused whether it asks for the alternate table or the normal one.
TEST(JobSetUp, RepeatAfterRefusalInAlternateTableIsRefusedUnchanged) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    SettingsFields alternate = FourBitPlanesMode();
    alternate.alternateMode = 1;
    ASSERT_EQ(host.SetUp(alternate, 239), kOutputRefused);
    ASSERT_EQ(host.State().state, 9);
    // The snapshot and the block count are taken after the first refusal, so they measure the two
    // repeated calls alone.
    const Bytes before = ContextBytes(host);
    const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
    EXPECT_EQ(host.SetUp(alternate), kOutputRefused);
    EXPECT_EQ(host.SetUp(FourBitPlanesMode()), kOutputRefused);
    EXPECT_EQ(ContextBytes(host), before);
    if (counted) {
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
}

TEST(JobSetUp, SecondSetUpIsRefusedAndChangesNothing) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    // These modes ask for six planes and for one, and both are also tried with variant 238, so a
    // set-up that applied part of its request before refusing would show in the context bytes.
    const SettingsFields modes[] = {SixPlaneMode(), OnePlaneMode()};
    for (const SettingsFields &second : modes) {
        Host host;
        host.Start(FourBitPlanesMode());
        const Bytes before = ContextBytes(host);
        const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
        EXPECT_EQ(host.SetUp(second), kOutputRefused);
        EXPECT_EQ(host.SetUp(second, 238), kOutputRefused);
        EXPECT_EQ(ContextBytes(host), before);
        if (counted) {
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

TEST(JobSetUp, MissingSettingsRecordIsRefusedAndChangesNothing) {
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    const Bytes before = ContextBytes(host);
    // Clears the count of what Open allocated. Counting allocations, rather than live blocks, also
    // catches a block that is obtained and released again within the refused call.
    if (counted) ResetAllocControl();
    // Calls the entry point directly because the host's SetUp takes a settings record and so
    // cannot pass a null one.
    EXPECT_EQ(OutputInitTwo(&host.context, nullptr, kOutputVariant237), kOutputRefused);
    if (counted) {
        EXPECT_EQ(AllocationCount(), 0);
    }
    EXPECT_EQ(ContextBytes(host), before);
    // The refusal must not use up the job: the same context still accepts a proper set-up.
    EXPECT_EQ(host.SetUp(OnePlaneMode()), kOutputDone);
}

// Set-up obtains, in order: the work area, one store per plane, the first
// band chunk. Each one failing refuses the set-up; what came before stays
// until close, and a repeated set-up then succeeds.
TEST(JobSetUp, EveryFailingAllocationRefusesAndLeavesTheEarlierBlocks) {
    if (!AllocControlAvailable()) GTEST_SKIP() << "fails chosen allocations";
    const SettingsFields mode = SixPlaneMode();
    constexpr int kPlanes = 6;
    constexpr int kAllocations = kPlanes + 2;
    // With six planes, allocation 1 is the work area, 2 to 7 are the stores and 8 is the band
    // chunk.
    for (int failing = 1; failing <= kAllocations; ++failing) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        const std::int64_t liveBefore = LiveBlocks();
        Host host;
        ASSERT_EQ(host.Open(), kOutputOpened);
        const std::int64_t liveOpen = LiveBlocks();
        {
            ScopedAllocFailure failure(failing);
            EXPECT_EQ(host.SetUp(mode), kOutputRefused);
        }
        const OutputContext &context = host.Context();
        EXPECT_EQ(host.State().state, 1);
        EXPECT_EQ(context.interfaceLevel, 262);
        EXPECT_EQ(context.scratchBlock != 0, failing > 1);
        EXPECT_EQ(context.bandHeight, failing > 1 ? 16 : 0);
        // The plane count is fixed before the stores are obtained, so after a refusal it can
        // exceed the number of stores held. Code that walks the stores of a refused job must look
        // at the blocks, not at this count.
        EXPECT_EQ(context.planeCount, failing > 1 ? kPlanes : 0);
        // Takes off the work area and the failing call itself: failure 2 leaves no store, failure
        // 5 leaves three, and failure 8, the chunk, leaves all six.
        const int storesObtained = failing > 1 ? std::min(failing - 2, kPlanes) : 0;
        for (int j = 0; j < kMaxPlanes; ++j)
            EXPECT_EQ(context.planeStore[j].block != 0, j < storesObtained) << j;
        EXPECT_EQ(context.bandChain.block, 0u);
        // All the blocks obtained before the failure are still live: for failure 5 that is four,
        // the work area and three stores.
        EXPECT_EQ(LiveBlocks() - liveOpen, failing - 1);

        ASSERT_EQ(host.SetUp(mode), kOutputDone);
        // The total is again exactly eight, not eight on top of the blocks the refusal kept, so
        // the repeated set-up must reuse or release those.
        EXPECT_EQ(LiveBlocks() - liveOpen, kAllocations);
        ASSERT_EQ(host.Page(), kOutputDone);
        EXPECT_EQ(host.Close(), kOutputDone);
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
}

}  // namespace
}  // namespace qz::test
