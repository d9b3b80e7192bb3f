// SPDX-License-Identifier: Apache-2.0
// Pages and bands in call order: both call-order tables end to end, what
// every refused call leaves, completions that free spilled chunks, and the
// page and job ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/settings_record.h"
#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

const PlaneData kInkA = WholeLine({0x00, 0x00, 0x3C, 0x00});
const Bytes kStoredA{0xFF, 0x00, 0x00, 0x3C};
const PlaneData kInkB = WholeLine({0xFF, 0xFF, 0xFF});
const Bytes kStoredB{0x00, 0xFF, 0xFF, 0xFF};

// Works on its own copy of the fields, so the caller's mode stays as it was. The alternate order
// also brings bands of 8 lines where the same modes give 16 in the normal order, which is why the
// expected slots differ.
SettingsFields Alternate(SettingsFields fields) {
    fields.alternateMode = 1;
    return fields;
}

// Everything a host or a later call can observe of a job.
struct Snapshot {
    Bytes context;
    Bytes handoff;
    Bytes header;
    Bytes list;
    Bytes headChunk;
    // The defaulted comparison goes through all five byte strings by content. A field added to the
    // struct takes part in it without further work, provided that Take fills it.
    bool operator==(const Snapshot &) const = default;
};

Bytes BlockBytes(std::uintptr_t block, std::size_t size) {
    // A block that is not there gives an empty string. Two snapshots without the block compare
    // equal, while a block that appears between them makes them differ.
    if (block == 0) return {};
    const auto *data = reinterpret_cast<const std::uint8_t *>(block);
    return Bytes(data, data + size);
}

// Follows the addresses as a host would: from the context to the handoff record, and from a copy
// of that record to the chunk-list header. Of the head chunk just the first 256 bytes are kept,
// enough to notice a command written at its start. The snapshot owns its bytes, so it stays valid
// after the job has moved on.
Snapshot Take(const Host &host) {
    const OutputContext &context = host.Context();
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(context.handoffBlock), sizeof record);
    return {ContextBytes(host), BlockBytes(context.handoffBlock, sizeof record),
            BlockBytes(record.headerBlock, sizeof(ChunkListHeader)),
            BlockBytes(context.listBlock, kInitialListEntries * sizeof(ChunkEntry)),
            BlockBytes(context.bandChain.block, 256)};
}

enum class Call { JobSetUp, PageSetUp, Produce, ProduceTwo, Complete, Flush, FormFeed };
// Has to list the same calls as the enum, since the refusal test walks this array and a call left
// out would simply go untested. A new call also needs its case in Name and in Try.
constexpr Call kAllCalls[] = {Call::JobSetUp, Call::PageSetUp, Call::Produce, Call::ProduceTwo,
                              Call::Complete, Call::Flush,     Call::FormFeed};

const char *Name(Call call) {
    switch (call) {
        case Call::JobSetUp:
            return "OutputInitTwo";
        case Call::PageSetUp:
            return "OutputInitPart";
        case Call::Produce:
            return "OutputProduce";
        case Call::ProduceTwo:
            return "OutputProduceTwo";
        case Call::Complete:
            return "OutputComplete";
        case Call::Flush:
            return "OutputFlush";
        case Call::FormFeed:
            return "OutputFormFeed";
    }
    // Reached just for a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new enumerator has no name yet.
    return "?";
}

// Makes the call with out-variables holding a mark; *outAfter receives what
// the out-variable holds afterwards.
std::int16_t Try(Host &host, Call call, std::uintptr_t *outAfter) {
    // An out-variable that still holds this mark after the call is reported to the caller as 0,
    // meaning untouched. The record and all addresses handed in are present, so that a missing
    // argument cannot be the cause of a refusal.
    constexpr std::uintptr_t kMark = 0xA5A5;
    std::uintptr_t out = kMark;
    const OutputSettings settings = MakeSettings(FourBitPlanesMode());
    const BandInput input = MakeInput(3, {kInkA, kInkA, kInkA, kInkA});
    std::int16_t result = 0;
    switch (call) {
        case Call::JobSetUp:
            result = OutputInitTwo(&host.context, &settings, kOutputVariant237);
            break;
        case Call::PageSetUp:
            result = OutputInitPart(&host.context, &settings);
            break;
        case Call::Produce:
            result = OutputProduce(&host.context, 1, 2);
            break;
        case Call::ProduceTwo:
            result = OutputProduceTwo(&host.context, &input, &out);
            break;
        case Call::Complete:
            result = OutputComplete(&host.context, 0);
            break;
        case Call::Flush:
            result = OutputFlush(&host.context, &out);
            break;
        case Call::FormFeed:
            result = OutputFormFeed(&host.context, &out, 0);
            break;
    }
    *outAfter = out == kMark ? 0 : out;
    return result;
}

