// SPDX-License-Identifier: Apache-2.0
// The decoder against streams written out byte by byte from the command,
// run-length and packing formats.
#include "tools/decoder/stream_decoder.h"

#include "tests/tools/decoder/stream_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qzout {
namespace {

using test::Bytes;

// Gives the first `planes` entries of the format the same plain conversion, bit depth and level
// count. Entries past that are not set here, and `planeCount` says how many count, so a test
// stream must carry one band command per plane, as the four-plane CMYK streams below do.
DecodeFormat PlainFormat(int planes, int bits, int levels) {
    DecodeFormat format;
    format.planeCount = planes;
    for (int i = 0; i < planes; ++i)
        format.planes[static_cast<std::size_t>(i)] = {qz::ConversionKind::kPlain, bits, levels};
    return format;
}

// One packed plane, four bits a pixel. The level count follows the kind: 5 for `kFiveLevel` and 6
// for whatever else is passed, so this is meant for the two packed kinds only; plain lines go
// through `PlainFormat`.
DecodeFormat PackedFormat(qz::ConversionKind kind) {
    DecodeFormat format;
    format.planeCount = 1;
    format.planes[0] = {kind, 4, kind == qz::ConversionKind::kFiveLevel ? 5 : 6};
    return format;
}

// The pixels of a plain 1-bit line given as bytes.
std::vector<std::uint8_t> Bits(const Bytes &bytes) {
    std::vector<std::uint8_t> pixels;
    for (const std::uint8_t byte : bytes) {
        // The leftmost pixel is the highest bit, so k runs downwards: 0x11 becomes 0 0 0 1 0 0 0
        // 1. Each byte gives eight pixels, zeros included, which makes the result's length part of
        // what the tests compare.
        for (int k = 7; k >= 0; --k) pixels.push_back(static_cast<std::uint8_t>(byte >> k & 1));
    }
    return pixels;
}

// Checks position and content together: the band's first line comes from the skip count times the
// band height, and the line within it from the slot. The run-length control bytes work as follows:
// 0x00 to 0x7F announce that many plus one literal bytes, 0x81 to 0xFF repeat the next byte 257
// minus the control times, and 0x80 ends the line. So 0xFD repeats 257 - 253 = 4 times and 0x06
// announces 7 literals.
TEST(StreamDecoder, PlacesALineByBandHeightSkipAndSlot) {
    // 16-line bands, three blank bands skipped, then a band whose slot 3
    // holds a 10-byte coded line: 4 zero bytes, then 7 literal bytes.
    const Bytes line{0xFD, 0x00, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const Bytes band = test::BandWithLine(16, 3, line);
    ASSERT_EQ(band.size(), 5u + 26u);
    EXPECT_EQ(band[3], 0x1A);  // 15 line ends + 10 bytes + its own line end
    const Bytes stream =
        test::Join({test::BandHeader(16), test::PageMode(0x01), test::Skip(3), test::PlaneList("K"), band});

    const DecodedStream decoded = DecodeStream(stream, PlainFormat(1, 1, 2));
    // The message after `<<` is evaluated only when the assertion fails, that is when there is a
    // fault, so the dereference never meets an empty one.
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    ASSERT_EQ(decoded.pages.size(), 1u);
    const DecodedPage &page = decoded.pages[0];
    EXPECT_EQ(page.bandHeight, 16);
    EXPECT_EQ(page.pageMode, 0x01);
    EXPECT_EQ(page.planeLetters, "K");
    ASSERT_EQ(page.bands.size(), 1u);
    EXPECT_EQ(page.bands[0].firstLine, 48);
    EXPECT_EQ(page.lineCount, 64);
    const auto *levels = page.LineLevels(0, 51);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(*levels, Bits({0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    ASSERT_NE(page.LineLevels(0, 50), nullptr);
    EXPECT_TRUE(page.LineLevels(0, 50)->empty());
    EXPECT_EQ(page.LineLevels(0, 47), nullptr);
    EXPECT_EQ(page.LineLevels(0, 64), nullptr);
    // The 4 repeated and 7 literal bytes make 11 bytes, or 88 one-bit pixels.
    EXPECT_EQ(decoded.widestLine, 88);

    ASSERT_EQ(decoded.commands.size(), 6u);
    const char letters[] = {'I', 'J', 'r', 'e', 'L', 'F'};
    // Each command takes five bytes plus its parameters, so the sizes before the band are 6, 6, 7,
    // 7 and 6, which add up to these offsets.
    const std::size_t offsets[] = {0, 6, 12, 19, 26, 32};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(decoded.commands[i].letter, letters[i]);
        EXPECT_EQ(decoded.commands[i].offset, offsets[i]);
    }
    EXPECT_EQ(decoded.commands[3].value, 3);
    EXPECT_EQ(decoded.commands[5].lines, 16);
}

// The ink's extent leaves out what a line or a band carries beyond its
// last inked pixel or line: blank bits of the last byte, blank bytes
// written out, the blank lines after the last inked one in its band.
TEST(StreamDecoder, InkExtentEndsAtTheLastInkedPixelAndLine) {
    struct Row {
        const char *shows;
        Bytes stream;
        int widestLine, inkWidth;
        std::int64_t longestPage, inkLines;
    };
    // clang-format off
    const Row rows[] = {
        {"one pixel in the first of three bytes", test::Join({test::BandHeader(8), test::PlaneList("K"),
             test::BandWithLine(8, 2, {0x02, 0x80, 0x00, 0x00})}), 24, 1, 8, 3},
        {"the last bit of a byte", test::Join({test::BandHeader(8), test::PlaneList("K"),
             test::BandWithLine(8, 7, {0x00, 0x01})}), 8, 8, 8, 8},
        {"a band of blank bytes after the inked one", test::Join({test::BandHeader(8), test::PlaneList("K"),
             test::BandWithLine(8, 0, {0x00, 0x10}), test::BandWithLine(8, 5, {0x01, 0x00, 0x00})}),
         16, 4, 16, 1},
        {"the longest page is not the most inked", test::Join({test::BandHeader(8), test::PlaneList("K"),
             test::BandWithLine(8, 4, {0x00, 0xFF}), test::BandHeader(8), test::Skip(2), test::PlaneList("K"),
             test::BandWithLine(8, 0, {0x00, 0x00})}), 8, 8, 24, 5},
        {"no ink at all", test::Join({test::BandHeader(8), test::PlaneList("K"),
             test::BandWithLine(8, 0, {0x00, 0x00})}), 8, 0, 8, 0},
    };
    // clang-format on
    const DecodeFormat format = PlainFormat(1, 1, 2);  // the decoder keeps a reference to it
    for (const Row &row : rows) {
        StreamDecoder decoder(format);
        decoder.Feed(row.stream);
        ASSERT_TRUE(decoder.Finish()) << row.shows << ": " << decoder.Fault()->message;
        const StreamTotals &totals = decoder.Totals();
        EXPECT_EQ(totals.widestLine, row.widestLine) << row.shows;
        EXPECT_EQ(totals.inkWidth, row.inkWidth) << row.shows;
        EXPECT_EQ(totals.longestPage, row.longestPage) << row.shows;
        EXPECT_EQ(totals.inkLines, row.inkLines) << row.shows;
    }
}

// Run-length records are undone first and the resulting bytes are then cut into pixels. With four
// bits a pixel, 0x8F gives 8 then 15, where the one-bit rows get eight pixels from each byte.
TEST(StreamDecoder, DecodesPlainLinesOfOneAndFourBits) {
    struct Row {
        const char *shows;
        Bytes records;
        int bits;
        std::vector<std::uint8_t> pixels;
    };
    // clang-format off
    const Row rows[] = {
        {"zero prefix of two bytes, then a one-byte literal", {0xFF, 0x00, 0x00, 0x3C}, 1, Bits({0x00, 0x00, 0x3C})},
        {"edge byte as a literal of its own, then a repeat", {0x00, 0xFF, 0xFF, 0xFF}, 1, Bits({0xFF, 0xFF, 0xFF})},
        {"repeat of 128 then a literal", {0x81, 0x00, 0x00, 0x01}, 1, [] {
             // Control byte 0x81 means 257 - 129 = 128 copies, the longest repeat there is. With
             // the literal that follows, the line is 129 bytes, or 1032 pixels.
             Bytes bytes(128, 0);
             bytes.push_back(1);
             return Bits(bytes);
         }()},
        {"four bits a pixel, left pixel high", {0x01, 0x8F, 0x07}, 4, {8, 15, 0, 7}},
    };
    // clang-format on
    for (const Row &row : rows) {
        const Bytes stream =
            test::Join({test::BandHeader(8), test::PlaneList("K"), test::BandWithLine(8, 0, row.records)});
        // Sixteen levels are needed for the value 15 in the four-bit row; the one-bit rows use the
        // same count though their pixels are only 0 or 1.
        const DecodedStream decoded = DecodeStream(stream, PlainFormat(1, row.bits, 16));
        ASSERT_FALSE(decoded.fault) << row.shows << ": " << decoded.fault->message;
        EXPECT_EQ(*decoded.pages[0].LineLevels(0, 0), row.pixels) << row.shows;
    }
}

// Each packed byte holds three pixels. Five-level: the high five bits are a pair code and the low
// three the lone level, so 0x33 is code 6, pair (1,2), then 3. Six-level: the low five bits are
// three base-3 digits and each of the three high bits adds 3 to its digit, so 0xF5 has 21 = 2*9 +
// 1*3 + 0, digits 2 1 0, and flags 111 make them 5 4 3.
TEST(StreamDecoder, DecodesPackedGroupsBackIntoLevels) {
    struct Row {
        const char *shows;
        qz::ConversionKind kind;
        Bytes records;
        std::vector<std::uint8_t> pixels;
    };
    // clang-format off
    const Row rows[] = {
        {"five-level pairs (1,2) lone 3, (4,4) lone 0", qz::ConversionKind::kFiveLevel, {0x01, 0x33, 0xA0}, {1, 2, 3, 4, 4, 0}},
        {"five-level short last group", qz::ConversionKind::kFiveLevel, {0x03, 0x29, 0x29, 0x44, 0x60}, {1, 1, 1, 1, 1, 1, 2, 0, 4, 3, 0, 0}},
        {"five-level with a two-byte zero prefix", qz::ConversionKind::kFiveLevel, {0xFF, 0x00, 0x01, 0x00, 0x98},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 0}},
        {"five-level lone last byte", qz::ConversionKind::kFiveLevel, {0x00, 0x08}, {0, 1, 0}},
        {"six-level flags 111 and 000, digits 2 1 0", qz::ConversionKind::kSixLevel, {0x01, 0xF5, 0x15}, {5, 4, 3, 2, 1, 0}},
        {"six-level 1 2 3 / 4 5 0", qz::ConversionKind::kSixLevel, {0x01, 0x2F, 0xCF}, {1, 2, 3, 4, 5, 0}},
        {"six-level 0x80 as a data byte inside a literal", qz::ConversionKind::kSixLevel, {0x03, 0x0D, 0x0D, 0x33, 0x80},
         {1, 1, 1, 1, 1, 1, 2, 0, 4, 3, 0, 0}},
        {"six-level all five", qz::ConversionKind::kSixLevel, {0xFF, 0xFA}, {5, 5, 5, 5, 5, 5}},
    };
    // clang-format on
    for (const Row &row : rows) {
        // The records go in the last slot of the band, so the decoder must pass fifteen bare line
        // ends before it reaches them.
        const Bytes stream =
            test::Join({test::BandHeader(16), test::PlaneList("K"), test::BandWithLine(16, 15, row.records)});
        const DecodedStream decoded = DecodeStream(stream, PackedFormat(row.kind));
        ASSERT_FALSE(decoded.fault) << row.shows << ": " << decoded.fault->message;
        EXPECT_EQ(*decoded.pages[0].LineLevels(0, 15), row.pixels) << row.shows;
    }
}

TEST(StreamDecoder, FiveLevelPairCodesCoverTheTwentyFivePairs) {
    // Every pair of levels 0..4 has exactly one code, and the codes nobody
    // writes are refused.
    int pairs[5][5] = {};
    int valid = 0;
    for (int code = 0; code < 32; ++code) {
        // 9 is not a level, so a code reported as valid without both outputs being written fails
        // the range checks below.
        std::uint8_t first = 9, second = 9;
        if (FiveLevelPair(code, first, second)) {
            ++valid;
            // These must be ASSERTs: they leave the test before an out-of-range level can index
            // `pairs`.
            ASSERT_LT(first, 5);
            ASSERT_LT(second, 5);
            ++pairs[first][second];
        }
    }
    // With 32 codes tried, 25 valid ones mean that 7 are refused. The counts of one below then
    // show that no pair has two codes and none is left out.
    EXPECT_EQ(valid, 25);
    for (const auto &row : pairs) {
        for (const int count : row) EXPECT_EQ(count, 1);
    }
    std::uint8_t first = 0, second = 0;
    // The shift drops the three bits of the lone level and leaves the five-bit pair code: 0x98
    // gives 19 and 0xC8 gives 25.
    ASSERT_TRUE(FiveLevelPair(0x98 >> 3, first, second));  // table entry 98: pair (4, 3)
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 3);
    ASSERT_TRUE(FiveLevelPair(0xC8 >> 3, first, second));  // table entry C8: pair (1, 4)
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 4);
}

TEST(StreamDecoder, WellFormedPageShapes) {
    // Shapes a page may take; each decodes without fault.
    const Bytes kLine{0x00, 0x01};
    struct Row {
        const char *shows;
        int planes;
        Bytes stream;
        std::size_t pages;
        // Bands over all pages of the stream. A band counts once however many planes it has: the
        // four band commands of the CMYK row, two of them empty, make one band.
        std::size_t bands;
    };
    // clang-format off
    const Row rows[] = {
        {"empty stream", 1, {}, 0, 0},
        {"header alone: a page without ink", 1, test::BandHeader(16), 1, 0},
        {"header and page mode alone", 1, test::Join({test::BandHeader(16), test::PageMode(0x03)}), 1, 0},
        {"no page mode; planes 1 and 2 in the empty form", 4,
         test::Join({test::BandHeader(8), test::PlaneList("CMYK"), test::BandWithLine(8, 0, kLine), test::EmptyBand(),
                     test::EmptyBand(), test::BandWithLine(8, 7, kLine)}),
         1, 1},
        {"split skip of 32767 and 2 between bands", 1,
         test::Join({test::BandHeader(8), test::PlaneList("K"), test::BandWithLine(8, 0, kLine), test::Skip(32767), test::Skip(2),
                     test::BandWithLine(8, 0, kLine)}),
         1, 2},
        {"two pages, a plane list on each", 1,
         test::Join({test::BandHeader(16), test::PlaneList("K"), test::BandWithLine(16, 1, kLine), test::BandHeader(16),
                     test::PageMode(0), test::Skip(1), test::PlaneList("K"), test::BandWithLine(16, 1, kLine)}),
         2, 2},
    };
    // clang-format on
    for (const Row &row : rows) {
        const DecodedStream decoded = DecodeStream(row.stream, PlainFormat(row.planes, 1, 2));
        ASSERT_FALSE(decoded.fault) << row.shows << ": " << decoded.fault->message;
        EXPECT_EQ(decoded.pages.size(), row.pages) << row.shows;
        std::size_t bands = 0;
        for (const DecodedPage &page : decoded.pages) bands += page.bands.size();
        EXPECT_EQ(bands, row.bands) << row.shows;
    }
}

TEST(StreamDecoder, SkipCountsPlaceTheNextBand) {
    const Bytes kLine{0x00, 0x80};  // a literal holding 0x80 as data
    const Bytes stream =
        test::Join({test::BandHeader(8), test::PlaneList("K"), test::BandWithLine(8, 2, kLine),
                    test::Skip(32767), test::Skip(300), test::BandWithLine(8, 4, kLine)});
    const DecodedStream decoded = DecodeStream(stream, PlainFormat(1, 1, 2));
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    const DecodedPage &page = decoded.pages[0];
    ASSERT_EQ(page.bands.size(), 2u);
    EXPECT_EQ(page.bands[1].firstLine, 8 + (32767 + 300) * 8);
    EXPECT_EQ(*page.LineLevels(0, page.bands[1].firstLine + 4), Bits({0x80}));
    EXPECT_EQ(decoded.commands[4].value, 32767);  // high byte first: 7F FF
    EXPECT_EQ(decoded.commands[5].value, 300);    // 01 2C
}

// Lines are at most 32767 pixels: ink at that pixel or beyond is a fault,
// however the bytes that carry it are coded; blank pixels beyond it are
// dropped, and the line keeps the pixels up to the limit.
TEST(StreamDecoder, LinesEndAtTheWidestPrinterLine) {
    struct Row {
        const char *shows;
        Bytes records;
        qz::ConversionKind kind;
        int bits;
        // Zero can stand for "no fault" because the first record byte is a control byte, and the
        // faults expected here are reported at the data byte that carries the ink.
        std::size_t faultAt;  // offset in the line's records; 0: no fault
        std::size_t pixels;   // kept when there is no fault
    };
    // A plain 1-bit line: 4095 zero bytes (31 full repeats and one of 127),
    // then the byte given.
    const auto plainEndingIn = [](std::uint8_t last) {
        // 31 * 128 + 127 = 4095 bytes cover pixels 0 to 32759, so the last byte holds 32760 to
        // 32767. Its bit 0x02 is pixel 32766, the last one allowed, and 0x01 is pixel 32767. That
        // byte is at offset 62 + 3 = 65 in the records.
        Bytes records;
        for (int repeat = 0; repeat < 31; ++repeat) records.insert(records.end(), {0x81, 0x00});
        records.insert(records.end(), {0x82, 0x00, 0x00, last});
        return records;
    };
    // A six-level line: 10922 zero bytes (85 repeats of 128 and one of 42),
    // then the byte given (pixels 32766, 32767, 32768).
    const auto sixEndingIn = [](std::uint8_t last) {
        // Three pixels a byte put the last byte's first pixel at 10922 * 3 = 32766. 0x80 | 0x09
        // decodes to 4 0 0, ink on the last allowed pixel; 0x40 | 0x03 decodes to 0 4 0, ink one
        // pixel too far. The byte lies at offset 170 + 3 = 173.
        Bytes records;
        for (int repeat = 0; repeat < 85; ++repeat) records.insert(records.end(), {0x81, 0x00});
        records.insert(records.end(), {0xD7, 0x00, 0x00, last});
        return records;
    };
    Bytes farZeros;  // 65 repeats of 128 zero bytes: 66560 pixels
    for (int repeat = 0; repeat < 65; ++repeat) farZeros.insert(farZeros.end(), {0x81, 0x00});
    Bytes farInk = farZeros;
    farInk.insert(farInk.end(), {0x81, 0x01});
    // clang-format off
    const Row rows[] = {
        {"ink at pixel 32766, the last", plainEndingIn(0x02), qz::ConversionKind::kPlain, 1, 0, 32767},
        {"ink at pixel 32767", plainEndingIn(0x01), qz::ConversionKind::kPlain, 1, 65, 0},
        {"blank pixels far beyond", farZeros, qz::ConversionKind::kPlain, 1, 0, 32767},
        {"ink far beyond, in a repeat", farInk, qz::ConversionKind::kPlain, 1, 131, 0},
        {"six-level ink at pixel 32766", sixEndingIn(0x80 | 0x09), qz::ConversionKind::kSixLevel, 4, 0, 32767},
        {"six-level ink at pixel 32767", sixEndingIn(0x40 | 0x03), qz::ConversionKind::kSixLevel, 4, 173, 0},
    };
    // clang-format on
    for (const Row &row : rows) {
        DecodeFormat format = PlainFormat(1, row.bits, 16);
        // For packed rows the whole format is replaced, so the row's `bits` matters only to the
        // plain ones.
        if (row.kind != qz::ConversionKind::kPlain) format = PackedFormat(row.kind);
        // Kept apart from the band because its length enters the expected fault offset.
        const Bytes head = test::Join({test::BandHeader(8), test::PlaneList("K")});
        const Bytes stream = test::Join({head, test::BandWithLine(8, 0, row.records)});
        const DecodedStream decoded = DecodeStream(stream, format);
        if (row.faultAt != 0) {
            ASSERT_TRUE(decoded.fault) << row.shows;
            // Fault offsets count from the start of the stream: 18 bytes of head, five bytes
            // before the band's parameters, then the place in the records. The line is in slot 0,
            // so no line ends come before it. For the row with 65 this is 88.
            EXPECT_EQ(decoded.fault->offset, head.size() + 5 + row.faultAt) << row.shows;
            EXPECT_NE(decoded.fault->message.find("beyond the 32767 pixels of the widest printer line"),
                      std::string::npos)
                << row.shows << ": " << decoded.fault->message;
            continue;
        }
        ASSERT_FALSE(decoded.fault) << row.shows << ": " << decoded.fault->message;
        const std::vector<std::uint8_t> &levels = *decoded.pages[0].LineLevels(0, 0);
        EXPECT_EQ(levels.size(), row.pixels) << row.shows;
        // Checks that cutting the line at the limit loses no allowed ink: each row that decodes
        // has exactly one inked pixel, except the all-blank `farZeros`.
        EXPECT_EQ(std::count_if(levels.begin(), levels.end(), [](std::uint8_t level) { return level != 0; }),
                  row.faultAt == 0 && row.records == farZeros ? 0 : 1)
            << row.shows;
    }
}

// What the decoder hands on, written out for comparison.
struct Transcript final : StreamObserver {
    // Commands and bands share one string, so comparing two transcripts also compares the order in
    // which the two kinds of call arrive.
    std::string text;
    void OnCommand(const StreamCommand &command) override { text += DescribeCommand(command) + "\n"; }
    void OnBand(int page, const DecodedBand &band) override {
        text += "band of page " + std::to_string(page) + " at " + std::to_string(band.firstLine) + ":";
        for (const auto &plane : band.planes) {
            for (const auto &slot : plane) {
                // The space is written for blank slots as well, so a line that moved to another
                // slot changes the text even when its pixels are the same. Levels are written as
                // one digit each, which suits the two-level format used here.
                text += " ";
                for (const std::uint8_t level : slot) text += static_cast<char>('0' + level);
            }
        }
        text += "\n";
    }
};

// A stream fed in pieces of any size is read as the same stream fed whole:
// the same commands, bands, totals and fault (with its offset), for valid
// streams and damaged ones, cut into random pieces down to single bytes.
TEST(StreamDecoder, PiecesOfAnySizeReadAsTheWhole) {
    const Bytes valid = test::Joined(test::TwoPageStream());
    const DecodeFormat format = PlainFormat(4, 1, 2);
    std::uint32_t seed = 2024;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // A fixed seed makes every run use the same streams and cuts. The low eight bits are
        // dropped because those of such a generator repeat after short periods, and the callers
        // take remainders, which depend on them.
        return seed >> 8;
    };
    for (int trial = 0; trial < 400; ++trial) {
        Bytes stream = valid;
        // Trials go through zero, one and two overwritten bytes in turn. A random byte may equal
        // the one it replaces, so an edited stream can still be valid.
        for (int edit = 0; edit < trial % 3; ++edit) {
            const std::size_t at = next() % stream.size();
            stream[at] = static_cast<std::uint8_t>(next());
        }
        // Every fifth trial also cuts the stream to a random shorter length, possibly to nothing,
        // so that ends in the middle of a command or band are covered.
        if (trial % 5 == 4) stream.resize(next() % stream.size());
        Transcript whole, pieces;
        StreamDecoder wholeDecoder(format, &whole);
        wholeDecoder.Feed(stream);
        wholeDecoder.Finish();
        StreamDecoder pieceDecoder(format, &pieces);
        // Even trials feed single bytes; odd ones draw an upper limit from 1 to 40.
        const std::size_t largest = trial % 2 == 0 ? 1 : 1 + next() % 40;
        for (std::size_t at = 0; at < stream.size();) {
            // At least one byte is taken each time, so the loop ends, and the minimum keeps the
            // last piece within the stream.
            const std::size_t size = std::min<std::size_t>(1 + next() % largest, stream.size() - at);
            pieceDecoder.Feed(std::span<const std::uint8_t>(stream).subspan(at, size));
            at += size;
        }
        pieceDecoder.Finish();
        const std::string context =
            "trial " + std::to_string(trial) + ", pieces up to " + std::to_string(largest);
        EXPECT_EQ(pieces.text, whole.text) << context;
        // Has to stop the test on a mismatch, since the comparisons below dereference both faults
        // once the whole-stream decoder has one.
        ASSERT_EQ(pieceDecoder.Fault().has_value(), wholeDecoder.Fault().has_value()) << context;
        if (wholeDecoder.Fault()) {
            EXPECT_EQ(pieceDecoder.Fault()->offset, wholeDecoder.Fault()->offset) << context;
            EXPECT_EQ(pieceDecoder.Fault()->message, wholeDecoder.Fault()->message) << context;
        }
        const StreamTotals &a = pieceDecoder.Totals(), &b = wholeDecoder.Totals();
        EXPECT_EQ(a.commands, b.commands) << context;
        EXPECT_EQ(a.pages, b.pages) << context;
        EXPECT_EQ(a.bandsWithData, b.bandsWithData) << context;
        EXPECT_EQ(a.widestLine, b.widestLine) << context;
        EXPECT_EQ(a.longestPage, b.longestPage) << context;
        // Trial 0 is neither edited nor cut, so the totals are known from `TwoPageStream`, which
        // guards against both decoders being wrong alike. Page one has 2 + 1 skipped bands and two
        // with data, 5 * 8 = 40 lines; page two has a single band of 8.
        if (trial == 0) {
            EXPECT_FALSE(wholeDecoder.Fault());
            EXPECT_EQ(b.pages, 2);
            EXPECT_EQ(b.bandsWithData, 3u);
            EXPECT_EQ(b.blankBandsSkipped, 3u);
            EXPECT_EQ(b.longestPage, 40);
        }
    }
}

}  // namespace
}  // namespace qzout
