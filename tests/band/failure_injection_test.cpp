// Memory running out while bands are written, and across whole jobs: the
// result codes, what the job is left with, and that closing it leaves no
// block behind.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

Bytes HeaderBytes(const Host &host) {
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(host.Context().handoffBlock), sizeof record);
    const auto *header = reinterpret_cast<const std::uint8_t *>(record.headerBlock);
    return Bytes(header, header + sizeof(ChunkListHeader));
}

// A chunk appended by the writers takes two allocations: its record, then
// its data block. Failing either one fails the call that writes.
constexpr std::int64_t kChunkAllocations[] = {1, 2};

// Lines 0 to 14 of 4092 stored bytes on one plane: the call for line 15
// writes a band of 16 x 4093 bytes, which needs a second chunk.
void FillBandUpToLastLine(Host &host, const LineAndStored &line) {
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(10), kOutputDone);
    for (int number = 0; number < 15; ++number) host.LineDone(number, {line.plane});
}

TEST(FailureInjection, LineWhoseBandCannotBeWritten) {
    const LineAndStored line = PlainLineOfStoredLength(4092);
    for (const std::int64_t failing : kChunkAllocations) {
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        const std::int64_t liveBefore = LiveBlocks();
        {
            Host host;
            FillBandUpToLastLine(host, line);
            const Bytes header = HeaderBytes(host);
            std::uintptr_t out = 0x6161;
            const BandInput input = MakeInput(15, {line.plane});
            {
                ScopedAllocFailure failure(failing);
                EXPECT_EQ(OutputProduceTwo(&host.context, &input, &out), kOutputNoMemory);
            }
            EXPECT_EQ(out, 0x6161u);
            EXPECT_EQ(host.State().state, 3);
            EXPECT_EQ(HeaderBytes(host), header);
            EXPECT_EQ(host.Complete(), kOutputRefused);
            // The host gives up the job.
            EXPECT_EQ(host.Close(), kOutputDone);
        }
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
}

TEST(FailureInjection, ChunksOfAFailedLineAreFreedByTheNextProducingCall) {
    const LineAndStored line = PlainLineOfStoredLength(4092);
    struct Row {
        const char *what;
        bool pageEnd;  // the next producing call: page end, or a line far below
    };
    const Row rows[] = {{"next call is the page end", true}, {"next call is a later line", false}};
    for (const Row &row : rows) {
        for (const std::int64_t failing : kChunkAllocations) {
            SCOPED_TRACE(std::string(row.what) + ", failing allocation " + std::to_string(failing));
            Host host;
            FillBandUpToLastLine(host, line);
            const std::int64_t liveBefore = LiveBlocks();
            {
                ScopedAllocFailure failure(failing);
                ASSERT_EQ(host.Line(15, {line.plane}), kOutputNoMemory);
            }
            // The retry has memory: it succeeds, and once completed no chunk
            // of the failed call is left.
            if (row.pageEnd) {
                EXPECT_EQ(host.Flush(), kOutputDone);
            } else {
                EXPECT_EQ(host.Line(100, {line.plane}), kOutputDone);
            }
            EXPECT_GE(ListedCount(host.headerVar), 1);
            EXPECT_EQ(host.Complete(), kOutputDone);
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

// After a line whose band could not be written, the very next line would
// go to a slot beyond the band: it is refused or taken, never written out of
// bounds, and the page end still writes the band.
TEST(FailureInjection, NextLineAfterAFailedBandStaysWithinTheBand) {
    const LineAndStored line = PlainLineOfStoredLength(4092);
    for (const std::int32_t next : {15, 16}) {
        SCOPED_TRACE("next line " + std::to_string(next));
        Host host;
        FillBandUpToLastLine(host, line);
        {
            ScopedAllocFailure failure(1);
            ASSERT_EQ(host.Line(15, {line.plane}), kOutputNoMemory);
        }
        const std::int16_t result = host.Line(next, {line.plane});
        EXPECT_TRUE(result == kOutputDone || result == kOutputRefused) << result;
        if (result == kOutputDone) {
            EXPECT_EQ(host.Complete(), kOutputDone);
        }
        ASSERT_EQ(host.Flush(), kOutputDone);
        EXPECT_GE(ListedCount(host.headerVar), 1);
        EXPECT_EQ(host.Complete(), kOutputDone);
    }
}

// A page end fails the same way: the header is handed back with count 0,
// the state advances, and completion frees what was appended.
TEST(FailureInjection, PageEndsThatCannotWriteTheirBand) {
    const LineAndStored line = PlainLineOfStoredLength(4092);
    struct Row {
        const char *what;
        bool formFeed;
        int stateAfter;
        int stateCompleted;
    };
    const Row rows[] = {{"flush", false, 7, 2}, {"form feed", true, 15, 10}};
    for (const Row &row : rows) {
        for (const std::int64_t failing : kChunkAllocations) {
            SCOPED_TRACE(std::string(row.what) + ", failing allocation " + std::to_string(failing));
            const std::int64_t liveBefore = LiveBlocks();
            {
                Host host;
                SettingsFields mode = FourBitPlanesMode();
                mode.alternateMode = row.formFeed ? 1 : 0;
                host.Start(mode);
                ASSERT_EQ(host.Page(10), kOutputDone);
                // Two planes of six such lines exceed one chunk.
                for (int number = 0; number < 6; ++number) host.LineDone(number, {line.plane, line.plane});
                const std::int64_t livePage = LiveBlocks();
                HandoffRecord record;
                std::memcpy(&record, reinterpret_cast<const void *>(host.Context().handoffBlock), sizeof record);
                const std::uintptr_t listBefore = ListedListRef(record.headerBlock);
                std::uintptr_t out = 0;
                std::int16_t result = 0;
                {
                    ScopedAllocFailure failure(failing);
                    result = row.formFeed ? OutputFormFeed(&host.context, &out, 0) : OutputFlush(&host.context, &out);
                }
                EXPECT_EQ(result, kOutputNoMemory);
                ASSERT_NE(out, 0u);
                EXPECT_EQ(out, row.formFeed ? host.Context().handoffBlock : record.headerBlock);
                // No half-written command reaches the printer.
                EXPECT_EQ(ListedCount(record.headerBlock), 0);
                EXPECT_EQ(ListedListRef(record.headerBlock), listBefore);
                EXPECT_EQ(host.State().state, row.stateAfter);
                EXPECT_EQ(host.Complete(), kOutputDone);
                EXPECT_EQ(host.State().state, row.stateCompleted);
                EXPECT_EQ(LiveBlocks(), livePage);

                // The job goes on with the next page. (Its band is not
                // compared: the failed band was never reset, so its lines
                // stay in the stores.)
                ASSERT_EQ(host.Page(1), kOutputDone);
                const PlaneData ink = WholeLine({0xFF, 0xFF, 0xFF});
                EXPECT_TRUE(SameStream(host.LineDone(0, {ink}), Cat({BandHeader(row.formFeed ? 8 : 16), PageMode(1)})));
                ASSERT_EQ(row.formFeed ? host.FormFeed() : host.Flush(), kOutputDone);
                EXPECT_GE(ListedCount(record.headerBlock), 1);
                EXPECT_EQ(host.Complete(), kOutputDone);
            }
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }
}

// A whole job, run once for every allocation it makes with that one (or
// that one and all after it) failing. Every failure must show as its entry
// point's result code, the host then closes the job, and nothing is left.
struct JobRun {
    int failures = 0;
    bool unexpected = false;
};

JobRun RunJob(bool alternate) {
    JobRun run;
    auto check = [&run](std::int16_t result, std::int16_t done, std::int16_t failed) {
        if (result == failed) ++run.failures;
        if (result != done && result != failed) run.unexpected = true;
        return result == done;
    };
    const LineAndStored line = PlainLineOfStoredLength(2800);
    Host host;
    if (!check(host.Open(), kOutputOpened, kOutputNotOpened)) return run;
    SettingsFields mode = FourBitPlanesMode();
    mode.alternateMode = alternate ? 1 : 0;
    if (check(host.SetUp(mode), kOutputDone, kOutputRefused)) {
        for (int page = 0; page < 2; ++page) {
            if (!check(host.Page(1), kOutputDone, kOutputRefused)) break;
            bool lineFailed = false;
            // Thirty lines of two planes of 2800 bytes: every completed band
            // and the page end's band spill into further chunks.
            for (int number = 0; number < 30 && !lineFailed; ++number) {
                lineFailed = !check(host.Line(number, {line.plane, line.plane}), kOutputDone, kOutputNoMemory);
                if (!lineFailed) check(host.Complete(), kOutputDone, kOutputRefused);
            }
            if (lineFailed) break;
            const std::int16_t end = alternate ? host.FormFeed() : host.Flush();
            check(end, kOutputDone, kOutputNoMemory);
            check(host.Complete(), kOutputDone, kOutputRefused);
        }
    }
    if (host.Close() != kOutputDone) run.unexpected = true;
    return run;
}

TEST(FailureInjection, EveryAllocationOfAWholeJobFailingInTurn) {
    for (const bool alternate : {false, true}) {
        SCOPED_TRACE(alternate ? "alternate table" : "normal table");
        const std::int64_t liveBefore = LiveBlocks();
        ResetAllocControl();
        const JobRun clean = RunJob(alternate);
        const std::int64_t allocations = AllocationCount();
        ASSERT_EQ(clean.failures, 0);
        ASSERT_FALSE(clean.unexpected);
        ASSERT_EQ(LiveBlocks(), liveBefore);
        ASSERT_GT(allocations, 7 + 6);  // open, set-up and some chunks
        for (const bool andAllAfter : {false, true}) {
            for (std::int64_t failing = 1; failing <= allocations; ++failing) {
                SCOPED_TRACE("failing allocation " + std::to_string(failing) + (andAllAfter ? " and after" : ""));
                JobRun run;
                {
                    ScopedAllocFailure failure(failing, andAllAfter);
                    run = RunJob(alternate);
                }
                EXPECT_GE(run.failures, 1) << "a failed allocation went unreported";
                EXPECT_FALSE(run.unexpected);
                EXPECT_EQ(LiveBlocks(), liveBefore);
            }
        }
    }
}

}  // namespace
}  // namespace qz::test