TEST(PageSequence, EveryRefusedCallChangesNothing) {
    struct Row {
        const char *what;
        bool alternate;
        // Brings a job that has been set up into the row's situation. The expected state is
        // asserted afterwards, so a step that went wrong here stops the test before its refusals
        // are judged.
        std::function<void(Host &)> reach;
        int state;
        // Calls that the order table accepts in this state. They are skipped, since they would
        // move the job on; the rest of the seven are tried. With the page open in the normal order
        // that leaves four calls, and after the job's end, where the list is empty, all seven.
        std::vector<Call> allowed;
    };
    // clang-format off
    const Row rows[] = {
        {"normal, set up", false, [](Host &) {}, 2, {Call::PageSetUp}},
        {"normal, page open", false, [](Host &h) { h.Page(); }, 3, {Call::Produce, Call::ProduceTwo, Call::Flush}},
        {"normal, after a band", false, [](Host &h) { h.Page(); h.Line(0, {kInkA}); }, 4, {Call::Complete}},
        {"normal, after a step without data", false, [](Host &h) { h.Page(); OutputProduce(&h.context, 0, 0); },
         4, {Call::Complete}},
        {"normal, after page end", false, [](Host &h) { h.Page(); h.Flush(); }, 7, {Call::Complete}},
        {"alternate, set up", true, [](Host &) {}, 10, {Call::PageSetUp, Call::Flush}},
        {"alternate, page open", true, [](Host &h) { h.Page(); }, 11,
         {Call::Produce, Call::ProduceTwo, Call::FormFeed}},
        {"alternate, after a band", true, [](Host &h) { h.Page(); h.Line(0, {kInkA}); }, 12, {Call::Complete}},
        {"alternate, after form feed", true, [](Host &h) { h.Page(); h.FormFeed(); }, 15, {Call::Complete}},
        {"alternate, after job-end flush", true, [](Host &h) { h.Flush(); }, 16, {Call::Complete}},
        {"alternate, job ended", true, [](Host &h) { h.Flush(); h.Complete(); }, 19, {}},
    };
    // clang-format on
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    for (const Row &row : rows) {
        // One job serves for all refused calls of a row, one after the other. The snapshot is
        // taken again before each call, so that a change is reported against the call that made it
        // and not against a later one.
        Host host;
        host.Start(row.alternate ? Alternate(FourBitPlanesMode()) : OnePlaneMode());
        row.reach(host);
        ASSERT_EQ(host.State().state, row.state) << row.what;
        for (const Call call : kAllCalls) {
            if (std::find(row.allowed.begin(), row.allowed.end(), call) != row.allowed.end()) continue;
            SCOPED_TRACE(std::string(row.what) + ": " + Name(call));
            const Snapshot before = Take(host);
            const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
            std::uintptr_t out = 0;
            const std::int16_t expected = call == Call::Produce ? kOutputOutOfOrder : kOutputRefused;
            EXPECT_EQ(Try(host, call, &out), expected);
            EXPECT_EQ(out, 0u) << "out-variable written";
            EXPECT_TRUE(Take(host) == before) << "job changed";
            if (counted) {
                EXPECT_EQ(LiveBlocks(), liveBefore);
            }
        }
    }
}

