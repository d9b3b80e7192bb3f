// SPDX-License-Identifier: Apache-2.0
// What the printer receives when memory runs out in the middle of a page and
// the host repeats the failed call, as the header asks: exactly the stream of
// the page without the failure, stated here command by command. And a host
// that drops the failed line instead loses that line and nothing else: a
// failed call has taken nothing.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

// A chunk appended by the writers takes two allocations: its record, then
// its data block. Failing either one fails the call that needs it.
constexpr std::int64_t kChunkAllocations[] = {1, 2};

// Lines 0 to 14 of 4092 stored bytes on one plane, 16-line bands, no page
// mode: a band of them needs more than the head chunk.
struct BigBand {
    LineAndStored line = PlainLineOfStoredLength(4092);
    Host host;
    Bytes stream;

    BigBand() {
        host.Start(OnePlaneMode());
        EXPECT_EQ(host.Page(10), kOutputDone);
        for (int number = 0; number < 15; ++number)
            stream = Cat({stream, host.LineDone(number, {line.plane})});
    }

    std::vector<Bytes> Slots(int filled) const {
        std::vector<Bytes> slots(16);
        for (int slot = 0; slot < filled; ++slot) slots[static_cast<std::size_t>(slot)] = line.stored;
        return slots;
    }
};

// The producing call fails with the given allocation, leaving the job and
// the host's variable as they were.
void ExpectLineFails(Host &host, std::int32_t lineNumber, const std::vector<PlaneData> &planes,
                     std::int64_t failing) {
    const JobState before = Observe(host);
    const std::int64_t liveBefore = LiveBlocks();
    const BandInput input = MakeInput(lineNumber, planes);
    std::uintptr_t out = 0x6161;
    {
        ScopedAllocFailure failure(failing);
        EXPECT_EQ(OutputProduceTwo(&host.context, &input, &out), kOutputNoMemory);
    }
    EXPECT_EQ(out, 0x6161u);
    EXPECT_TRUE(Observe(host) == before);
    EXPECT_EQ(LiveBlocks(), liveBefore);
}

// Eight six-level planes, band selector 300, the first line with ink at
// line 7 with 4096 stored bytes on every plane. The page's
// first call must write its opening commands and the whole band, which
// needs a second chunk; when that chunk cannot be had, the repeated call
// must still start with ESC ( I, ESC ( J and ESC ( r.
TEST(FailureRecovery, FirstCallOfAPageKeepsItsOpeningCommandsWhenRepeated) {
    const LineAndStored longest = SixLevelLineOfGroups(2032);
    ASSERT_EQ(longest.stored.size(), 4096u);
    Bytes expected = Cat({BandHeader(8), PageMode(1), PlaneList(8)});
    for (int plane = 0; plane < 8; ++plane)
        expected = Cat({expected, BandData(Slots(8, {{7, longest.stored}}))});
    for (const std::int64_t failing : kChunkAllocations) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        SettingsFields mode = EightSixLevelMode();
        mode.bandSelector = 300;
        Host host;
        host.Start(mode);
        ASSERT_EQ(host.Page(1), kOutputDone);
        const std::vector<PlaneData> planes(8, longest.plane);
        ExpectLineFails(host, 7, planes, failing);
        EXPECT_EQ(host.Context().headerPending, 1);
        EXPECT_EQ(host.Complete(), kOutputRefused);

        Bytes stream;
        ASSERT_EQ(host.Line(7, planes, &stream), kOutputDone);
        EXPECT_EQ(ListedCount(host.headerVar), 2);
        EXPECT_TRUE(SameStream(stream, expected));
        ASSERT_EQ(host.Complete(), kOutputDone);
        EXPECT_TRUE(SameStream(host.FlushDone(), {}));
    }
}

// The line that completes a band: the repeat stores it once and writes the
// band once.
TEST(FailureRecovery, LineWhoseBandCannotBeWrittenIsPrintedOnceWhenRepeated) {
    for (const std::int64_t failing : kChunkAllocations) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        BigBand job;
        ExpectLineFails(job.host, 15, {job.line.plane}, failing);
        EXPECT_EQ(job.host.Context().bandLine, 15);
        EXPECT_TRUE(SameStream(job.host.LineDone(15, {job.line.plane}),
                               Cat({PlaneList(1), BandData(job.Slots(16))})));
        EXPECT_EQ(job.host.Context().bandLine, 0);
        EXPECT_TRUE(SameStream(job.host.FlushDone(), {}));
    }
}

