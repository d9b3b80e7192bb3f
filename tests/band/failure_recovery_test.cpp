// What a job writes after memory ran out in the middle of a page: the output
// of a failed call never reaches the host, so the bands it could not write
// must come out whole, with their skips and plane list, from a later call,
// and nothing of a failed page may leak into the next one.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

// Lines 0 to 14 of 4092 stored bytes on one plane, 16-line bands, no page
// mode: a band of them needs more than the head chunk.
struct BigBand {
    LineAndStored line = PlainLineOfStoredLength(4092);
    Host host;
    Bytes stream;

    BigBand() {
        host.Start(OnePlaneMode());
        EXPECT_EQ(host.Page(10), kOutputDone);
        for (int number = 0; number < 15; ++number) {
            const Bytes piece = host.LineDone(number, {line.plane});
            stream.insert(stream.end(), piece.begin(), piece.end());
        }
    }

    std::vector<Bytes> Slots(int filled) const {
        std::vector<Bytes> slots(16);
        for (int slot = 0; slot < filled; ++slot) slots[static_cast<std::size_t>(slot)] = line.stored;
        return slots;
    }
};

TEST(FailureRecovery, BandWhoseCompletionFailedIsWrittenByTheNextLine) {
    BigBand job;
    {
        ScopedAllocFailure failure(1);
        ASSERT_EQ(job.host.Line(15, {job.line.plane}), kOutputNoMemory);
    }
    // The failed call stored line 15; the next line first writes that band,
    // plane list included, then starts the next band with itself.
    const LineAndStored small = PlainLineOfStoredLength(12);
    const Bytes next = job.host.LineDone(16, {small.plane});
    EXPECT_TRUE(SameStream(next, Cat({PlaneList(1), BandData(job.Slots(16))})));
    EXPECT_EQ(job.host.Context().bandLine, 1);
    EXPECT_TRUE(SameStream(job.host.FlushDone(), BandData(Slots(16, {{0, small.stored}}))));
}

TEST(FailureRecovery, GapThatCouldNotCloseItsBandIsRepeatable) {
    BigBand job;
    {
        ScopedAllocFailure failure(1);
        ASSERT_EQ(job.host.Line(40, {job.line.plane}), kOutputNoMemory);
    }
    // Repeating the same line finds the same gap: band 0 is written with its
    // plane list, band 1 is blank, line 40 lands in slot 8 of band 2.
    const Bytes retry = job.host.LineDone(40, {job.line.plane});
    EXPECT_TRUE(SameStream(retry, Cat({PlaneList(1), BandData(job.Slots(15))})));
    EXPECT_EQ(job.host.Context().bandLine, 9);
    const Bytes skipOneBand{0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01};
    EXPECT_TRUE(SameStream(job.host.FlushDone(), Cat({skipOneBand, BandData(Slots(16, {{8, job.line.stored}}))})));
}

TEST(FailureRecovery, FailedPageEndLeavesNothingForTheNextPage) {
    BigBand job;
    {
        ScopedAllocFailure failure(1);
        ASSERT_EQ(job.host.Flush(), kOutputNoMemory);
    }
    ASSERT_EQ(job.host.Complete(), kOutputDone);
    ASSERT_EQ(job.host.Page(10), kOutputDone);
    const LineAndStored small = PlainLineOfStoredLength(12);
    Bytes page = job.host.LineDone(0, {small.plane});
    const Bytes end = job.host.FlushDone();
    page.insert(page.end(), end.begin(), end.end());
    EXPECT_TRUE(SameStream(page, Cat({BandHeader(16), PlaneList(1), BandData(Slots(16, {{0, small.stored}}))})));
}

}  // namespace
}  // namespace qz::test