// Walks the normal order through its whole circle: 2 after the set-up, 3 with the page open, 4
// after a band call, back to 3 by the completion, 7 after the page end and 2 again once that is
// completed. Four pages in one job show that nothing of a page leaks into the next.
TEST(PageSequence, NormalTableOverSeveralPages) {
    Host host;
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.State().state, 2);

    // Page 1, page mode 1: two lines with ink and a step without data.
    ASSERT_EQ(host.Page(1), kOutputDone);
    EXPECT_EQ(host.State().state, 3);
    Bytes stream;
    ASSERT_EQ(host.Line(0, {kInkA}, &stream), kOutputDone);
    EXPECT_EQ(host.State().state, 4);
    EXPECT_TRUE(SameStream(stream, Cat({BandHeader(16), PageMode(1)})));
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.State().state, 3);
    // A step without data hands nothing back, yet it takes its place in the call order like a
    // band: the state goes to 4 and a completion is due before the next line.
    ASSERT_EQ(OutputProduce(&host.context, 0, 0), kOutputDone);
    EXPECT_EQ(host.State().state, 4);
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_TRUE(SameStream(host.LineDone(1, {kInkB}), {}));
    stream.clear();
    ASSERT_EQ(host.Flush(&stream), kOutputDone);
    EXPECT_EQ(host.State().state, 7);
    EXPECT_TRUE(SameStream(stream, Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}, {1, kStoredB}}))})));
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.State().state, 2);

    // Page 2, page mode 2: no line at all; the page end hands back nothing.
    ASSERT_EQ(host.Page(2), kOutputDone);
    ASSERT_EQ(host.Flush(), kOutputDone);
    EXPECT_EQ(ListedCount(host.headerVar), 0);
    ASSERT_EQ(host.Complete(), kOutputDone);

    // Page 3, no page mode command: first ink at line 20, one blank band.
    ASSERT_EQ(host.Page(10), kOutputDone);
    EXPECT_TRUE(SameStream(host.LineDone(20, {kInkA}), BandHeader(16)));
    EXPECT_TRUE(
        SameStream(host.FlushDone(), Cat({Skip(1), PlaneList(1), BandData(Slots(16, {{4, kStoredA}}))})));

    // Page 4, page mode 0: the first call writes the header although blank.
    ASSERT_EQ(host.Page(0), kOutputDone);
    EXPECT_TRUE(SameStream(host.LineDone(0, {NoInk()}), Cat({BandHeader(16), PageMode(0)})));
    EXPECT_TRUE(SameStream(host.FlushDone(), {}));
    EXPECT_EQ(host.State().state, 2);
}

TEST(PageSequence, AlternateTableOverSeveralPagesAndJobEnd) {
    Host host;
    host.Start(Alternate(FourBitPlanesMode()));
    ASSERT_EQ(host.State().state, 10);
    // The same mode gives bands of 16 lines in the normal order. From here on the slot numbers
    // count within 8 lines.
    ASSERT_EQ(host.Context().bandHeight, 8);

    // Page 1: ink on plane 2 at line 0, on plane 0 at line 9.
    ASSERT_EQ(host.Page(0), kOutputDone);
    EXPECT_EQ(host.State().state, 11);
    Bytes stream;
    ASSERT_EQ(host.Line(0, {NoInk(), NoInk(), kInkA, NoInk()}, &stream), kOutputDone);
    EXPECT_EQ(host.State().state, 12);
    EXPECT_TRUE(SameStream(stream, Cat({BandHeader(8), PageMode(0)})));
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.State().state, 11);
    EXPECT_TRUE(SameStream(host.LineDone(9, {kInkB, NoInk(), NoInk(), NoInk()}),
                           Cat({PlaneList(4), EmptyBandData(), EmptyBandData(),
                                BandData(Slots(8, {{0, kStoredA}})), EmptyBandData()})));
    stream.clear();
    ASSERT_EQ(host.FormFeed(&stream), kOutputDone);
    EXPECT_EQ(host.State().state, 15);
    // A form feed hands back the address of the handoff record, whereas a flush gives the
    // chunk-list header itself. The header is reached through the record, whose headerPtr was 0 in
    // a fresh job and must be filled in by now.
    EXPECT_EQ(host.handoffVar, host.Context().handoffBlock);
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(host.handoffVar), sizeof record);
    EXPECT_EQ(record.headerPtr, record.headerBlock);
    // No plane list here, as the first band of the page has carried it. All four planes are
    // written even though three have no ink.
    EXPECT_TRUE(SameStream(stream, Cat({BandData(Slots(8, {{1, kStoredB}})), EmptyBandData(), EmptyBandData(),
                                        EmptyBandData()})));
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.State().state, 10);

    // Page 2, page mode 1: its plane list comes again.
    ASSERT_EQ(host.Page(1), kOutputDone);
    EXPECT_TRUE(
        SameStream(host.LineDone(3, {NoInk(), NoInk(), NoInk(), kInkA}), Cat({BandHeader(8), PageMode(1)})));
    stream.clear();
    ASSERT_EQ(host.FormFeed(&stream), kOutputDone);
    EXPECT_TRUE(SameStream(stream, Cat({PlaneList(4), EmptyBandData(), EmptyBandData(), EmptyBandData(),
                                        BandData(Slots(8, {{3, kStoredA}}))})));
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.State().state, 10);

    // Job end: everything was written at the form feed.
    host.headerVar = 0;
    ASSERT_EQ(host.Flush(), kOutputDone);
    EXPECT_EQ(host.State().state, 16);
    // The variable was set to 0 just before the flush, so a value other than 0 proves that this
    // call wrote it. An empty list is handed back as a real header with a count of 0, not as a
    // missing address.
    ASSERT_NE(host.headerVar, 0u);
    EXPECT_EQ(ListedCount(host.headerVar), 0);
    ASSERT_EQ(host.Complete(), kOutputDone);
    // State 19 is the end of the alternate order: no further call but the close is accepted, as
    // the refusal test shows for the same state.
    EXPECT_EQ(host.State().state, 19);
    EXPECT_EQ(host.Close(), kOutputDone);
}