// The line whose gap writes the band being filled: the repeat finds the same
// gap, writes band 0 with its plane list, counts band 1 blank and puts line
// 40 into slot 8 of band 2.
TEST(FailureRecovery, LineWhoseGapCannotBeWrittenIsStoredWhenRepeated) {
    for (const std::int64_t failing : kChunkAllocations) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        BigBand job;
        ExpectLineFails(job.host, 40, {job.line.plane}, failing);
        EXPECT_TRUE(SameStream(job.host.LineDone(40, {job.line.plane}),
                               Cat({PlaneList(1), BandData(job.Slots(15))})));
        EXPECT_EQ(job.host.Context().bandLine, 9);
        EXPECT_TRUE(
            SameStream(job.host.FlushDone(), Cat({Skip(1), BandData(Slots(16, {{8, job.line.stored}}))})));
    }
}

// kOutputNoMemory means one thing: the line was not taken. A host that goes
// on without it gets the page without that line, the band it would have
// completed written later.
TEST(FailureRecovery, AHostThatDropsTheFailedLineLosesOnlyThatLine) {
    const LineAndStored small = PlainLineOfStoredLength(12);
    BigBand job;
    ExpectLineFails(job.host, 15, {job.line.plane}, 1);
    std::vector<Bytes> slots = job.Slots(15);
    slots[15] = small.stored;
    EXPECT_TRUE(SameStream(job.host.LineDone(15, {small.plane}), Cat({PlaneList(1), BandData(slots)})));
    EXPECT_TRUE(SameStream(job.host.FlushDone(), {}));
}

// A page end that cannot have its chunks hands nothing back and stays the
// call to make: the host repeats it and gets the page's last band, then
// completes it and goes on with the next page.
TEST(FailureRecovery, PageEndThatRunsOutOfMemoryIsRepeated) {
    const LineAndStored line = PlainLineOfStoredLength(4092);
    struct Row {
        const char *what;
        bool formFeed;
        int openPageState;
    };
    const Row rows[] = {{"flush", false, 3}, {"form feed", true, 11}};
    for (const Row &row : rows) {
        for (const std::int64_t failing : kChunkAllocations) {
            SCOPED_TRACE(std::string(row.what) + ", failing allocation " + std::to_string(failing));
            const std::int64_t liveBefore = LiveBlocks();
            {
                Host host;
                SettingsFields mode = FourBitPlanesMode();
                mode.alternateMode = row.formFeed ? 1 : 0;
                host.Start(mode);
                const int bandHeight = row.formFeed ? 8 : 16;
                ASSERT_EQ(host.Page(10), kOutputDone);
                // Two planes of six such lines exceed one chunk.
                for (int number = 0; number < 6; ++number) host.LineDone(number, {line.plane, line.plane});
                const JobState before = Observe(host);
                const std::int64_t livePage = LiveBlocks();
                std::uintptr_t out = 0x7171;
                std::int16_t result = 0;
                {
                    ScopedAllocFailure failure(failing);
                    result = row.formFeed ? OutputFormFeed(&host.context, &out, 0)
                                          : OutputFlush(&host.context, &out);
                }
                EXPECT_EQ(result, kOutputNoMemory);
                EXPECT_EQ(out, 0x7171u);
                EXPECT_TRUE(Observe(host) == before);
                EXPECT_EQ(host.State().state, row.openPageState);
                EXPECT_EQ(LiveBlocks(), livePage);
                EXPECT_EQ(host.Complete(), kOutputRefused);

                std::vector<Bytes> slots(static_cast<std::size_t>(bandHeight));
                for (int slot = 0; slot < 6; ++slot) slots[static_cast<std::size_t>(slot)] = line.stored;
                Bytes stream;
                ASSERT_EQ(row.formFeed ? host.FormFeed(&stream) : host.Flush(&stream), kOutputDone);
                EXPECT_TRUE(SameStream(stream, Cat({PlaneList(4), BandData(slots), BandData(slots),
                                                    EmptyBandData(), EmptyBandData()})));
                ASSERT_EQ(host.Complete(), kOutputDone);

                ASSERT_EQ(host.Page(1), kOutputDone);
                const PlaneData ink = WholeLine({0xFF, 0xFF, 0xFF});
                EXPECT_TRUE(SameStream(host.LineDone(0, {ink}), Cat({BandHeader(bandHeight), PageMode(1)})));
                Bytes end;
                ASSERT_EQ(row.formFeed ? host.FormFeed(&end) : host.Flush(&end), kOutputDone);
                EXPECT_TRUE(SameStream(
                    end, Cat({PlaneList(4), BandData(Slots(bandHeight, {{0, {0x00, 0xFF, 0xFF, 0xFF}}})),
                              EmptyBandData(), EmptyBandData(), EmptyBandData()})));
                EXPECT_EQ(host.Complete(), kOutputDone);
            }
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

}  // namespace
}  // namespace qz::test
