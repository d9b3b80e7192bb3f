// SPDX-License-Identifier: Apache-2.0
// The band output chain as the host sees it: where the room tests move a
// command or line into a new chunk, and that the listed chunks always join
// into the exact stream.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/host_fixture.h"

namespace qz::test {
namespace {

const PlaneData kInkA = WholeLine({0x00, 0x00, 0x3C, 0x00});
const Bytes kStoredA{0xFF, 0x00, 0x00, 0x3C};

std::vector<std::uint16_t> Lengths(const std::vector<ListedChunk> &chunks) {
    std::vector<std::uint16_t> lengths;
    for (const ListedChunk &chunk : chunks) lengths.push_back(chunk.length);
    return lengths;
}

Bytes ChunkBytes(const ListedChunk &chunk) {
    const auto *data = reinterpret_cast<const std::uint8_t *>(chunk.chunk);
    return Bytes(data, data + chunk.length);
}

// Seven lines of 4092 bytes and one of `lastLength` in slots 0 to 7.
std::vector<LineAndStored> EightLines(int lastLength) {
    std::vector<LineAndStored> lines(7, PlainLineOfStoredLength(4092));
    lines.push_back(PlainLineOfStoredLength(lastLength));
    return lines;
}

// Four planes, plane 0 with the eight lines; the page end writes plane
// list (9), plane 0's command (5 + lengths + 16) and three empty commands of
// 5 bytes. With 4088 the second head ends at 32767; with 4089 it starts a
// chunk.
TEST(ChunkChain, BandDataHeadAtTheFillLimit) {
    struct Row {
        const char *what;
        int lastLength;
        std::vector<std::uint16_t> lengths;
    };
    const Row rows[] = {
        {"fill 32762: the head still fits", 4088, {32767, 10}},
        {"fill 32763: the head starts a new chunk", 4089, {32763, 15}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(FourBitPlanesMode());
        ASSERT_EQ(host.Page(10), kOutputDone);
        const std::vector<LineAndStored> lines = EightLines(row.lastLength);
        std::vector<Bytes> slots(16);
        for (int line = 0; line < 8; ++line) {
            host.LineDone(line, {lines[static_cast<std::size_t>(line)].plane});
            slots[static_cast<std::size_t>(line)] = lines[static_cast<std::size_t>(line)].stored;
        }
        ASSERT_EQ(host.Flush(), kOutputDone);
        const std::vector<ListedChunk> chunks = ListedChunks(host.headerVar);
        EXPECT_EQ(Lengths(chunks), row.lengths);
        EXPECT_TRUE(SameStream(ListedStream(host.headerVar),
                               Cat({PlaneList(4), BandData(slots), EmptyBandData(), EmptyBandData(), EmptyBandData()})));
        ASSERT_EQ(host.Complete(), kOutputDone);
    }
}

// One plane: plane list (6) and head (5), lines in slots 0 to 7, then a
// line of 100 bytes in slot 8 and seven empty slots. The 100-byte line
// needs 101 bytes of room.
TEST(ChunkChain, LineAtTheFillLimitAndBandDataAcrossChunks) {
    struct Row {
        const char *what;
        int lastLength;
        std::vector<std::uint16_t> lengths;
        bool lineMoves;
    };
    const Row rows[] = {
        {"fill 32666: the line fits exactly", 4003, {32767, 7}, false},
        {"fill 32667: the line moves on", 4004, {32667, 108}, true},
    };
    const LineAndStored hundred = PlainLineOfStoredLength(100);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(OnePlaneMode());
        ASSERT_EQ(host.Page(10), kOutputDone);
        const std::vector<LineAndStored> lines = EightLines(row.lastLength);
        std::vector<Bytes> slots(16);
        for (int line = 0; line < 8; ++line) {
            host.LineDone(line, {lines[static_cast<std::size_t>(line)].plane});
            slots[static_cast<std::size_t>(line)] = lines[static_cast<std::size_t>(line)].stored;
        }
        host.LineDone(8, {hundred.plane});
        slots[8] = hundred.stored;
        ASSERT_EQ(host.Flush(), kOutputDone);
        const std::vector<ListedChunk> chunks = ListedChunks(host.headerVar);
        ASSERT_EQ(Lengths(chunks), row.lengths);
        // The length field stays in the first chunk and counts all lines.
        const Bytes expected = Cat({PlaneList(1), BandData(slots)});
        EXPECT_TRUE(SameStream(ListedStream(host.headerVar), expected));
        const Bytes first = ChunkBytes(chunks[0]);
        EXPECT_EQ(first[9], expected[9]);
        EXPECT_EQ(first[10], expected[10]);
        Bytes secondStart = hundred.stored;
        secondStart.push_back(0x80);
        if (!row.lineMoves) secondStart = Bytes(7, 0x80);
        const Bytes second = ChunkBytes(chunks[1]);
        EXPECT_TRUE(SameStream(Bytes(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(secondStart.size())),
                               secondStart));
        ASSERT_EQ(host.Complete(), kOutputDone);
    }
}

// A skip command needs 14 bytes of room. Band 0 (lines 0 to 7, 8 empty
// slots) ends at 27 + lengths; line 63 then closes it, counts two blank
// bands and completes band 3, whose skip comes first.
TEST(ChunkChain, SkipCommandAtTheFillLimit) {
    struct Row {
        const char *what;
        int lastLength;
        std::vector<std::uint16_t> lengths;
    };
    // 32753 + 7 (skip) + 5 (head) + 2 empty slots = 32767; then 13 empty
    // slots and line 63 (4 + 1) follow in the next chunk.
    // 32754: the skip, the head and all 16 slots of band 3 move on.
    const Row rows[] = {
        {"fill 32753: the skip fits", 4082, {32767, 13 + 5}},
        {"fill 32754: the skip starts a new chunk", 4083, {32754, 7 + 5 + 15 + 5}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Host host;
        host.Start(OnePlaneMode());
        ASSERT_EQ(host.Page(10), kOutputDone);
        const std::vector<LineAndStored> lines = EightLines(row.lastLength);
        std::vector<Bytes> slots(16);
        for (int line = 0; line < 8; ++line) {
            host.LineDone(line, {lines[static_cast<std::size_t>(line)].plane});
            slots[static_cast<std::size_t>(line)] = lines[static_cast<std::size_t>(line)].stored;
        }
        ASSERT_EQ(host.Line(63, {kInkA}), kOutputDone);
        EXPECT_EQ(Lengths(ListedChunks(host.headerVar)), row.lengths);
        EXPECT_TRUE(SameStream(ListedStream(host.headerVar),
                               Cat({PlaneList(1), BandData(slots), Skip(2), BandData(Slots(16, {{15, kStoredA}}))})));
        ASSERT_EQ(host.Complete(), kOutputDone);
    }
}

// With 8-line bands the first line with ink can follow more than 150
// million blank bands: thousands of skip commands behind the band header
// (12) and page mode (7). 4676 skips end at 32751, 4677 at 32758, where the
// plane list's 11 bytes of room are missing; the 4678th skip needs 14.
TEST(ChunkChain, SkipsAndPlaneListAtTheFillLimit) {
    struct Row {
        const char *what;
        std::int64_t blankBands;
        std::vector<std::uint16_t> lengths;
    };
    const std::int64_t kMax = 32767;
    const Row rows[] = {
        {"4676 skips: the plane list fits", 4676 * kMax, {32767, 7}},
        {"4677 skips: the plane list moves on", 4677 * kMax, {32758, 6 + 5 + 12}},
        {"4678 skips: the last skip moves on", 4677 * kMax + 1, {32758, 7 + 6 + 5 + 12}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SettingsFields mode = OnePlaneMode();
        mode.bandSelector = 300;
        Host host;
        host.Start(mode);
        ASSERT_EQ(host.Page(1), kOutputDone);
        const std::int32_t line = static_cast<std::int32_t>(row.blankBands * 8 + 7);
        ASSERT_EQ(host.Line(line, {kInkA}), kOutputDone);
        EXPECT_EQ(Lengths(ListedChunks(host.headerVar)), row.lengths);
        EXPECT_TRUE(SameStream(ListedStream(host.headerVar),
                               Cat({BandHeader(8), PageMode(1), Skip(row.blankBands), PlaneList(1),
                                    BandData(Slots(8, {{7, kStoredA}}))})));
        ASSERT_EQ(host.Complete(), kOutputDone);
    }
}

// Eight six-level planes with lines of 4096 stored bytes: one band is about
// half a megabyte and cannot be listed in 16 chunks.
TEST(ChunkChain, ACallFillingMoreThanSixteenChunksListsThemAll) {
    const LineAndStored longest = SixLevelLineOfGroups(2032);  // 4064 packed bytes
    const LineAndStored last = SixLevelLineOfGroups(2000);     // 4000 packed bytes
    ASSERT_EQ(longest.stored.size(), 4096u);
    ASSERT_EQ(last.stored.size(), 4032u);
    Host host;
    host.Start(EightSixLevelMode());
    ASSERT_EQ(host.Context().planeCount, 8);
    ASSERT_EQ(host.Page(10), kOutputDone);
    for (int line = 0; line < 15; ++line) host.LineDone(line, std::vector<PlaneData>(8, longest.plane));
    const bool counted = AllocControlAvailable();  // the shipped memory counts nothing
    const std::int64_t liveBefore = counted ? LiveBlocks() : 0;
    ASSERT_EQ(host.Line(15, std::vector<PlaneData>(8, last.plane)), kOutputDone);

    const std::vector<ListedChunk> chunks = ListedChunks(host.headerVar);
    EXPECT_GT(chunks.size(), 16u);
    EXPECT_EQ(ListedListRef(host.headerVar), host.Context().listBlock);
    std::set<std::uintptr_t> distinct;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_NE(chunks[i].chunk, 0u);
        EXPECT_LE(chunks[i].length, 32767);
        // A chunk is left only when a whole line of 4097 bytes does not fit.
        if (i + 1 < chunks.size()) {
            EXPECT_GT(chunks[i].length, 32767 - 4097) << "chunk " << i;
        }
        distinct.insert(chunks[i].chunk);
    }
    EXPECT_EQ(distinct.size(), chunks.size());
    EXPECT_EQ(chunks[0].chunk, host.Context().bandChain.block);

    std::vector<Bytes> slots(15, longest.stored);
    slots.push_back(last.stored);
    Bytes expected = PlaneList(8);
    for (int plane = 0; plane < 8; ++plane) expected = Cat({expected, BandData(slots)});
    EXPECT_TRUE(SameStream(ListedStream(host.headerVar), expected));

    ASSERT_EQ(host.Complete(), kOutputDone);
    if (counted) {
        EXPECT_LT(LiveBlocks(), liveBefore + 2);  // only a grown list may stay
    }
    EXPECT_EQ(host.Context().bandChain.nextBlock, 0u);
    EXPECT_TRUE(SameStream(host.FlushDone(), {}));
}

}  // namespace
}  // namespace qz::test
