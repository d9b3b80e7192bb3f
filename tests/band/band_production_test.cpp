// SPDX-License-Identifier: Apache-2.0
// Band production through OutputProduceTwo and the page end: what each
// raster line stores, when bands go out, the blank-line arithmetic, and the
// refusal of lines a band cannot carry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

// 00 00 3C 00 at 1 bit: zero prefix of two bytes, then 3C as a literal.
const PlaneData kInkA = WholeLine({0x00, 0x00, 0x3C, 0x00});
// FF 00 stands for the two zero bytes in front and 00 3C for the single literal byte. The blank
// byte at the end of the line is not stored at all.
const Bytes kStoredA{0xFF, 0x00, 0x00, 0x3C};
// FF FF FF at 1 bit: the leading edge on its own, then the pair.
const PlaneData kInkB = WholeLine({0xFF, 0xFF, 0xFF});
// 00 FF is the first byte as a literal of one, and FF FF is a run of two. Three equal bytes
// therefore do not become a single run of three.
const Bytes kStoredB{0x00, 0xFF, 0xFF, 0xFF};

// A page mode that has its own command, so each page of these tests starts with both the header
// and the page mode. Mode 10 would give the header alone.
constexpr std::int16_t kPageMode = 1;

Bytes PageStart(int bandHeight = 16) { return Cat({BandHeader(bandHeight), PageMode(kPageMode)}); }

// ---------------------------------------------------------------------------
// The first call of a page

TEST(BandProduction, FirstCallOfAPageWritesTheBandHeader) {
    struct Row {
        const char *what;
        std::int16_t pageMode;
        PlaneData plane;
        Bytes stream;
        int bandLine;
        Bytes slot0;
    };
    const Row rows[] = {
        {"page mode 1, ink at line 0", 1, kInkA, Cat({BandHeader(16), PageMode(1)}), 1, kStoredA},
        {"page mode 10, blank line", 10, NoInk(), BandHeader(16), 0, {}},
        {"page mode 2, blank line", 2, NoInk(), Cat({BandHeader(16), PageMode(2)}), 0, {}},
        {"page mode 7, ink", 7, kInkB, Cat({BandHeader(16), PageMode(7)}), 1, kStoredB},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(OnePlaneMode());
        ASSERT_EQ(host.Page(row.pageMode), kOutputDone);
        Bytes stream;
        ASSERT_EQ(host.Line(0, {row.plane}, &stream), kOutputDone);
        const std::vector<ListedChunk> chunks = ListedChunks(host.headerVar);
        ASSERT_EQ(chunks.size(), 1u);
        // The first and single entry must name the head chunk of the band chain itself, so the
        // host reads the job's own memory and not a copy.
        EXPECT_EQ(chunks[0].chunk, host.Context().bandChain.block);
        EXPECT_EQ(chunks[0].length, row.stream.size());
        EXPECT_TRUE(SameStream(stream, row.stream));
        EXPECT_EQ(host.Context().bandLine, row.bandLine);
        EXPECT_EQ(StoredSlot(host.Context(), 0, 0), row.slot0);
        EXPECT_EQ(host.Context().headerPending, 0);
        ASSERT_EQ(host.Complete(), kOutputDone);

        // A later line that neither completes nor closes a band: nothing.
        ASSERT_EQ(host.Line(1, {kInkA}), kOutputDone);
        // A call with nothing to write still hands back a valid header. Its count is 0 and its
        // list address stays in place, so a host may walk the list without a special case.
        EXPECT_EQ(ListedCount(host.headerVar), 0);
        EXPECT_EQ(ListedListRef(host.headerVar), host.Context().listBlock);
    }
}

// ---------------------------------------------------------------------------
// Whole pages, byte for byte

struct Step {
    std::int32_t line;
    std::vector<PlaneData> planes;
    Bytes stream;  // what this call hands back
};

// A page as a host sees it: the lines in call order with what each returns, then what the page end
// returns. Band height and plane count are stated beside the mode, so that a mode giving another
// shape is caught before the streams are compared.
struct PageRow {
    const char *what;
    SettingsFields mode;
    int bandHeight;
    int planeCount;
    std::vector<Step> steps;
    Bytes pageEnd;
};