TEST(PageSequence, AlternateJobEndRightAfterSetUp) {
    Host host;
    host.Start(Alternate(OnePlaneMode()));
    ASSERT_EQ(host.Flush(), kOutputDone);
    EXPECT_EQ(ListedCount(host.headerVar), 0);
    EXPECT_EQ(host.State().state, 16);
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.State().state, 19);
}

TEST(PageSequence, StepWithoutDataBeforeSetUpIsOutOfOrder) {
    Host host;
    ASSERT_EQ(host.Open(), kOutputOpened);
    EXPECT_EQ(OutputProduce(&host.context, 0, 0), kOutputOutOfOrder);
    ASSERT_EQ(host.SetUp(OnePlaneMode()), kOutputDone);
    EXPECT_EQ(OutputProduce(&host.context, 0, 0), kOutputOutOfOrder);
    ASSERT_EQ(host.Page(), kOutputDone);
    const Bytes before = ContextBytes(host);
    // Only the state moves: nothing of the band, the line or the chain.
    EXPECT_EQ(OutputProduce(&host.context, 0xFFFFFFFFu, 0xFFFFFFFFu), kOutputDone);
    // The context bytes are equal although the state has gone from 3 to 4, so the call state is
    // kept outside them. Tests that care about the state have to read it in addition. The largest
    // 32-bit arguments make sure that neither value finds its way into the band or the line
    // numbers.
    EXPECT_EQ(ContextBytes(host), before);
    EXPECT_EQ(host.State().state, 4);
    EXPECT_EQ(OutputProduce(&host.context, 0, 0), kOutputOutOfOrder);
    EXPECT_EQ(host.Complete(), kOutputDone);
}

TEST(PageSequence, PageSetUpKeepsTheVariantAndTakesThePageMode) {
    Host host;
    host.Start(OnePlaneMode(), kOutputVariant238);
    SettingsFields page = SixPlaneMode();  // other print-mode codes: the job's planes stay
    page.firstField = 0x1234;
    page.groupCode = 26;
    page.pageModeCode = 2;
    const OutputSettings settings = MakeSettings(page);
    // The page's record is taken over, but its first field is not: the job keeps the 238 from its
    // set-up in place of the 0x1234. Group code and page mode come from the page, while the plane
    // count stays at 1 although the page's mode would mean six planes.
    ASSERT_EQ(OutputInitPart(&host.context, &settings), kOutputDone);
    const OutputContext &context = host.Context();
    EXPECT_EQ(ReadSettingsField(context.settings, 0), 238);
    EXPECT_EQ(ReadSettingsField(context.settings, kSettingsGroupCode), 26);
    EXPECT_EQ(ReadSettingsField(context.settings, kSettingsPageModeCode), 2);
    EXPECT_EQ(context.pageMode, 2);
    EXPECT_EQ(context.planeCount, 1);
    EXPECT_TRUE(SameStream(host.LineDone(0, {kInkA}), Cat({BandHeader(16), PageMode(2)})));
}

