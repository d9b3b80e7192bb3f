// SPDX-License-Identifier: Apache-2.0
// Streams that the checker must reject, each at the right offset, without
// reading outside the stream.
#include "tools/decoder/stream_decoder.h"

#include "tests/tools/decoder/stream_bytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace qzout {
namespace {

using test::Bytes;

// Gives every plane the same coding. Planes are indexed directly, so the count must fit the
// format's plane array. The width stays 0 unless a row sets it, as the one about ink beyond the
// page does.
DecodeFormat Format(int planes, qz::ConversionKind kind, int bits, int levels, int width = 0) {
    DecodeFormat format;
    format.planeCount = planes;
    format.width = width;
    for (int i = 0; i < planes; ++i) format.planes[static_cast<std::size_t>(i)] = {kind, bits, levels};
    return format;
}

// Decodes from a heap copy of exactly the stream's bytes, so that a read
// beyond its end is caught by the address sanitizer.
DecodedStream DecodeExact(const Bytes &stream, const DecodeFormat &format) {
    // An empty stream still gets one byte of storage, but the span made from it has size 0.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[stream.size() + (stream.empty() ? 1 : 0)]);
    std::copy(stream.begin(), stream.end(), copy.get());
    // The copy is freed on return, so the decoded result must keep no view into the bytes.
    return DecodeStream(std::span<const std::uint8_t>(copy.get(), stream.size()), format);
}

std::string Hex(const Bytes &bytes) {
    std::string text;
    // Room for two digits, the space and the terminating zero that snprintf writes.
    char cell[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        text += cell;
    }
    return text;
}

// The first byte of a literal record is one less than its byte count: 0x01 announces two bytes,
// and the 0x05 in a row below announces six. The end mark 0x80 is not part of this constant; the
// band builders add it.
const Bytes kLine{0x01, 0x0F, 0xF0};  // a literal of two bytes

// One malformed stream with the fault it must give. Rows are filled by position, so the order of
// the fields matters. A row that stops after the message gets one plain plane of one bit and two
// levels; a row that needs only another plane count adds one number, and one that needs a width
// must spell out everything before it.
struct BadStream {
    const char *shows;
    Bytes stream;
    // Counted from the start of the stream; it equals the stream's size when the fault is that
    // more was expected.
    std::size_t offset;
    const char *says;  // part of the message
    int planes = 1;
    qz::ConversionKind kind = qz::ConversionKind::kPlain;
    int bits = 1;
    int levels = 2;
    int width = 0;
};

// Most rows join a correct beginning to one wrong piece, so the decoder must get through the
// beginning before it meets the fault. The offsets are sums of piece lengths: a change to a
// builder's output shifts the numbers written out in the rows.
std::vector<BadStream> BadStreams() {
    // A command is ESC, "(", a letter and a two-byte length, low byte first, so its data starts at
    // its byte 5. The band header is two commands of 6 bytes, with the height at offset 11; the
    // page mode takes 7, with its 'b' at 17 and its mode byte at 18.
    const Bytes head = test::Join({test::BandHeader(16), test::PageMode(0)});  // 19 bytes
    // Five bytes of command and one letter. A band command put after it has its data from offset
    // 25 + 5 = 30, which is the 30 the rows count from.
    const Bytes headList = test::Join({head, test::PlaneList("K")});           // 25 bytes
    // 24 bytes: 5 of command, the 3 of the inked line, and sixteen 0x80, one to end each line. The
    // length bytes at index 3 and 4 therefore hold 19 and 0.
    const Bytes band = test::BandWithLine(16, 0, kLine);
    // A stream may end here, so in the rows that append to it the fault belongs to what was
    // appended.
    const Bytes onePage = test::Join({headList, band});
    // Takes the bytes by value, so the shared pieces above stay as they are. The index is not
    // checked and must lie inside them.
    auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // A wrong value is reported at its own byte, a command out of place or cut short at its ESC,
    // and an early end at the end of the stream. Take the last row: the data starts at 30 with the
    // record byte 0x02, so the 0x01 lies at 33. Its lowest bit is pixel 2 * 8 + 7 = 23, and a
    // width of 20 allows pixels 0 to 19. For the length one too long, the 20th data byte is the
    // next command's ESC, at 25 + 5 + 19 = 49, found after all 16 lines have ended.
    return {
        {"junk byte instead of ESC", test::Join({{0x41}, onePage}), 0, "expected ESC"},
        {"ESC without (", {0x1B, 0x29, 0x49, 0x01, 0x00, 0x01}, 1, "'('"},
        {"unknown command letter", {0x1B, 0x28, 0x5A, 0x00, 0x00}, 2, "unknown command letter 0x5A"},
        {"junk after a complete band", test::Join({onePage, {0x00, 0x1B}}), onePage.size(), "expected ESC"},
        {"band header of length 2", test::Command('I', {0x01, 0x01}), 3, "expected 1"},
        {"band header parameter 02", test::Command('I', {0x02}), 5, "expected 0x01"},
        {"band height 12", with(test::BandHeader(16), 11, 12), 11, "band height 12"},
        {"page mode without its 'b'", test::Join({test::BandHeader(16), test::Command('r', {0x63, 0x00})}),
         17, "0x62"},
        {"page mode byte 02", test::Join({test::BandHeader(16), test::Command('r', {0x62, 0x02})}), 18,
         "page mode byte 0x02"},
        {"skip of 0 bands", test::Join({head, test::Skip(0)}), 24, "skip of 0"},
        {"skip count with the high bit set", test::Join({head, test::Command('e', {0x80, 0x01})}), 24,
         "expected 1 to 32767"},
        {"skip with length 3", test::Join({head, test::Command('e', {0, 1, 0})}), 22, "expected 2"},
        {"plane list of 5 planes", test::Join({head, test::PlaneList("CMYKc")}), 22, "plane list of 5"},
        {"plane letter out of place", test::Join({head, test::PlaneList("CMYX")}), 27, "expected 'K'"},
        {"plane list for another plane count than the mode's",
         test::Join({head, test::PlaneList("CMYK"), band}), 19, "the print mode has 1"},
        {"band data before the plane list", test::Join({head, band}), 19, "before the page's plane list"},
        {"second plane list on a page", test::Join({onePage, test::PlaneList("K"), band}), onePage.size(),
         "second plane list"},
        {"page mode after band data", test::Join({onePage, test::PageMode(0)}), onePage.size(),
         "page mode command out of place"},
        {"page mode twice", test::Join({head, test::PageMode(1)}), head.size(),
         "page mode command out of place"},
        {"page mode after a skip", test::Join({head, test::Skip(1), test::PageMode(1)}), head.size() + 7,
         "expected band data after the skip"},
        {"band data before the band header", band, 0, "expected ESC ( I"},
        {"page mode where ESC ( J belongs", test::Join({test::Command('I', {1}), test::PageMode(0)}), 6,
         "expected ESC ( J"},
        {"skip followed by a new page", test::Join({onePage, test::Skip(2), test::BandHeader(16)}),
         onePage.size() + 7, "band data after the skip"},
        {"stream ends after a skip", test::Join({onePage, test::Skip(2)}), onePage.size() + 7,
         "ends after the skip"},
        {"stream ends after the plane list", headList, headList.size(), "ends inside a band: 0 of 1"},
        {"stream ends after ESC ( I", test::Command('I', {1}), 6, "ESC ( J (band height) is missing"},
        {"stream ends inside a band of four planes",
         test::Join({head, test::PlaneList("CMYK"), band, test::EmptyBand()}), 19 + 9 + band.size() + 5,
         "2 of 4", 4},
        {"a band of three planes where four belong",
         test::Join({head, test::PlaneList("CMYK"), band, band, band, test::BandHeader(16)}),
         19 + 9 + 3 * band.size(), "plane 3 of 4", 4},
        {"band height differs between pages", test::Join({onePage, test::BandHeader(8)}), onePage.size() + 11,
         "differs from the job's 16"},
        {"band data with no page begun", test::Command('F', {0x80, 0x05, 0x01, 0x02}), 0, "expected ESC ( I"},
        {"literal record running past the band data",
         test::Join({headList, test::Command('F', {0x80, 0x05, 0x01, 0x02})}), 31,
         "literal record of 6 bytes runs past"},
        {"repeat record without its byte", test::Join({headList, test::Command('F', {0x80, 0x80, 0xFE})}), 32,
         "repeat record"},
        {"last line not ended",
         test::Join({headList, test::Command('F', test::Join({Bytes(15, 0x80), kLine}))}), 30 + 15 + 3,
         "line 15 of plane 0 not ended by 0x80"},
        {"15 lines where 16 belong", test::Join({headList, test::BandData(std::vector<Bytes>(15))}),
         headList.size() + 5 + 15, "ends after 15 lines"},
        {"17 lines where 16 belong", test::Join({headList, test::BandData(std::vector<Bytes>(17))}),
         headList.size() + 5 + 16, "more than 16 lines"},
        {"band data length one short",
         test::Join({headList, with(band, 3, static_cast<std::uint8_t>(band[3] - 1))}),
         headList.size() + band.size() - 1, "ends after 15 lines"},
        {"band data length one long: the next command is eaten",
         test::Join({headList, with(band, 3, static_cast<std::uint8_t>(band[3] + 1)), band}),
         headList.size() + 5 + band[3], "more than 16 lines"},
        {"band data length beyond the stream", test::Join({headList, with(band, 4, 0x10)}), headList.size(),
         "cut short"},
        {"five-level pair code 21", test::Join({headList, test::BandWithLine(16, 0, {0x01, 0x00, 0xA8})}), 32,
         "pair code 21", 1, qz::ConversionKind::kFiveLevel, 4, 5},
        {"five-level lone pixel 5", test::Join({headList, test::BandWithLine(16, 0, {0xFE, 0x05})}), 31,
         "pixel 5 above 4", 1, qz::ConversionKind::kFiveLevel, 4, 5},
        {"six-level digits 27", test::Join({headList, test::BandWithLine(16, 2, {0x02, 0x00, 0x00, 0x1B})}),
         30 + 2 + 3, "digit value 27", 1, qz::ConversionKind::kSixLevel, 4, 6},
        {"level 9 on a nine-level plane",
         test::Join({headList, test::BandWithLine(16, 0, {0x01, 0x00, 0x90})}), 32,
         "level 9 above the plane's top level 8", 1, qz::ConversionKind::kPlain, 4, 9},
        {"ink beyond the page width",
         test::Join({headList, test::BandWithLine(16, 0, {0x02, 0x00, 0x00, 0x01})}), 33, "ink at pixel 23",
         1, qz::ConversionKind::kPlain, 1, 2, 20},
    };
}

TEST(MalformedStream, EachIsRejectedAtItsOffset) {
    for (const BadStream &row : BadStreams()) {
        const DecodedStream decoded =
            DecodeExact(row.stream, Format(row.planes, row.kind, row.bits, row.levels, row.width));
        // Must stop the test here, as the checks below read the fault. The rows after a wrongly
        // accepted one are then not run.
        ASSERT_TRUE(decoded.fault.has_value()) << row.shows << ": accepted " << Hex(row.stream);
        EXPECT_EQ(decoded.fault->offset, row.offset) << row.shows << ": " << decoded.fault->message << "\n"
                                                     << Hex(row.stream);
        // Only a part is compared, so the rest of a message may be reworded without touching the
        // table.
        EXPECT_NE(decoded.fault->message.find(row.says), std::string::npos)
            << row.shows << ": the message \"" << decoded.fault->message << "\" lacks \"" << row.says << "\"";
    }
}

TEST(MalformedStream, TruncatedAtEveryOffset) {
    // Cut inside a command: the fault is where that command starts. Cut
    // between commands: no fault where the stream may end, else a fault at
    // the cut.
    const std::vector<test::Piece> pieces = test::TwoPageStream();
    Bytes stream;
    // Where each piece begins. The size is taken before the piece is appended, so the first entry
    // is 0 and the entries rise.
    std::vector<std::size_t> starts;
    for (const test::Piece &piece : pieces) {
        starts.push_back(stream.size());
        stream.insert(stream.end(), piece.bytes.begin(), piece.bytes.end());
    }
    const DecodeFormat format = Format(4, qz::ConversionKind::kPlain, 1, 2);
    const DecodedStream whole = DecodeExact(stream, format);
    // The uncut stream has to decode first; otherwise a fault at a cut would prove nothing about
    // the cut.
    ASSERT_FALSE(whole.fault) << whole.fault->message;
    ASSERT_EQ(whole.pages.size(), 2u);

    // Starts at 1 and stops one byte short of the whole, so neither the empty nor the complete
    // stream counts as a cut.
    for (std::size_t length = 1; length < stream.size(); ++length) {
        const Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
        // Ends as the last piece that starts at or before the cut. With starts 0, 6 and 12, a cut
        // at 6 gives piece 1 on a boundary, and a cut at 8 gives piece 1 with 2 of its bytes
        // present.
        std::size_t piece = 0;
        while (piece + 1 < starts.size() && starts[piece + 1] <= length) ++piece;
        const bool atBoundary = starts[piece] == length;
        const DecodedStream decoded = DecodeExact(prefix, format);
        // On a boundary the piece found is the one cut off, so the one before it decides whether
        // the stream may end. The index cannot fall below 0: the cut is at least 1 and piece 0
        // starts at 0, so a boundary means piece 1 or later.
        if (atBoundary && pieces[piece - 1].complete) {
            EXPECT_FALSE(decoded.fault) << "cut at " << length << ": " << decoded.fault->message;
            continue;
        }
        ASSERT_TRUE(decoded.fault.has_value()) << "cut at " << length << " accepted";
        // Continuing the example, the cut at 8 must be reported at 6, where the broken command
        // starts. A cut at 6 after a piece that may not end the stream is reported at 6 too, there
        // as the end of the bytes.
        const std::size_t expected = atBoundary ? length : starts[piece];
        EXPECT_EQ(decoded.fault->offset, expected) << "cut at " << length << ": " << decoded.fault->message;
    }
}

TEST(MalformedStream, RandomDamageNeverReadsOutside) {
    // Bytes overwritten, dropped or repeated anywhere: the checker either
    // accepts or reports a fault inside the stream (or at its end), and
    // never reads beyond it (the address sanitizer watches the reads).
    const Bytes stream = test::Joined(test::TwoPageStream());
    // The cut test reads this stream as plain one-bit planes; here the same bytes are read as
    // six-level ones, so the check of digit values takes part as well.
    const DecodeFormat format = Format(4, qz::ConversionKind::kSixLevel, 4, 6);
    // A fixed seed makes the same damage on every run, so a trial number in a failure message can
    // be reproduced.
    std::uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. Its low bits repeat after short
    // cycles, the lowest simply alternating, so the bottom eight are dropped before the remainders
    // by 2 or 3 and by the size are taken.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes damaged = stream;
        const int edits = 1 + static_cast<int>(next() % 3);
        // Dropping bytes could empty the stream, and the remainder by its size would then divide
        // by zero.
        for (int e = 0; e < edits && !damaged.empty(); ++e) {
            const std::size_t at = next() % damaged.size();
            switch (next() % 3) {
                case 0:
                    // The drawn value may equal the old one, so a trial can leave the stream
                    // undamaged; nothing below relies on a fault.
                    damaged[at] = static_cast<std::uint8_t>(next());
                    break;
                case 1:
                    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    // Puts a second copy beside the byte. The value passed refers into the vector
                    // being changed, which the single-element insert of std::vector has to cope
                    // with.
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), damaged[at]);
                    break;
            }
        }
        const DecodedStream decoded = DecodeExact(damaged, format);
        if (decoded.fault) {
            // Equality is allowed because a stream that ends too early is reported at its size,
            // one past the last byte.
            EXPECT_LE(decoded.fault->offset, damaged.size()) << "trial " << trial << ": " << Hex(damaged);
            EXPECT_FALSE(decoded.fault->message.empty());
        }
    }
}

}  // namespace
}  // namespace qzout