// Both ends are included, so 0 to 31 gives 32 steps. The streams are left empty; the caller fills
// in those of the calls that hand something back, here the first line and the lines that complete
// a band.
std::vector<Step> InkOnLines(std::int32_t first, std::int32_t last, const PlaneData &plane) {
    std::vector<Step> steps;
    for (std::int32_t line = first; line <= last; ++line) steps.push_back({line, {plane}, {}});
    return steps;
}

std::vector<PageRow> PageRows() {
    std::vector<PageRow> rows;
    const SettingsFields one = OnePlaneMode();
    const SettingsFields four = FourBitPlanesMode();

    rows.push_back({"first ink at line 37: two blank bands, slot 5", one, 16, 1,
                    {{37, {kInkA}, PageStart()}},
                    Cat({Skip(2), PlaneList(1), BandData(Slots(16, {{5, kStoredA}}))})});
    // The skip is spelled out in bytes here, which checks the helper that the other rows use. The
    // count takes the last two bytes, high byte first.
    rows.push_back({"first ink at line 48: skip of three", one, 16, 1,
                    {{48, {kInkA}, PageStart()}},
                    Cat({{0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x03}, PlaneList(1),
                         BandData(Slots(16, {{0, kStoredA}}))})});
    rows.push_back({"ink at 3 and 40: band 0 written, band 1 blank, slot 8", one, 16, 1,
                    {{3, {kInkA}, PageStart()},
                     {40, {kInkB}, Cat({PlaneList(1), BandData(Slots(16, {{3, kStoredA}}))})}},
                    Cat({Skip(1), BandData(Slots(16, {{8, kStoredB}}))})});
    {
        PageRow row{"lines 0 to 31: two bands, the second without list", one, 16, 1, {}, {}};
        std::vector<Bytes> full(16, kStoredA);
        row.steps = InkOnLines(0, 31, kInkA);
        row.steps[0].stream = PageStart();
        row.steps[15].stream = Cat({PlaneList(1), BandData(full)});
        row.steps[31].stream = BandData(full);
        rows.push_back(row);
    }
    {
        PageRow row{"lines 0 to 15 on planes 0 and 2 of four", four, 16, 4, {}, {}};
        std::vector<Bytes> full(16, kStoredA);
        // The planes without ink still get their empty band data in the stream, so the order of
        // the planes alone tells which is which.
        for (std::int32_t line = 0; line < 16; ++line) row.steps.push_back({line, {kInkA, NoInk(), kInkA, NoInk()}, {}});
        row.steps[0].stream = PageStart();
        row.steps[15].stream = Cat({PlaneList(4), BandData(full), EmptyBandData(), BandData(full), EmptyBandData()});
        rows.push_back(row);
    }
    rows.push_back({"repeated line number takes the next slot", one, 16, 1,
                    {{5, {kInkA}, PageStart()}, {5, {kInkB}, {}}, {6, {kInkA}, {}}},
                    Cat({PlaneList(1), BandData(Slots(16, {{5, kStoredA}, {6, kStoredB}, {7, kStoredA}}))})});
    rows.push_back({"line below the last takes the next slot", one, 16, 1,
                    {{10, {kInkA}, PageStart()}, {4, {kInkB}, {}}, {5, {kInkA}, {}}},
                    Cat({PlaneList(1), BandData(Slots(16, {{10, kStoredA}, {11, kStoredB}, {12, kStoredA}}))})});
    rows.push_back({"a blank line costs no slot", one, 16, 1,
                    {{0, {kInkA}, PageStart()}, {1, {NoInk()}, {}}, {2, {kInkB}, {}}},
                    Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}, {2, kStoredB}}))})});
    rows.push_back({"partial band at page end: slot 2 of plane 0, band line 5", four, 16, 4,
                    {{2, {kInkA, NoInk(), NoInk(), NoInk()}, PageStart()}, {5, {NoInk(), NoInk(), NoInk(), NoInk()}, {}}},
                    Cat({PlaneList(4), BandData(Slots(16, {{2, kStoredA}})), EmptyBandData(), EmptyBandData(),
                         EmptyBandData()})});
    rows.push_back({"trailing blank lines close the band at page end", one, 16, 1,
                    {{3, {kInkA}, PageStart()}, {40, {NoInk()}, {}}},
                    Cat({PlaneList(1), BandData(Slots(16, {{3, kStoredA}}))})});
    {
        PageRow row{"page end after the last band was written", one, 16, 1, {}, {}};
        row.steps = InkOnLines(0, 15, kInkA);
        row.steps[0].stream = PageStart();
        row.steps[15].stream = Cat({PlaneList(1), BandData(std::vector<Bytes>(16, kStoredA))});
        row.steps.push_back({200, {NoInk()}, {}});
        rows.push_back(row);
    }
    rows.push_back({"page without ink", one, 16, 1, {{0, {NoInk()}, PageStart()}, {100, {NoInk()}, {}}}, {}});
    rows.push_back({"page without lines", one, 16, 1, {}, {}});
    // The position is 4 + 1120018 - 1 = 1120021 = 70001 x 16 + 5. One of those bands is band 0
    // with its ink, so 70000 are blank. One skip command carries at most 32767, hence three
    // commands: 2 x 32767 + 4466.
    rows.push_back({"70000 blank bands: skips of 32767, 32767, 4466", one, 16, 1,
                    {{3, {kInkA}, PageStart()},
                     {3 + 1120018, {kInkB}, Cat({PlaneList(1), BandData(Slots(16, {{3, kStoredA}}))})}},
                    Cat({{0x1B, 0x28, 0x65, 0x02, 0x00, 0x7F, 0xFF}, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x7F, 0xFF},
                         {0x1B, 0x28, 0x65, 0x02, 0x00, 0x11, 0x72}, BandData(Slots(16, {{5, kStoredB}}))})});
    {
        SettingsFields eight = OnePlaneMode();
        eight.bandSelector = 300;
        rows.push_back({"8-line bands: ink at 3 and 20", eight, 8, 1,
                        {{3, {kInkA}, PageStart(8)},
                         {20, {kInkB}, Cat({PlaneList(1), BandData(Slots(8, {{3, kStoredA}}))})}},
                        Cat({Skip(1), BandData(Slots(8, {{4, kStoredB}}))})});
    }
    return rows;
}