TEST(PageSequence, PageSetUpStartsEveryPageAfresh) {
    Host host;
    host.Start(OnePlaneMode());
    // Page 1 leaves blank bands after its last band with data.
    ASSERT_EQ(host.Page(1), kOutputDone);
    host.LineDone(0, {kInkA});
    host.LineDone(100, {NoInk()});
    EXPECT_TRUE(SameStream(host.FlushDone(), Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}}))})));
    // The blank line at 100 puts the position at 1 + 100 - 1 = 100, far past band 0. The page end
    // writes that band and merely counts the blank ones behind it, since no ink follows that would
    // need a skip. The count is thus still above 0 when the next page begins.
    EXPECT_GT(host.Context().pendingBlankBands, 0);

    // Page 2: no skip carried over, the plane list again, lines from 0.
    ASSERT_EQ(host.Page(1), kOutputDone);
    const OutputContext &context = host.Context();
    EXPECT_EQ(context.pendingBlankBands, 0);
    EXPECT_EQ(context.lastLine, 0);
    EXPECT_EQ(context.curLine, 0);
    EXPECT_EQ(context.bandLine, 0);
    EXPECT_EQ(context.headerPending, 1);
    EXPECT_EQ(context.pageStartPending, 1);
    // This flag is set as 0xFFFF, whereas the two before it are set as 1. Code that tests it
    // against 1 would miss it. All three must be set again by the page set-up, or page 2 would
    // lack its header, its page mode command or its plane list.
    EXPECT_EQ(context.planeListPending, 0xFFFF);
    EXPECT_TRUE(SameStream(host.LineDone(2, {kInkB}), Cat({BandHeader(16), PageMode(1)})));
    EXPECT_TRUE(SameStream(host.FlushDone(), Cat({PlaneList(1), BandData(Slots(16, {{2, kStoredB}}))})));
}

TEST(PageSequence, PageEndIsRefusedUntilTheBandIsCompleted) {
    Host host;
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(), kOutputDone);
    EXPECT_EQ(host.Complete(), kOutputRefused);  // nothing to complete yet
    ASSERT_EQ(host.Line(0, {kInkA}), kOutputDone);
    std::uintptr_t out = 0x99;
    // The line has been taken but not completed, so the page end has to wait. The mark shows that
    // the refused flush leaves the host's variable alone; after the completion the same call
    // passes.
    EXPECT_EQ(OutputFlush(&host.context, &out), kOutputRefused);
    EXPECT_EQ(out, 0x99u);
    ASSERT_EQ(host.Complete(), kOutputDone);
    ASSERT_EQ(host.Flush(), kOutputDone);
    EXPECT_EQ(host.Page(), kOutputRefused);  // page end not completed yet
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_EQ(host.Page(), kOutputDone);
}

// A missing settings record, input record or out-variable is refused and
// leaves the whole job as it was.
TEST(PageSequence, MissingAddressesAreRefusedAndChangeNothing) {
    Host host;
    host.Start(OnePlaneMode());
    {
        // A page set-up would be accepted in this state, so the missing address is the sole reason
        // for the refusal. The blocks below are built the same way: each call is tried where the
        // order allows it.
        const Snapshot before = Take(host);
        EXPECT_EQ(OutputInitPart(&host.context, nullptr), kOutputRefused);
        EXPECT_TRUE(Take(host) == before);
    }
    ASSERT_EQ(host.Page(1), kOutputDone);
    {
        const Snapshot before = Take(host);
        std::uintptr_t out = 0x31;
        const BandInput input = MakeInput(0, {kInkA});
        EXPECT_EQ(OutputProduceTwo(&host.context, nullptr, &out), kOutputRefused);
        EXPECT_EQ(OutputProduceTwo(&host.context, &input, nullptr), kOutputRefused);
        EXPECT_EQ(OutputFlush(&host.context, nullptr), kOutputRefused);
        EXPECT_EQ(out, 0x31u);
        EXPECT_TRUE(Take(host) == before);
        // The addresses are checked before the state moves. Had the state gone to 4 first, the
        // host would owe a completion for a band it never received.
        EXPECT_EQ(host.State().state, 3);
    }
    // The page goes on as if nothing had been tried.
    EXPECT_TRUE(SameStream(host.LineDone(0, {kInkA}), Cat({BandHeader(16), PageMode(1)})));
    EXPECT_TRUE(SameStream(host.FlushDone(), Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}}))})));

    Host alternate;
    alternate.Start(Alternate(OnePlaneMode()));
    {
        const Snapshot before = Take(alternate);
        EXPECT_EQ(OutputFlush(&alternate.context, nullptr), kOutputRefused);
        // In the alternate order a flush is allowed right after the set-up, and a form feed while
        // a page is open. Hence the two calls are tried at different points, and states 10 and 11
        // must hold.
        EXPECT_TRUE(Take(alternate) == before);
        EXPECT_EQ(alternate.State().state, 10);
    }
    ASSERT_EQ(alternate.Page(1), kOutputDone);
    alternate.LineDone(0, {kInkA});
    {
        const Snapshot before = Take(alternate);
        EXPECT_EQ(OutputFormFeed(&alternate.context, nullptr, 0), kOutputRefused);
        EXPECT_TRUE(Take(alternate) == before);
        EXPECT_EQ(alternate.State().state, 11);
    }
    Bytes stream;
    ASSERT_EQ(alternate.FormFeed(&stream), kOutputDone);
    EXPECT_TRUE(SameStream(stream, Cat({PlaneList(1), BandData(Slots(8, {{0, kStoredA}}))})));
}

