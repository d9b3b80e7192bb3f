// SPDX-License-Identifier: Apache-2.0
// The CUPS raster source on streams that libcups itself writes: every
// colour space, depth and order it accepts, the header facts, each header it
// refuses, and the stream cut at every byte.
#include "tools/cups_raster/cups_raster_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/cups_raster/raster_stream.h"

namespace qzout {
namespace {

using testing::DescriptorOf;
using testing::FirstHeaderField;
using testing::MakeRasterHeader;
using testing::PutWord;
using testing::RasterPageSpec;
using testing::WriteRasterStream;

// Writes small raster streams through libcups, reads them back through CupsRasterDocument and
// compares every sample, header fact or error text with what was put in. The tests share one
// generator: SampleOf gives the value of a channel at a pixel, PageOf lays those values out as a
// header describes, and the checks call SampleOf again for the expected value. ReadAll serves the
// tests that need only a page count and an error. The limits here, 1000 pixels by 1000 lines, are
// what the header refusals count on: 1001 must fail in either direction.
constexpr RasterLimits kLimits{1000, 1000, nullptr};

// A colour space as the stream spells its channels, one letter each, and
// the page source's space it should arrive in.
struct SpaceCase {
    // Written into the page header as the colour space. The code also goes into the failure label,
    // since two entries such as CUPS_CSPACE_W and CUPS_CSPACE_SW share the same letters.
    cups_cspace_t code;
    // Both the order and the count matter: a letter's position is its channel index in the stream,
    // and the string's length is the number of colours given to the header.
    const char *streamChannels;
    ColourSpace expected;
};

// clang-format off
constexpr SpaceCase kSpaceCases[] = {
    {CUPS_CSPACE_CMYK, "CMYK", ColourSpace::kCmyk},
    {CUPS_CSPACE_KCMY, "KCMY", ColourSpace::kCmyk},
    {CUPS_CSPACE_RGB,  "RGB",  ColourSpace::kRgb},
    {CUPS_CSPACE_SRGB, "RGB",  ColourSpace::kRgb},
    {CUPS_CSPACE_K,    "K",    ColourSpace::kCmyk},  // black ink alone
    {CUPS_CSPACE_W,    "W",    ColourSpace::kGrey},
    {CUPS_CSPACE_SW,   "W",    ColourSpace::kGrey},
};
// clang-format on

// The page source's channels of `space`, as letters.
std::string OutputChannels(ColourSpace space) {
    return space == ColourSpace::kCmyk ? "CMYK" : space == ColourSpace::kRgb ? "RGB" : "W";
}

// The sample of channel `letter` at pixel (x, y) of page `page`: a hash that
// varies in every bit of the depth.
unsigned SampleOf(char letter, int x, int y, int page, unsigned bits) {
    // All the arithmetic is in 32-bit unsigned numbers, where overflow wraps by definition; the
    // casts keep x, y and page out of signed overflow.
    const std::uint32_t mixed =
        (static_cast<std::uint32_t>(x) * 40503u + static_cast<std::uint32_t>(y) * 10007u +
         static_cast<std::uint32_t>(letter) * 251u + static_cast<std::uint32_t>(page) * 7919u) *
        2654435761u;
    // The low bits of a product mix least, so the sample is taken from bit 11 upwards: bits 11 to
    // 18 at a depth of 8, bits 11 to 26 at 16. The mask keeps the result within 0 to 255 or 0 to
    // 65535.
    return (mixed >> 11) & ((1u << bits) - 1);
}

// A page whose samples are SampleOf, laid out as the header's order asks.
RasterPageSpec PageOf(const SpaceCase &space, unsigned width, unsigned height, unsigned bits,
                      cups_order_t order, int page) {
    const std::string letters = space.streamChannels;
    // One channel per letter, so K, W and SW pages have one colour, RGB pages three and CMYK pages
    // four.
    const unsigned channels = static_cast<unsigned>(letters.size());
    RasterPageSpec rasterPage{MakeRasterHeader(width, height, space.code, channels, bits, order), {}};
    // Captures by value, because the function is stored in the page and called by the stream
    // writer after PageOf has returned. The index i counts bytes within one line of the stream.
    rasterPage.byte = [=](int y, std::size_t i) -> std::uint8_t {
        const std::size_t bytesPerSample = bits / 8;
        // At 16 bits two neighbouring bytes belong to one sample: bytes 74 and 75 are both sample
        // 37.
        const std::size_t sample = i / bytesPerSample;
        const bool banded = order == CUPS_ORDER_BANDED;
        const std::size_t x = banded ? sample % width : sample / channels;
        const std::size_t channel = banded ? sample / width : sample % channels;
        const unsigned value = SampleOf(letters[channel], static_cast<int>(x), y, page, bits);
        if (bytesPerSample == 1) return static_cast<std::uint8_t>(value);
        const std::uint16_t wide = static_cast<std::uint16_t>(value);
        std::uint8_t bytes[2];
        std::memcpy(bytes, &wide, 2);  // samples in this machine's byte order, as libcups has them
        // A 16-bit sample starts at an even byte of the line, so i % 2 picks its first or second
        // byte in memory order.
        return bytes[i % 2];
    };
    return rasterPage;
}

// Reads every page and row of the stream in `fd`; the pages read in full and
// the first error.
struct ReadResult {
    // Counts a page only after its last row has been read, so a page that fails midway is not in
    // it.
    int pages = 0;
    // Empty when the stream ended cleanly; this is the only thing that tells a clean end from a
    // failure.
    std::string error;
};

// The descriptor stays the caller's: ReadAll does not close it, and the tests do so afterwards.
ReadResult ReadAll(int fd, const RasterLimits &limits = kLimits) {
    ReadResult result;
    CupsRasterDocument document(fd, limits);
    for (;;) {
        std::unique_ptr<CupsRasterPage> page = document.NextRasterPage(result.error);
        // A null page means either the end of the stream or a failure. Both return here, and the
        // error text, empty or not, tells them apart.
        if (page == nullptr) return result;
        const SourceFormat &format = page->Format();
        // Rows arrive as 16-bit samples whatever the stream's depth, one for each channel of the
        // page source's space. The buffer is sized anew for each page because width and space may
        // change between pages.
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(format.width * ChannelsOf(format.space)));
        for (int y = 0; y < format.height; ++y) {
            // A failed row ends the whole read before the page is counted, leaving the error from
            // Row in the result.
            if (!page->Row(y, samples.data(), result.error)) return result;
        }
        ++result.pages;
    }
}

// Seven colour spaces, two depths, two orders and two compression settings make 56 streams of two
// pages each.
TEST(CupsRasterSource, EverySpaceDepthOrderAndCompression) {
    for (const SpaceCase &space : kSpaceCases) {
        for (const unsigned bits : {8u, 16u}) {
            for (const cups_order_t order : {CUPS_ORDER_CHUNKED, CUPS_ORDER_BANDED}) {
                for (const bool compressed : {false, true}) {
                    // Two pages of different sizes: the second must not read
                    // with the first one's line.
                    const std::vector<RasterPageSpec> specs{PageOf(space, 37, 5, bits, order, 0),
                                                            PageOf(space, 19, 3, bits, order, 1)};
                    const std::vector<std::uint8_t> stream = WriteRasterStream(specs, compressed);
                    const std::string label = std::string(space.streamChannels) + " code " +
                                              std::to_string(space.code) + ", " + std::to_string(bits) +
                                              " bits, " +
                                              (order == CUPS_ORDER_BANDED ? "banded" : "chunked") +
                                              (compressed ? ", compressed" : "");
                    // An empty vector would mean the stream was not written; stopping here keeps
                    // that from looking like a reader's error.
                    ASSERT_FALSE(stream.empty()) << label;
                    const int fd = DescriptorOf(stream);
                    ASSERT_GE(fd, 0);
                    CupsRasterDocument document(fd, kLimits);
                    std::string error;
                    for (int pageIndex = 0; pageIndex < 2; ++pageIndex) {
                        std::unique_ptr<CupsRasterPage> page = document.NextRasterPage(error);
                        ASSERT_NE(page, nullptr) << label << ": " << error;
                        const SourceFormat &format = page->Format();
                        // The header that was written is the reference for the size, so page 2
                        // must report 19 by 3 and not page 1's 37 by 5.
                        const cups_page_header2_t &header = specs[static_cast<std::size_t>(pageIndex)].header;
                        EXPECT_EQ(format.width, static_cast<int>(header.cupsWidth)) << label;
                        EXPECT_EQ(format.height, static_cast<int>(header.cupsHeight)) << label;
                        EXPECT_EQ(format.space, space.expected) << label;
                        EXPECT_EQ(format.bitsPerSample, static_cast<int>(bits)) << label;
                        // The largest sample follows the depth: 255 at 8 bits, 65535 at 16.
                        EXPECT_EQ(format.MaxSample(), static_cast<int>((1u << bits) - 1)) << label;
                        // The samples are compared in the page source's channel order, not the
                        // stream's. For KCMY the stream starts with K while the row returned must
                        // start with C.
                        const std::string wanted = OutputChannels(format.space);
                        const std::string given = space.streamChannels;
                        // Chunked CMYK at 8 bits gives its rows as bytes too:
                        // every other row is read that way.
                        const bool bytes =
                            space.code == CUPS_CSPACE_CMYK && bits == 8 && order == CUPS_ORDER_CHUNKED;
                        EXPECT_EQ(page->HasCmykByteRows(), bytes) << label;
                        // Sized by the output channels: a K page has one channel in the stream but
                        // needs four samples per pixel here.
                        std::vector<std::uint16_t> samples(static_cast<std::size_t>(format.width) *
                                                           wanted.size());
                        int wrong = 0;
                        for (int y = 0; y < format.height; ++y) {
                            // Rows are still asked for strictly in order, 0, 1, 2 and so on; only
                            // the method alternates. This also shows that Row and CmykByteRow
                            // advance the same position in the page.
                            if (bytes && y % 2 == 1) {
                                const std::uint8_t *pixels = page->CmykByteRow(y, error);
                                ASSERT_NE(pixels, nullptr) << label << ": " << error;
                                // Widens each byte to a 16-bit sample, so the comparison below
                                // serves both ways of reading. The byte row holds samples.size()
                                // values, 37 * 4 = 148 on the first page.
                                std::copy(pixels, pixels + samples.size(), samples.begin());
                            } else {
                                ASSERT_TRUE(page->Row(y, samples.data(), error)) << label << ": " << error;
                            }
                            for (int x = 0; x < format.width; ++x) {
                                for (std::size_t c = 0; c < wanted.size(); ++c) {
                                    // A channel the stream has not got (C, M, Y of K) is 0.
                                    const unsigned expected =
                                        given.find(wanted[c]) == std::string::npos
                                            ? 0
                                            : SampleOf(wanted[c], x, y, pageIndex, bits);
                                    const std::uint16_t got =
                                        samples[static_cast<std::size_t>(x) * wanted.size() + c];
                                    // The count goes up only on a mismatch, since the right side
                                    // of && is skipped otherwise. At most three wrong samples are
                                    // reported per page, so one misplaced channel does not flood
                                    // the log.
                                    if (got != expected && wrong++ < 3) {
                                        ADD_FAILURE() << label << " page " << pageIndex << " (" << x << ", "
                                                      << y << ") channel " << wanted[c] << ": " << got
                                                      << " for " << expected;
                                    }
                                }
                            }
                        }
                    }
                    // After the last page a null page must come with the error still empty, which
                    // is how a caller knows the job is complete.
                    EXPECT_EQ(document.NextRasterPage(error), nullptr) << label;
                    EXPECT_EQ(error, "") << label;
                    EXPECT_EQ(document.PagesRead(), 2) << label;
                    ::close(fd);
                }
            }
        }
    }
}

TEST(CupsRasterSource, HeaderFactsReachTheFilter) {
    // Starts from a valid CMYK page and changes only descriptive fields; width, depth and line
    // length stay consistent, so the header is still accepted.
    RasterPageSpec rasterPage = PageOf(kSpaceCases[0], 8, 2, 8, CUPS_ORDER_CHUNKED, 0);
    cups_page_header2_t &header = rasterPage.header;
    // The two resolutions differ so that a swap of x and y would be seen.
    header.HWResolution[0] = 600;
    header.HWResolution[1] = 1200;
    header.PageSize[0] = 595;
    header.PageSize[1] = 842;
    // The exact size differs from the whole-point size above, 841.89 against 842, so the test can
    // tell which of the two fields a fact was taken from.
    header.cupsPageSize[0] = 595.28f;
    header.cupsPageSize[1] = 841.89f;
    const unsigned box[4] = {9, 12, 586, 830};
    for (int i = 0; i < 4; ++i) {
        header.ImagingBoundingBox[i] = box[i];
        // A quarter point is added to keep the exact box apart from the whole one: 586 becomes
        // 586.25, which a float holds exactly.
        header.cupsImagingBBox[i] = static_cast<float>(box[i]) + 0.25f;
    }
    header.Margins[0] = 9;
    header.Margins[1] = 12;
    header.NumCopies = 3;
    header.Collate = CUPS_TRUE;
    header.Duplex = CUPS_TRUE;
    header.cupsMediaType = 2;
    header.cupsInteger[0] = 7;
    // Above 2147483647, so the value survives only if it is kept unsigned all the way. Indexes 0
    // and 15 are the two ends of the header's array.
    header.cupsInteger[15] = 4000000000u;
    header.cupsReal[3] = 0.5f;
    std::strcpy(header.cupsString[0], "photo6");
    std::strcpy(header.cupsString[15], "ordered");
    std::strcpy(header.cupsPageSizeName, "A4");
    std::strcpy(header.MediaType, "glossy");
    std::strcpy(header.OutputType, "best");
    std::strcpy(header.cupsRenderingIntent, "Perceptual");
    // A second page that leaves NumCopies at 0.
    RasterPageSpec second = PageOf(kSpaceCases[0], 8, 2, 8, CUPS_ORDER_CHUNKED, 1);

    const int fd = DescriptorOf(WriteRasterStream({rasterPage, second}, false));
    ASSERT_GE(fd, 0);
    CupsRasterDocument document(fd, kLimits);
    std::string error;
    std::unique_ptr<CupsRasterPage> page = document.NextRasterPage(error);
    ASSERT_NE(page, nullptr) << error;
    EXPECT_EQ(page->Number(), 1);
    EXPECT_EQ(page->Format().dpiX, 600);
    EXPECT_EQ(page->Format().dpiY, 1200);
    const RasterPageFacts &facts = page->Facts();
    EXPECT_EQ(facts.dpiX, 600);
    EXPECT_EQ(facts.dpiY, 1200);
    EXPECT_EQ(facts.width, 8);
    EXPECT_EQ(facts.height, 2);
    EXPECT_EQ(facts.pageSize, (std::array<unsigned, 2>{595, 842}));
    EXPECT_FLOAT_EQ(facts.exactPageSize[1], 841.89f);
    EXPECT_EQ(facts.imagingBox, (std::array<unsigned, 4>{9, 12, 586, 830}));
    EXPECT_FLOAT_EQ(facts.exactImagingBox[2], 586.25f);
    EXPECT_EQ(facts.margins, (std::array<unsigned, 2>{9, 12}));
    EXPECT_EQ(facts.copies, 3);
    EXPECT_TRUE(facts.collate);
    EXPECT_TRUE(facts.duplex);
    // Tumble was left unset while Duplex was set, so the two flags must not be read from one
    // another.
    EXPECT_FALSE(facts.tumble);
    EXPECT_EQ(facts.mediaTypeCode, 2u);
    EXPECT_EQ(facts.integers[0], 7u);
    EXPECT_EQ(facts.integers[15], 4000000000u);
    EXPECT_FLOAT_EQ(facts.reals[3], 0.5f);
    EXPECT_EQ(facts.strings[0], "photo6");
    EXPECT_EQ(facts.strings[15], "ordered");
    // A string that the header leaves unset arrives empty, not as a neighbour's text.
    EXPECT_EQ(facts.strings[1], "");
    EXPECT_EQ(facts.pageSizeName, "A4");
    EXPECT_EQ(facts.mediaType, "glossy");
    EXPECT_EQ(facts.outputType, "best");
    EXPECT_EQ(facts.renderingIntent, "Perceptual");
    EXPECT_EQ(facts.colourSpaceCode, static_cast<unsigned>(CUPS_CSPACE_CMYK));
    EXPECT_EQ(facts.bitsPerColour, 8);
    // 0 is the value of CUPS_ORDER_CHUNKED, the order this page was made with.
    EXPECT_EQ(facts.colourOrder, 0);
    page.reset();  // released unread: the next page is found after it all the same
    page = document.NextRasterPage(error);
    ASSERT_NE(page, nullptr) << error;
    EXPECT_EQ(page->Number(), 2);
    // The second header holds 0 copies, and the fact must be 1: a page without a count is still
    // printed once.
    EXPECT_EQ(page->Facts().copies, 1);
    ::close(fd);
}

// The source reads a stream forwards, so skipping row 1 must be an error and not silently give the
// wrong line.
TEST(CupsRasterSource, RowsOnlyInOrder) {
    const int fd =
        DescriptorOf(WriteRasterStream({PageOf(kSpaceCases[0], 8, 4, 8, CUPS_ORDER_CHUNKED, 0)}, false));
    ASSERT_GE(fd, 0);
    CupsRasterDocument document(fd, kLimits);
    std::string error;
    std::unique_ptr<CupsRasterPage> page = document.NextRasterPage(error);
    ASSERT_NE(page, nullptr) << error;
    // Eight pixels of four channels, one row's worth.
    std::vector<std::uint16_t> samples(8 * 4);
    ASSERT_TRUE(page->Row(0, samples.data(), error)) << error;
    // Row 0 has been read, so row 1 is the only one that may follow.
    EXPECT_FALSE(page->Row(2, samples.data(), error));
    EXPECT_NE(error.find("row 2 asked for out of order"), std::string::npos) << error;
    ::close(fd);
}

TEST(CupsRasterSource, RefusesHostileHeaders) {
    // Each row spoils one field of a valid 8 x 3 CMYK page (32 bits per
    // pixel, 32 bytes per line) as it lies in the written stream.
    struct Field {
        // Offset within cups_page_header2_t, as offsetof gives it, not yet a place in the stream.
        std::size_t offset;
        std::uint32_t value;
    };
    struct Row {
        const char *shows;
        // Some cases need several fields changed together, so that only the fault under test
        // remains. For width 1001 the bytes per line become 1001 * 4 = 4004; otherwise the
        // mismatch would be refused before the limit was reached.
        std::vector<Field> fields;
        // A part of the expected message, not the whole of it; it is searched for in the error.
        const char *says;
    };
    // Turns an offset in the header structure into the position of that field in the first page's
    // header in the stream.
    constexpr auto at = [](std::size_t offset) { return FirstHeaderField(offset); };
    // What libcups refuses itself, before the source sees the header.
    constexpr const char *kLibcupsRefused = "raster page 1: libcups refused the page header";
    // The expected texts show who refuses. Headers that contradict themselves, such as 33 bytes
    // for 8 pixels of 32 bits, are stopped by libcups. Those it lets through must be stopped by
    // the source: banded with 8 bits per pixel and 8 bytes per line is consistent for one colour,
    // but four bands of 8 pixels need 32 bytes.
    const Row rows[] = {
        {"width 0", {{offsetof(cups_page_header2_t, cupsWidth), 0}}, "raster page 1: width 0"},
        {"height 0", {{offsetof(cups_page_header2_t, cupsHeight), 0}}, kLibcupsRefused},
        {"wider than the limit",
         {{offsetof(cups_page_header2_t, cupsWidth), 1001},
          {offsetof(cups_page_header2_t, cupsBytesPerLine), 4004}},
         "width 1001 is beyond the 1000 pixels a line can take"},
        {"a width of 2^31 with bytes per line that wrap to match",
         {{offsetof(cups_page_header2_t, cupsWidth), 0x80000000u},
          {offsetof(cups_page_header2_t, cupsBytesPerLine), 0}},
         kLibcupsRefused},
        {"taller than the limit",
         {{offsetof(cups_page_header2_t, cupsHeight), 1001}},
         "height 1001 is beyond the 1000 lines a page can take"},
        {"bytes per line one too many",
         {{offsetof(cups_page_header2_t, cupsBytesPerLine), 33}},
         kLibcupsRefused},
        {"banded bytes per line of one colour only",
         {{offsetof(cups_page_header2_t, cupsColorOrder), CUPS_ORDER_BANDED},
          {offsetof(cups_page_header2_t, cupsBitsPerPixel), 8},
          {offsetof(cups_page_header2_t, cupsBytesPerLine), 8}},
         "8 bytes per line do not match 8 pixels of CMYK at 8 bits (32)"},
        {"bits per pixel of another depth",
         {{offsetof(cups_page_header2_t, cupsBitsPerPixel), 24}},
         kLibcupsRefused},
        {"12 bits per colour",
         {{offsetof(cups_page_header2_t, cupsBitsPerColor), 12}},
         "a depth of 12 bits per colour is not supported"},
        {"1 bit per colour",
         {{offsetof(cups_page_header2_t, cupsBitsPerColor), 1}},
         "a depth of 1 bits per colour is not supported"},
        {"an unknown colour space",
         {{offsetof(cups_page_header2_t, cupsColorSpace), 99}},
         "colour space 99 is not supported"},
        {"CIE Lab",
         {{offsetof(cups_page_header2_t, cupsColorSpace), CUPS_CSPACE_CIELab}},
         "colour space 16 is not supported"},
        {"RGB with the bits of four colours",
         {{offsetof(cups_page_header2_t, cupsColorSpace), CUPS_CSPACE_RGB}},
         "32 bits per pixel do not match RGB at 8 bits in chunked order (24)"},
        {"planar order",
         {{offsetof(cups_page_header2_t, cupsColorOrder), CUPS_ORDER_PLANAR}},
         "planar colour order"},
        {"an unknown order", {{offsetof(cups_page_header2_t, cupsColorOrder), 7}}, "unknown colour order 7"},
        {"colours that do not match the space",
         {{offsetof(cups_page_header2_t, cupsNumColors), 3}},
         "3 colours do not match CMYK"},
        {"a hostile resolution",
         {{offsetof(cups_page_header2_t, HWResolution), 4000000000u}},
         "resolution 4000000000 x 300 dpi is beyond"},
    };
    // The same patches are applied to compressed and uncompressed streams, and the outcome must be
    // the same.
    for (const bool compressed : {false, true}) {
        const std::vector<std::uint8_t> valid =
            WriteRasterStream({PageOf(kSpaceCases[0], 8, 3, 8, CUPS_ORDER_CHUNKED, 0)}, compressed);
        ASSERT_FALSE(valid.empty());
        for (const Row &row : rows) {
            // Each case patches a fresh copy; otherwise one case's damage would carry over into
            // the next.
            std::vector<std::uint8_t> stream = valid;
            for (const Field &field : row.fields) PutWord(stream, at(field.offset), field.value);
            const int fd = DescriptorOf(stream);
            ASSERT_GE(fd, 0);
            const ReadResult result = ReadAll(fd);
            ::close(fd);
            // The page must be refused before it counts as read, although its pixel data is all
            // there.
            EXPECT_EQ(result.pages, 0) << row.shows;
            EXPECT_NE(result.error.find(row.says), std::string::npos) << row.shows << ": " << result.error;
        }
    }
}

TEST(CupsRasterSource, TruncationAtEveryByteIsReported) {
    // Page 1 CMYK 8-bit, page 2 16-bit RGB banded: the stream cut at every
    // offset either ends cleanly (after a whole page) or fails with a
    // message saying so; never a page read short without a word.
    const std::vector<RasterPageSpec> specs{PageOf(kSpaceCases[0], 9, 3, 8, CUPS_ORDER_CHUNKED, 0),
                                            PageOf(kSpaceCases[2], 5, 4, 16, CUPS_ORDER_BANDED, 1)};
    for (const bool compressed : {false, true}) {
        const std::vector<std::uint8_t> whole = WriteRasterStream(specs, compressed);
        // Where the first page ends in the two-page stream, found by writing that page alone. It
        // has to be worked out for each setting, because compression changes the length.
        const std::size_t onePage = WriteRasterStream({specs[0]}, compressed).size();
        ASSERT_FALSE(whole.empty());
        // Runs up to and including the full length, so the last round reads the uncut stream as a
        // control.
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            const int fd = DescriptorOf(std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
            ASSERT_GE(fd, 0);
            const ReadResult result = ReadAll(fd);
            ::close(fd);
            const std::string where = (compressed ? "compressed, cut at " : "cut at ") + std::to_string(cut) +
                                      " of " + std::to_string(whole.size()) + ": " + result.error;
            // These two cuts fall on a page boundary and must be tested first: by length alone a
            // cut at onePage would fall into the truncated branch below.
            if (cut == whole.size() || cut == onePage) {
                EXPECT_EQ(result.error, "") << where;
                EXPECT_EQ(result.pages, cut == onePage ? 1 : 2) << where;
            } else if (cut == 0) {
                EXPECT_EQ(result.error, "no raster data: the input is empty") << where;
            } else if (cut < 4) {
                // One to three bytes are less than the 4-byte sync word that opens a raster
                // stream, so the format cannot be recognised.
                EXPECT_NE(result.error.find("not a CUPS raster stream"), std::string::npos) << where;
            } else if (cut == 4) {
                // The sync word is complete but nothing follows. That is reported as a stream
                // without pages, not as a page cut short.
                EXPECT_EQ(result.error, "no page in the raster stream") << where;
            } else {
                EXPECT_NE(result.error.find("(truncated)"), std::string::npos) << where;
                // The message must name the page in which the data ran out: any cut before onePage
                // is in page 1, any cut after it in page 2.
                EXPECT_NE(result.error.find(cut < onePage ? "raster page 1" : "raster page 2"),
                          std::string::npos)
                    << where;
                // A cut in page 2 must leave page 1 counted; a cut in page 1 leaves nothing.
                EXPECT_EQ(result.pages, cut < onePage ? 0 : 1) << where;
            }
        }
    }
}

TEST(CupsRasterSource, NotRaster) {
    // Longer than four bytes, so here the sync word can be read whole and is refused for its
    // value, unlike the very short cuts in the truncation test.
    const std::string text = "%!PS-Adobe-3.0\n";
    const int fd = DescriptorOf(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_GE(fd, 0);
    const ReadResult result = ReadAll(fd);
    ::close(fd);
    EXPECT_NE(result.error.find("not a CUPS raster stream"), std::string::npos) << result.error;
}

TEST(CupsRasterSource, ReadsAPipeFedInSmallPieces) {
    // As from Ghostscript or cupsd: a pipe whose reads return what has come.
    const std::vector<RasterPageSpec> specs{PageOf(kSpaceCases[1], 33, 6, 16, CUPS_ORDER_CHUNKED, 0),
                                            PageOf(kSpaceCases[1], 33, 6, 16, CUPS_ORDER_CHUNKED, 1),
                                            PageOf(kSpaceCases[1], 33, 6, 16, CUPS_ORDER_CHUNKED, 2)};
    for (const bool compressed : {false, true}) {
        const std::vector<std::uint8_t> stream = WriteRasterStream(specs, compressed);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Writing runs in its own thread so that the reader meets the data while it is still
        // arriving. The stream is captured by reference, which holds because the thread is joined
        // before the stream goes out of scope.
        std::thread writer([&stream, in = ends[1]] {
            // Seven divides neither the 2-byte samples nor the 264-byte lines (33 pixels * 4
            // channels * 2 bytes), so pieces end in the middle of samples, lines and headers.
            constexpr std::size_t kPiece = 7;
            for (std::size_t done = 0; done < stream.size(); done += kPiece) {
                // The last piece may be shorter than seven bytes.
                const std::size_t count = std::min(kPiece, stream.size() - done);
                if (::write(in, stream.data() + done, count) != static_cast<ssize_t>(count)) break;
            }
            ::close(in);
        });
        // Returns at the end of the pipe, which the reader sees only once the writer has closed
        // its end.
        const ReadResult result = ReadAll(ends[0]);
        // Joined before the reading end is closed, since a write to a pipe without a reader would
        // raise SIGPIPE and end the test program.
        writer.join();
        ::close(ends[0]);
        EXPECT_EQ(result.error, "");
        // All three pages must be complete: a short read taken for the end of the data would lower
        // the count or set the error.
        EXPECT_EQ(result.pages, 3);
    }
}

}  // namespace
}  // namespace qzout