TEST(BandProduction, PagesGiveTheirStreamsByteForByte) {
    for (const PageRow &row : PageRows()) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(row.mode);
        ASSERT_EQ(host.Context().bandHeight, row.bandHeight);
        ASSERT_EQ(host.Context().planeCount, row.planeCount);
        ASSERT_EQ(host.Page(kPageMode), kOutputDone);
        for (const Step &step : row.steps) {
            SCOPED_TRACE("line " + std::to_string(step.line));
            EXPECT_TRUE(SameStream(host.LineDone(step.line, step.planes), step.stream));
            // An empty stream has to come with an empty list. Comparing bytes alone would let a
            // listed chunk of length 0 pass.
            EXPECT_EQ(ListedCount(host.headerVar), step.stream.empty() ? 0 : 1);
        }
        Bytes pageEnd;
        ASSERT_EQ(host.Flush(&pageEnd), kOutputDone);
        EXPECT_EQ(ListedCount(host.headerVar), row.pageEnd.empty() ? 0 : 1);
        EXPECT_TRUE(SameStream(pageEnd, row.pageEnd));
        ASSERT_EQ(host.Complete(), kOutputDone);
    }
}

// Counts of the gap accounting, seen inside the job after the line.
TEST(BandProduction, GapAccountingPlacesTheLine) {
    Host host;
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(kPageMode), kOutputDone);
    host.LineDone(37, {kInkA});
    // The two blank bands are counted but not yet written, and the next slot is 6 after the ink in
    // slot 5. The page-start flag is used up by this first line with ink.
    EXPECT_EQ(host.Context().pendingBlankBands, 2);
    EXPECT_EQ(host.Context().bandLine, 6);
    EXPECT_EQ(host.Context().lastLine, 37);
    EXPECT_EQ(host.Context().pageStartPending, 0);
    EXPECT_EQ(StoredSlot(host.Context(), 0, 5), kStoredA);
    host.LineDone(60, {NoInk()});
    // A blank line moves curLine alone. Its gap is settled later, by the next ink or the page end,
    // which is why lastLine and bandLine stay put.
    EXPECT_EQ(host.Context().curLine, 60);
    EXPECT_EQ(host.Context().lastLine, 37);
    EXPECT_EQ(host.Context().bandLine, 6);
}