// Lines of 2800 stored bytes on two planes: a band of 2 x 16 x 2801 bytes
// spills into a third chunk.
TEST(PageSequence, CompletionFreesTheChunksAfterTheHead) {
    // Each stored line costs 2800 bytes plus one for its line end, so a plane takes 16 x 2801 =
    // 44816 bytes and the two planes 89632, before any command bytes. Planes 2 and 3 get no data
    // and add just their empty band data.
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    Host host;
    host.Start(FourBitPlanesMode());
    ASSERT_EQ(host.Page(10), kOutputDone);
    const LineAndStored big = PlainLineOfStoredLength(2800);
    std::vector<Bytes> slots(16, big.stored);
    Bytes stream;
    for (int line = 0; line < 15; ++line) stream = host.LineDone(line, {big.plane, big.plane});
    // The 15 lines before this point fill slots and do not add chunks, and the sixteenth completes
    // the band. Taking the count in between makes the difference of 4 belong to that one call: two
    // chunks after the head, with a record and a data block for each.
    const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
    stream.clear();
    ASSERT_EQ(host.Line(15, {big.plane, big.plane}, &stream), kOutputDone);
    ASSERT_EQ(ListedCount(host.headerVar), 3);
    if (counted) {
        EXPECT_EQ(LiveBlocks() - liveBefore, 4);  // two records, two data blocks
    }
    EXPECT_TRUE(SameStream(
        stream, Cat({PlaneList(4), BandData(slots), BandData(slots), EmptyBandData(), EmptyBandData()})));
    ASSERT_EQ(host.Complete(), kOutputDone);
    if (counted) {
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
    // The completion cuts the chain behind its head, and both forms of the link, number and
    // pointer, have to be cleared. The head block itself stays for the next band.
    EXPECT_EQ(host.Context().bandChain.nextBlock, 0u);
    EXPECT_EQ(host.Context().bandChain.next, nullptr);
    EXPECT_NE(host.Context().bandChain.block, 0u);
}

// On the shipped memory, which counts nothing, the asan preset's leak
// checker stands in for the count.
TEST(PageSequence, CloseBeforeCompletionFreesSpilledChunks) {
    const bool counted = AllocControlAvailable();
    const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
    {
        // The inner scope destroys the Host and the large line before the blocks are counted. The
        // last line is handed in without its completion, so the spilled chunks are still in the
        // chain and the close has to release them itself.
        Host host;
        host.Start(FourBitPlanesMode());
        ASSERT_EQ(host.Page(10), kOutputDone);
        const LineAndStored big = PlainLineOfStoredLength(2800);
        for (int line = 0; line < 15; ++line) host.LineDone(line, {big.plane, big.plane});
        ASSERT_EQ(host.Line(15, {big.plane, big.plane}), kOutputDone);
        ASSERT_EQ(ListedCount(host.headerVar), 3);
        EXPECT_EQ(host.Close(), kOutputDone);
    }
    if (counted) {
        EXPECT_EQ(LiveBlocks(), liveBefore);
    }
}

}  // namespace
}  // namespace qz::test
