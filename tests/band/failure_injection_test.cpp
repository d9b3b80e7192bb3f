// SPDX-License-Identifier: Apache-2.0
// Every allocation a producing call or page end makes, failing in turn (and
// with every allocation after it): the call answers kOutputNoMemory and
// leaves the whole observable job, the host's variable and the live blocks
// exactly as before it; repeated with memory back, it hands back what it
// would have handed back without the failure.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

// A call under test: makes it on the job and returns its result; on
// success *stream receives what it handed back.
using Call = std::function<std::int16_t(Host &, Bytes *stream)>;

struct CallRow {
    const char *what;
    std::function<void(Host &)> before;  // the job up to the call
    Call call;
};

const LineAndStored &Line4092() {
    static const LineAndStored line = PlainLineOfStoredLength(4092);
    return line;
}

// One plane, 16-line bands, lines 0 to 14 of 4092 stored bytes.
void FifteenBigLines(Host &host) {
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(10), kOutputDone);
    for (int number = 0; number < 15; ++number) host.LineDone(number, {Line4092().plane});
}

// Four planes, two of them with lines 0 to 5 of 4092 stored bytes.
void SixLinesOnTwoPlanes(Host &host, bool alternate) {
    SettingsFields mode = FourBitPlanesMode();
    mode.alternateMode = alternate ? 1 : 0;
    host.Start(mode);
    ASSERT_EQ(host.Page(10), kOutputDone);
    for (int number = 0; number < 6; ++number) host.LineDone(number, {Line4092().plane, Line4092().plane});
}

Call LineCall(std::int32_t lineNumber, std::vector<PlaneData> planes) {
    return [lineNumber, planes](Host &host, Bytes *stream) { return host.Line(lineNumber, planes, stream); };
}

std::vector<CallRow> CallRows() {
    static const LineAndStored longest = SixLevelLineOfGroups(2032);  // 4096 stored bytes
    static const LineAndStored last = SixLevelLineOfGroups(2000);
    const std::vector<PlaneData> eightLongest(8, longest.plane);
    return {
        {"the first call of a page writes a band",
         [](Host &host) {
             SettingsFields mode = EightSixLevelMode();
             mode.bandSelector = 300;
             host.Start(mode);
             ASSERT_EQ(host.Page(1), kOutputDone);
         },
         LineCall(7, eightLongest)},
        {"a line completes its band", FifteenBigLines, LineCall(15, {Line4092().plane})},
        {"a line's gap writes the band being filled", FifteenBigLines, LineCall(40, {Line4092().plane})},
        {"a line's gap writes a band, the line completes the next", FifteenBigLines,
         LineCall(47, {Line4092().plane})},
        // Eight planes of 16 lines of 4096 bytes fill more than the 16 chunks
        // the job's list starts with: the call also grows the list.
        {"a band of more than 16 chunks",
         [eightLongest](Host &host) {
             host.Start(EightSixLevelMode());
             ASSERT_EQ(host.Page(10), kOutputDone);
             for (int number = 0; number < 15; ++number) host.LineDone(number, eightLongest);
         },
         LineCall(15, std::vector<PlaneData>(8, last.plane))},
        {"a flush writes the band being filled", [](Host &host) { SixLinesOnTwoPlanes(host, false); },
         [](Host &host, Bytes *stream) { return host.Flush(stream); }},
        {"a form feed writes the band being filled", [](Host &host) { SixLinesOnTwoPlanes(host, true); },
         [](Host &host, Bytes *stream) { return host.FormFeed(stream); }},
        {"a flush whose trailing blank lines write the band",
         [](Host &host) {
             SixLinesOnTwoPlanes(host, false);
             host.LineDone(500, {NoInk()});
         },
         [](Host &host, Bytes *stream) { return host.Flush(stream); }},
    };
}

TEST(FailureInjection, EveryAllocationOfACallFailingLeavesTheJobAsItWas) {
    for (const CallRow &row : CallRows()) {
        SCOPED_TRACE(row.what);
        // The call without failure: its stream and the allocations it makes.
        Bytes clean;
        std::int64_t allocations = 0;
        {
            Host host;
            row.before(host);
            const std::int64_t before = AllocationCount();
            ASSERT_EQ(row.call(host, &clean), kOutputDone);
            allocations = AllocationCount() - before;
            ASSERT_EQ(host.Complete(), kOutputDone);
        }
        ASSERT_GE(allocations, 2) << "the call needs no chunk of its own";

        for (const bool andAllAfter : {false, true}) {
            for (std::int64_t failing = 1; failing <= allocations; ++failing) {
                SCOPED_TRACE("allocation " + std::to_string(failing) +
                             (andAllAfter ? " and all after it" : "") + " of " + std::to_string(allocations) +
                             " failing");
                const std::int64_t liveBefore = LiveBlocks();
                {
                    Host host;
                    row.before(host);
                    const JobState before = Observe(host);
                    const std::int64_t liveJob = LiveBlocks();
                    host.headerVar = 0x6161;
                    host.handoffVar = 0x6262;
                    {
                        ScopedAllocFailure failure(failing, andAllAfter);
                        EXPECT_EQ(row.call(host, nullptr), kOutputNoMemory);
                        // Memory still short: the repeat fails the same way.
                        if (andAllAfter) {
                            EXPECT_EQ(row.call(host, nullptr), kOutputNoMemory);
                        }
                    }
                    EXPECT_EQ(host.headerVar, 0x6161u);
                    EXPECT_EQ(host.handoffVar, 0x6262u);
                    EXPECT_TRUE(Observe(host) == before);
                    EXPECT_EQ(LiveBlocks(), liveJob);

                    Bytes repeated;
                    ASSERT_EQ(row.call(host, &repeated), kOutputDone);
                    EXPECT_TRUE(SameStream(repeated, clean));
                    EXPECT_EQ(host.Complete(), kOutputDone);
                }
                EXPECT_EQ(LiveBlocks(), liveBefore);
            }
        }
    }
}

}  // namespace
}  // namespace qz::test