// ---------------------------------------------------------------------------
// Stored lines

TEST(BandProduction, StoredLinesFollowTheTrimAndPackRules) {
    struct Row {
        const char *what;
        SettingsFields mode;
        int plane;
        PlaneData data;
        Bytes stored;
    };
    // Builds a plane from raw bytes. Width, left and right count pixels, and the bytes are held by
    // a shared pointer so that they live as long as any copy of the plane.
    auto line = [](Bytes bytes, std::int16_t width, std::int16_t left = 0, std::int16_t right = 0) {
        PlaneData plane;
        plane.bytes = std::make_shared<const Bytes>(std::move(bytes));
        plane.width = width;
        plane.left = left;
        plane.right = right;
        return plane;
    };
    SettingsFields fiveLevel;
    fiveLevel.groupCode = 29;
    fiveLevel.gradeCode = 15;
    // In the cut row, 24 pixels less 4 on either side leave 0F FF F0 of FF FF FF, stored as three
    // literals. In the row after it, left = 1 takes away the one inked pixel of the byte 80, so
    // the zero run covers both leading bytes and 01 is the sole literal.
    const Row rows[] = {
        {"blank bytes in front become a zero run", OnePlaneMode(), 0, line({0x00, 0x00, 0x3C, 0x00}, 32),
         {0xFF, 0x00, 0x00, 0x3C}},
        {"the leading edge stays a record of its own", OnePlaneMode(), 0, line({0xFF, 0xFF, 0xFF}, 24),
         {0x00, 0xFF, 0xFF, 0xFF}},
        {"left and right cut into the edge bytes", OnePlaneMode(), 0, line({0xFF, 0xFF, 0xFF}, 24, 4, 4),
         {0x00, 0x0F, 0x00, 0xFF, 0x00, 0xF0}},
        {"ink in front of the span is not examined", OnePlaneMode(), 0, line({0x80, 0x00, 0x01}, 24, 1),
         {0xFF, 0x00, 0x00, 0x01}},
        {"six-level stretch at byte 7: prefix FD 00", SixPlaneMode(), 0,
         line({0, 0, 0, 0, 0, 0, 0, 0x10}, 16), {0xFD, 0x00, 0x01, 0x01, 0x00}},
        {"six-level group 54 32 10 packs to F5 15", SixPlaneMode(), 1, line({0x54, 0x32, 0x10}, 6),
         {0x01, 0xF5, 0x15}},
        {"plane 3 of six is used as delivered", SixPlaneMode(), 3, line({0x00, 0xF0}, 4), {0x00, 0x00, 0x00, 0xF0}},
        {"five-level stretch at byte 7", fiveLevel, 2, line({0, 0, 0, 0, 0, 0, 0, 0x02, 0x33, 0x20}, 20),
         {0xFD, 0x00, 0x02, 0x00, 0x5B, 0x40}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(row.mode);
        ASSERT_EQ(host.Page(kPageMode), kOutputDone);
        const int planes = host.Context().planeCount;
        // Planes left at their default have no data and count as blank. Just one plane per row has
        // ink, so a line packed by another plane's rule shows up at once.
        std::vector<PlaneData> input(static_cast<std::size_t>(planes));
        input[static_cast<std::size_t>(row.plane)] = row.data;
        host.LineDone(0, input);
        // The stored form is checked in the job's own slot first and then as part of the page end,
        // so a fault in packing can be told from one in writing the band.
        EXPECT_EQ(StoredSlot(host.Context(), row.plane, 0), row.stored);
        Bytes expected = PlaneList(planes);
        for (int j = 0; j < planes; ++j) {
            expected = Cat({expected, j == row.plane ? BandData(Slots(16, {{0, row.stored}})) : EmptyBandData()});
        }
        EXPECT_TRUE(SameStream(host.FlushDone(), expected));
    }
}

TEST(BandProduction, PlanesWithoutExaminedPixelsAreNotRead) {
    Host host;
    host.Start(FourBitPlanesMode());
    ASSERT_EQ(host.Page(kPageMode), kOutputDone);
    // The data address of plane 1 names no memory: a span of no pixels, or
    // a span the trimming refuses, must leave it unread.
    BandInput input = MakeInput(0, {kInkA});
    PlaneLine unread;
    unread.data = 0x10;
    // A left margin as wide as the line leaves 64 - 64 = 0 pixels. The same record is then changed
    // for planes 2 and 3: a negative margin, and after that a right margin of 9 on a line of 8
    // pixels.
    unread.width = 64;
    unread.left = 64;
    unread.right = 0;
    std::memcpy(&input.planes[1], &unread, sizeof unread);
    unread.left = -1;
    std::memcpy(&input.planes[2], &unread, sizeof unread);
    unread.width = 8;
    unread.left = 0;
    unread.right = 9;
    std::memcpy(&input.planes[3], &unread, sizeof unread);
    // Spans that the trimming refuses make the plane blank; they do not make the call fail. Plane
    // 0 is still stored and the page goes on.
    ASSERT_EQ(OutputProduceTwo(&host.context, &input, &host.headerVar), kOutputDone);
    ASSERT_EQ(host.Complete(), kOutputDone);
    EXPECT_TRUE(SameStream(host.FlushDone(), Cat({PlaneList(4), BandData(Slots(16, {{0, kStoredA}})),
                                                  EmptyBandData(), EmptyBandData(), EmptyBandData()})));
}

// ---------------------------------------------------------------------------
// Blank-line arithmetic on the signed 32-bit line numbers

TEST(BandProduction, HugeAndWrappingGapsGiveTheLoopResult) {
    struct Row {
        const char *what;
        std::vector<Step> steps;
        Bytes pageEnd;
    };
    const std::int64_t bands = 2000000000 / 16;  // blank bands before line 2e9
    std::vector<Row> rows = {
        {"first ink at line 2,000,000,000",
         {{2000000000, {kInkA}, PageStart()}},
         Cat({Skip(bands), PlaneList(1), BandData(Slots(16, {{0, kStoredA}}))})},
        {"ink at 0 and 2,000,000,000",
         {{0, {kInkA}, PageStart()},
          {2000000000, {kInkB}, Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}}))})}},
         Cat({Skip(bands - 1), BandData(Slots(16, {{0, kStoredB}}))})},
        {"trailing blank lines up to 2,000,000,000",
         {{0, {kInkA}, PageStart()}, {2000000000, {NoInk()}, {}}},
         Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}}))})},
        {"first ink at the largest line number: the gap wraps negative",
         {{2147483647, {kInkA}, PageStart()}},
         Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}}))})},
        {"from -2e9 to 2e9 the gap wraps negative: next slot",
         {{-2000000000, {kInkA}, PageStart()}, {2000000000, {kInkB}, {}}},
         Cat({PlaneList(1), BandData(Slots(16, {{0, kStoredA}, {1, kStoredB}}))})},
        // Slots 0 to 14 filled from line -100, then a gap of the largest
        // 32-bit value: the band position 15 + 2147483646 lies beyond 32 bits
        // and must neither wrap nor overrun; it is band 134217728, slot 13.
        {"band position beyond 32 bits", {}, Cat({Skip(134217727), BandData(Slots(16, {{13, kStoredB}}))})},
        // At 2e9: pos = 5 + (2e9 - 100) - 1 = 16 x 124999994, so band 6 goes
        // out and 124999993 blank bands follow. At -2e9 the gap -4e9 wraps to
        // 294967296 = 16 x 18435456: band 0 of that stretch goes out, then
        // 18435455 blank bands.
        {"from 2e9 down to -2e9 the gap wraps positive",
         {{100, {kInkA}, PageStart()},
          {2000000000, {kInkB}, Cat({Skip(6), PlaneList(1), BandData(Slots(16, {{4, kStoredA}}))})},
          {-2000000000, {kInkA}, Cat({Skip(124999993), BandData(Slots(16, {{0, kStoredB}}))})}},
         Cat({Skip(18435455), BandData(Slots(16, {{0, kStoredA}}))})},
    };
    {
        // Picks the row without steps by its place, second from the end. A row added or moved
        // behind it in the table means adapting this index.
        Row &row = rows[rows.size() - 2];
        std::vector<Bytes> filled(16, kStoredA);
        // Lines -100 to -86 are 15 lines and fill slots 0 to 14, so slot 15 of the band that goes
        // out is empty.
        filled[15].clear();
        for (std::int32_t line = -100; line <= -86; ++line) row.steps.push_back({line, {kInkA}, {}});
        row.steps.front().stream = PageStart();
        row.steps.push_back({-86 + 2147483647, {kInkB}, Cat({PlaneList(1), BandData(filled)})});
    }
    // Whether the gaps cost constant time is the page benchmark's to show
    // (its blank pages); a clock read here would fail on a loaded machine.
    constexpr int kPages = 6;
    for (int page = 0; page < kPages; ++page) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.what);
            Host host;
            host.Start(OnePlaneMode());
            ASSERT_EQ(host.Page(kPageMode), kOutputDone);
            for (const Step &step : row.steps) {
                EXPECT_TRUE(SameStream(host.LineDone(step.line, step.planes), step.stream)) << "line " << step.line;
            }
            EXPECT_TRUE(SameStream(host.FlushDone(), row.pageEnd));
        }
    }
}

// The gap accounting, written as the loop over bands it stands for, for a
// one-plane job whose lines carry either of two stored forms or nothing.
class LoopModel {
public:
    explicit LoopModel(int bandHeight) : bandHeight_(bandHeight), slots_(static_cast<std::size_t>(bandHeight)) {}

    // A null pointer stands for a blank line. The order matters: the header and curLine_ are
    // settled for blank lines too, while the gap is worked out only when there is ink. Between
    // calls bandLine_ stays below bandHeight_, because a band that fills up is sent out at once.
    void Line(std::int32_t line, const Bytes *stored) {
        if (first_) stream_ = Cat({stream_, PageStart(bandHeight_)});
        first_ = false;
        curLine_ = line;
        if (stored == nullptr) return;
        // The difference is formed in 64 bits and then cut to 32, so it wraps as the job's
        // arithmetic does without signed overflow in the model itself.
        std::int32_t gap = Wrap(static_cast<std::int64_t>(curLine_) - lastLine_);
        if (pageStart_) {
            pageStart_ = false;
            gap = Wrap(static_cast<std::int64_t>(gap) + 1);
        }
        if (gap != 0 && gap <= 1) lastLine_ = line;
        if (gap >= 2) {
            // Kept in 64 bits, as the slot plus a gap near the 32-bit limit would overflow. The
            // turns of the loop after it are what the job has to match: the first may write the
            // open band, the later ones only count blank bands, and the remainder is the slot.
            std::int64_t pos = bandLine_ + static_cast<std::int64_t>(gap) - 1;
            for (; pos >= bandHeight_; pos -= bandHeight_) EmitBand();
            bandLine_ = static_cast<int>(pos);
            lastLine_ = line;
        }
        slots_[static_cast<std::size_t>(bandLine_)] = *stored;
        hasData_ = true;
        if (++bandLine_ == bandHeight_) EmitBand();
    }

    // Unlike in Line, nothing is added for the page start. A rest below a full band is sent out
    // too, but without data it only raises the count, so a page of blank lines ends without bytes.
    void PageEnd() {
        const std::int32_t gap = Wrap(static_cast<std::int64_t>(curLine_) - lastLine_);
        if (gap >= 2) {
            std::int64_t pos = bandLine_ + static_cast<std::int64_t>(gap) - 1;
            for (; pos >= bandHeight_; pos -= bandHeight_) EmitBand();
            bandLine_ = static_cast<int>(pos);
        }
        if (bandLine_ != 0) EmitBand();
    }

    const Bytes &Stream() const { return stream_; }

private:
    // Keeps the low 32 bits and reads them as a signed number: 4000000000 becomes 4000000000 -
    // 4294967296 = -294967296.
    static std::int32_t Wrap(std::int64_t value) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    }

    // A band without data has no slot filled: it is only counted.
    void EmitBand() {
        // Reset before the early return, so that a blank band leaves the slot at 0 as well.
        // Callers inside a loop set it to the remainder afterwards.
        bandLine_ = 0;
        if (!hasData_) {
            ++pending_;
            return;
        }
        // The order within the stream is fixed: the held-back skips, the plane list once per page,
        // then the data. With no blank bands pending the skip adds no bytes.
        stream_ = Cat({stream_, Skip(pending_), listPending_ ? PlaneList(1) : Bytes{}, BandData(slots_)});
        pending_ = 0;
        listPending_ = false;
        for (Bytes &slot : slots_) slot.clear();
        hasData_ = false;
    }

    int bandHeight_;
    std::vector<Bytes> slots_;
    Bytes stream_;
    bool first_ = true;
    bool pageStart_ = true;
    bool hasData_ = false;
    bool listPending_ = true;
    std::int32_t curLine_ = 0;
    std::int32_t lastLine_ = 0;
    int bandLine_ = 0;
    // Wide enough for the blank bands of many large gaps in a row, since it is cleared only when a
    // band with data goes out.
    std::int64_t pending_ = 0;
};

TEST(BandProduction, RandomPagesMatchTheBandLoop) {
    constexpr std::uint32_t kSeed = 20261218;
    // The generator's raw numbers are laid down by the standard, and the test takes remainders
    // instead of library distributions. A given seed thus yields the same pages on each platform.
    std::mt19937 random(kSeed);
    for (int page = 0; page < 60; ++page) {
        const int bandHeight = page % 3 == 2 ? 8 : 16;
        SettingsFields mode = OnePlaneMode();
        if (bandHeight == 8) mode.bandSelector = 300;
        Host host;
        host.Start(mode);
        ASSERT_EQ(host.Page(kPageMode), kOutputDone);
        LoopModel model(bandHeight);
        Bytes got;
        // Starts between -5 and 34, so that pages also begin on negative lines, on line -1 with
        // its gap of 0, and beyond the first band.
        std::int32_t line = static_cast<std::int32_t>(random() % 40) - 5;
        std::string history;
        const int lines = 20 + static_cast<int>(random() % 200);
        for (int i = 0; i < lines; ++i) {
            // Both numbers are drawn up front, although kind is used only after the line has been
            // handed in. Changing the order or number of draws changes all pages that follow for
            // the same seed.
            const std::uint32_t kind = random() % 100;
            const std::uint32_t ink = random() % 4;
            const Bytes *stored = ink == 0 ? nullptr : (ink == 1 ? &kStoredB : &kStoredA);
            history.push_back(' ');
            history.append(std::to_string(line));
            if (ink == 0) history.push_back('b');  // blank line
            model.Line(line, stored);
            const Bytes stream = host.LineDone(line, {ink == 0 ? NoInk() : (ink == 1 ? kInkB : kInkA)});
            got = Cat({got, stream});
            // Half of the steps go to the next line, a tenth repeat the line, a tenth go back by
            // up to 29, a fifth jump 2 to 61 ahead and a tenth jump by up to 2999999. With at most
            // 219 lines the number stays below 660 million, so the test's own addition cannot
            // overflow.
            if (kind < 50) line += 1;
            else if (kind < 60) line += 0;
            else if (kind < 70) line -= static_cast<std::int32_t>(random() % 30);
            else if (kind < 90) line += 2 + static_cast<std::int32_t>(random() % 60);
            else line += static_cast<std::int32_t>(random() % 3000000);
        }
        model.PageEnd();
        got = Cat({got, host.FlushDone()});
        // Prints all line numbers, with b for blank ones, so that a failing page can be rebuilt by
        // hand without running the generator.
        ASSERT_TRUE(SameStream(got, model.Stream()))
            << "seed " << kSeed << " page " << page << " band height " << bandHeight << " lines" << history;
    }
}

// ---------------------------------------------------------------------------
// Lines a band cannot carry are refused before anything happens

TEST(BandProduction, OverlongLineIsRefusedBeforeAnyEffect) {
    // One byte more than the 4096 that a slot holds; the longest permitted line is used further
    // down to show the limit from the other side.
    const LineAndStored tooLong = PlainLineOfStoredLength(4097);
    const LineAndStored longest = PlainLineOfStoredLength(4096);
    struct Row {
        const char *what;
        std::function<void(Host &)> before;  // lines handed in first
        std::vector<PlaneData> planes;
    };
    // The long line sits on a different plane each time. In the second row planes 0 and 1 are fine
    // but must not be stored either, so all planes have to be measured before the first is kept.
    // In the third the position is 2 + 39 - 1 = 40, and the open band must not go out for a line
    // that is then refused.
    const Row rows[] = {
        {"first call of the page", [](Host &) {}, {tooLong.plane, NoInk(), NoInk(), NoInk()}},
        {"later call, other planes fine", [&](Host &h) { h.LineDone(0, {kInkA}); },
         {kInkA, kInkB, tooLong.plane, NoInk()}},
        {"call whose gap would close a band",
         [&](Host &h) {
             h.LineDone(0, {kInkA});
             h.LineDone(1, {kInkB});
         },
         {NoInk(), NoInk(), NoInk(), tooLong.plane}},
    };
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(FourBitPlanesMode());
        ASSERT_EQ(host.Page(kPageMode), kOutputDone);
        row.before(host);
        const JobState before = Observe(host);
        const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
        std::uintptr_t out = 0x4321;
        const BandInput input = MakeInput(40, row.planes);
        EXPECT_EQ(OutputProduceTwo(&host.context, &input, &out), kOutputRefused);
        EXPECT_EQ(out, 0x4321u);
        EXPECT_TRUE(Observe(host) == before);
        if (counted) {
            EXPECT_EQ(LiveBlocks(), liveBefore);
        }
    }

    // After the refusal the page goes on as if the line had not come; the
    // longest line a slot holds is taken.
    Host host;
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(kPageMode), kOutputDone);
    std::uintptr_t out = 0;
    const BandInput input = MakeInput(0, {tooLong.plane});
    ASSERT_EQ(OutputProduceTwo(&host.context, &input, &out), kOutputRefused);
    // The header is still owed and the state still 3, so the host owes no completion for the
    // refused line. The next accepted line brings the header.
    EXPECT_EQ(host.Context().headerPending, 1);
    EXPECT_EQ(host.State().state, 3);
    EXPECT_TRUE(SameStream(host.LineDone(2, {longest.plane}), PageStart()));
    EXPECT_TRUE(SameStream(host.FlushDone(), Cat({PlaneList(1), BandData(Slots(16, {{2, longest.stored}}))})));
}

// A plane's band data counts every slot's bytes plus its line end and must
// fit the 16-bit length: 15 lines of 4096 and one of 4079 make 65535.
TEST(BandProduction, BandDataBeyondItsLengthFieldIsRefused) {
    const LineAndStored longest = PlainLineOfStoredLength(4096);
    // Fifteen lines cost 15 x 4097 = 61455 bytes. With 4079 + 1 more the band holds 65535, the
    // largest 16-bit value; 4080 makes it 65536. Both lines fit a slot, so the refusal comes from
    // the sum alone.
    const LineAndStored fits = PlainLineOfStoredLength(4079);
    const LineAndStored overflows = PlainLineOfStoredLength(4080);
    Host host;
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(kPageMode), kOutputDone);
    for (int line = 0; line < 15; ++line) host.LineDone(line, {longest.plane});
    const JobState before = Observe(host);
    std::uintptr_t out = 0x55;
    const BandInput input = MakeInput(15, {overflows.plane});
    EXPECT_EQ(OutputProduceTwo(&host.context, &input, &out), kOutputRefused);
    EXPECT_EQ(out, 0x55u);
    EXPECT_TRUE(Observe(host) == before);

    std::vector<Bytes> slots(15, longest.stored);
    slots.push_back(fits.stored);
    const Bytes band = BandData(slots);
    // Guards the expected value itself: the two length bytes must both be FF, or the lines no
    // longer reach the limit this test is about.
    ASSERT_EQ(band[3], 0xFF);
    ASSERT_EQ(band[4], 0xFF);
    EXPECT_TRUE(SameStream(host.LineDone(15, {fits.plane}), Cat({PlaneList(1), band})));
}

// The same lines, but the last one's gap first writes the full band: the
// line is measured against the band it goes into, and taken.
TEST(BandProduction, LineIsMeasuredAgainstTheBandItGoesInto) {
    const LineAndStored longest = PlainLineOfStoredLength(4096);
    Host host;
    host.Start(OnePlaneMode());
    ASSERT_EQ(host.Page(kPageMode), kOutputDone);
    for (int line = 0; line < 15; ++line) host.LineDone(line, {longest.plane});
    std::vector<Bytes> slots(15, longest.stored);
    slots.emplace_back();
    EXPECT_TRUE(SameStream(host.LineDone(16, {longest.plane}), Cat({PlaneList(1), BandData(slots)})));
    EXPECT_TRUE(SameStream(host.FlushDone(), BandData(Slots(16, {{0, longest.stored}}))));
}

}  // namespace
}  // namespace qz::test
