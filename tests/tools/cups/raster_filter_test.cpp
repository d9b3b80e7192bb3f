// SPDX-License-Identifier: Apache-2.0
// rastertoqz's work on raster streams that libcups writes: bad raster of
// every kind refused with one ERROR line, the stream cut at every byte,
// copies that are the page again, pages placed on the printable area, the
// filter's lines in CUPS's language, the PPD's defaults, and a cancel that
// ends the page and the job cleanly.
#include "tools/cups/raster_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/cups_raster/raster_stream.h"
#include "tools/cups/filter_document.h"
#include "tools/decoder/stream_decoder.h"

namespace qzout {
namespace {

using testing::DescriptorOf;
using testing::FirstHeaderField;
using testing::MakeRasterHeader;
using testing::PutWord;
using testing::RasterPageSpec;
using testing::WriteRasterStream;

struct FilterRun {
    int status = -1;
    std::vector<std::uint8_t> stream;
    std::vector<std::string> lines;

    int Count(const std::string &prefix) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    std::string First(const std::string &prefix) const {
        for (const std::string &line : lines) {
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        }
        return {};
    }
    std::string Lines() const {
        std::string all;
        for (const std::string &line : lines) all += line + "\n";
        return all;
    }
};

// Runs the filter on `raster`; `onBytes` hears the stream's length after
// every write (and may set `cancel`).
FilterRun RunFilter(const std::vector<std::uint8_t> &raster, const char *options = "",
                    const char *ppd = nullptr, volatile std::sig_atomic_t *cancel = nullptr,
                    const std::function<void(std::size_t)> &onBytes = {}) {
    FilterRun run;
    const int fd = DescriptorOf(raster);
    if (fd < 0) return run;
    FilterInput input;
    input.rasterFd = fd;
    input.options = options;
    input.ppdPath = ppd;
    input.cancelled = cancel;
    const FilterMessages messages([&run](const std::string &line) { run.lines.push_back(line); });
    run.status = RunRasterFilter(
        input,
        [&](const std::uint8_t *bytes, std::size_t count) {
            run.stream.insert(run.stream.end(), bytes, bytes + count);
            if (onBytes) onBytes(run.stream.size());
            return true;
        },
        messages);
    ::close(fd);
    return run;
}

// A CMYK page of 8 bits: ink of every channel in bands that move with the
// row and the page, so that pages and rows differ.
RasterPageSpec CmykPage(unsigned width, unsigned height, int page, unsigned copies = 1) {
    RasterPageSpec described{MakeRasterHeader(width, height, CUPS_CSPACE_CMYK, 4, 8, CUPS_ORDER_CHUNKED), {}};
    described.header.NumCopies = copies;
    described.byte = [page](int y, std::size_t i) -> std::uint8_t {
        const std::size_t x = i / 4;
        const std::size_t channel = i % 4;
        return ((x + static_cast<std::size_t>(y) + channel * 7 + static_cast<std::size_t>(page) * 13) % 23) <
                       9
                   ? static_cast<std::uint8_t>(40 * channel + 100)
                   : 0;
    };
    return described;
}

DecodedStream Decode(const std::vector<std::uint8_t> &stream, const char *mode, int width = 0) {
    return DecodeStream(stream, MakeDecodeFormat(*LookUpJobFormat(FindNamedMode(mode)->mode), width));
}

// Every line the filter writes is a message of CUPS's kinds.
void ExpectCupsLines(const FilterRun &run, const std::string &context) {
    static const std::regex kLine("^(DEBUG|INFO|WARNING|ERROR): .*|^PAGE: [0-9]+ [0-9]+$");
    for (const std::string &line : run.lines) {
        EXPECT_TRUE(std::regex_match(line, kLine)) << context << ": " << line;
    }
}

TEST(RasterFilter, PrintsEveryPageWithAPageLineAfterEach) {
    const std::vector<std::uint8_t> raster =
        WriteRasterStream({CmykPage(64, 40, 0), CmykPage(48, 20, 1)}, true);
    const FilterRun run = RunFilter(raster);
    ASSERT_EQ(run.status, kFilterDone) << run.Lines();
    ExpectCupsLines(run, "two pages");
    EXPECT_EQ(run.Count("ERROR:"), 0) << run.Lines();
    const DecodedStream decoded = Decode(run.stream, "standard");
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    EXPECT_EQ(decoded.pages.size(), 2u);
    // PAGE lines in order, each after its page's INFO line.
    std::vector<std::string> sequence;
    for (const std::string &line : run.lines) {
        if (line.rfind("PAGE:", 0) == 0 || line.rfind("INFO: Printing page", 0) == 0)
            sequence.push_back(line);
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"INFO: Printing page 1", "PAGE: 1 1",
                                                  "INFO: Printing page 2", "PAGE: 2 1"}));
    EXPECT_EQ(run.First("INFO: Printed"), "INFO: Printed 2 pages");
}

// One picture in every form the filter takes: the stream depends on the
// picture only, never on the colour order, depth or channel order that
// carries it (16-bit samples are the 8-bit ones times 257).
TEST(RasterFilter, EveryOrderDepthAndChannelOrderOfOnePicturePrintsTheSame) {
    constexpr unsigned kWidth = 37;
    constexpr unsigned kHeight = 21;
    // Ink of channel c (C M Y K) at pixel x, row y.
    const auto ink = [](int c, std::size_t x, int y) -> unsigned {
        return static_cast<unsigned>(
            (x * 7 + static_cast<std::size_t>(y) * 11 + static_cast<std::size_t>(c) * 60) % 256);
    };
    struct Form {
        const char *name;
        cups_cspace_t space;
        const char *channels;  // stream order of C M Y K
        unsigned bits;
        cups_order_t order;
    };
    // clang-format off
    const Form forms[] = {
        {"CMYK 8 chunked",  CUPS_CSPACE_CMYK, "CMYK", 8,  CUPS_ORDER_CHUNKED},
        {"CMYK 8 banded",   CUPS_CSPACE_CMYK, "CMYK", 8,  CUPS_ORDER_BANDED},
        {"CMYK 16 chunked", CUPS_CSPACE_CMYK, "CMYK", 16, CUPS_ORDER_CHUNKED},
        {"KCMY 8 chunked",  CUPS_CSPACE_KCMY, "KCMY", 8,  CUPS_ORDER_CHUNKED},
        {"KCMY 16 banded",  CUPS_CSPACE_KCMY, "KCMY", 16, CUPS_ORDER_BANDED},
    };
    // clang-format on
    std::vector<std::uint8_t> first;
    for (const Form &form : forms) {
        RasterPageSpec described{MakeRasterHeader(kWidth, kHeight, form.space, 4, form.bits, form.order), {}};
        described.byte = [&](int y, std::size_t i) -> std::uint8_t {
            const std::size_t bytes = form.bits / 8;
            const std::size_t sample = i / bytes;
            const bool banded = form.order == CUPS_ORDER_BANDED;
            const std::size_t x = banded ? sample % kWidth : sample / 4;
            const std::size_t slot = banded ? sample / kWidth : sample % 4;
            const int channel = static_cast<int>(std::string("CMYK").find(form.channels[slot]));
            const unsigned value = ink(channel, x, y) * (form.bits == 16 ? 257u : 1u);
            if (bytes == 1) return static_cast<std::uint8_t>(value);
            const std::uint16_t wide = static_cast<std::uint16_t>(value);
            std::uint8_t pair[2];
            std::memcpy(pair, &wide, 2);
            return pair[i % 2];
        };
        const FilterRun run = RunFilter(WriteRasterStream({described}, true), "PrintMode=photo6");
        ASSERT_EQ(run.status, kFilterDone) << form.name << "\n" << run.Lines();
        ASSERT_FALSE(run.stream.empty()) << form.name;
        if (first.empty()) {
            first = run.stream;
            continue;
        }
        EXPECT_TRUE(run.stream == first) << form.name << " prints otherwise than " << forms[0].name;
    }
}

TEST(RasterFilter, BadRasterIsRefusedWithOneErrorLine) {
    const std::vector<std::uint8_t> valid = WriteRasterStream({CmykPage(16, 4, 0)}, false);
    ASSERT_FALSE(valid.empty());
    struct Field {
        std::size_t offset;
        std::uint32_t value;
    };
    struct Row {
        const char *shows;
        std::vector<std::uint8_t> raster;
        const char *options;
        const char *says;
    };
    const auto spoiled = [&](std::vector<Field> fields) {
        std::vector<std::uint8_t> raster = valid;
        for (const Field &field : fields) PutWord(raster, FirstHeaderField(field.offset), field.value);
        return raster;
    };
    // A page wider than a six-level, nine-level-black line may be: 9000
    // pixels of four bits are 4500 bytes, beyond a band line's 4096 (at
    // 1200 dpi, 7.5 inches: a paper the printer takes).
    RasterPageSpec widePage = CmykPage(9000, 2, 0);
    widePage.header.HWResolution[0] = widePage.header.HWResolution[1] = 1200;
    const std::vector<std::uint8_t> wide = WriteRasterStream({widePage}, false);
    RasterPageSpec vastPaper = CmykPage(16, 4, 0);
    vastPaper.header.PageSize[0] = 100000;
    vastPaper.header.PageSize[1] = 100;
    vastPaper.header.ImagingBoundingBox[2] = 100000;
    vastPaper.header.ImagingBoundingBox[3] = 100;
    const Row rows[] = {
        {"width 0", spoiled({{offsetof(cups_page_header2_t, cupsWidth), 0}}), "", "width 0"},
        {"bytes per line of one colour of a banded line",
         spoiled({{offsetof(cups_page_header2_t, cupsColorOrder), CUPS_ORDER_BANDED},
                  {offsetof(cups_page_header2_t, cupsBitsPerPixel), 8},
                  {offsetof(cups_page_header2_t, cupsBytesPerLine), 16}}),
         "", "16 bytes per line do not match 16 pixels of CMYK at 8 bits (64)"},
        {"an unknown colour space", spoiled({{offsetof(cups_page_header2_t, cupsColorSpace), 23}}), "",
         "colour space 23 is not supported"},
        {"planar order", spoiled({{offsetof(cups_page_header2_t, cupsColorOrder), CUPS_ORDER_PLANAR}}), "",
         "planar colour order"},
        {"a page taller than the filter prints",
         spoiled(
             {{offsetof(cups_page_header2_t, cupsHeight), static_cast<std::uint32_t>(kMaxPageLines) + 1}}),
         "", "lines a page can take"},
        {"lines wider than the print mode takes", wide, "PrintMode=standard",
         "a line of plane K at 9000 pixels can take"},
        {"... and the message names the modes that take them", wide, "PrintMode=standard",
         "print in photo6, cmyk6, cmyk1, mono, ink7, ink8 and level5 (PrintMode; Auto chooses one)"},
        {"the same lines in a mode that takes them", wide, "PrintMode=cmyk1", nullptr},
        {"the same lines with Auto, which chooses such a mode", wide, "", nullptr},
        {"a paper wider than a line can be", WriteRasterStream({vastPaper}, false), "",
         "the printable area of the paper: page width"},
        {"an unknown print mode", valid, "PrintMode=photo9", "unknown print mode 'photo9'"},
        {"a print mode that job set-up refuses", valid, "qz-variant=239", "is refused by job set-up"},
        {"an unknown dither", valid, "Dither=fm", "Dither 'fm' (job option): expected diffusion or ordered"},
        {"no input", {}, "", "no raster data: the input is empty"},
        {"not raster", std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '4'}, "",
         "not a CUPS raster stream"},
    };
    for (const Row &row : rows) {
        const FilterRun run = RunFilter(row.raster, row.options);
        ExpectCupsLines(run, row.shows);
        if (row.says == nullptr) {
            EXPECT_EQ(run.status, kFilterDone) << row.shows << "\n" << run.Lines();
            continue;
        }
        EXPECT_EQ(run.status, kFilterFailed) << row.shows;
        EXPECT_EQ(run.Count("ERROR:"), 1) << row.shows << "\n" << run.Lines();
        EXPECT_NE(run.First("ERROR:").find(row.says), std::string::npos)
            << row.shows << ": " << run.First("ERROR:");
        EXPECT_EQ(run.Count("PAGE:"), 0) << row.shows;
    }
}

TEST(RasterFilter, TruncationAtEveryByteIsAnError) {
    const std::vector<RasterPageSpec> pages{CmykPage(12, 5, 0), CmykPage(9, 4, 1)};
    const std::vector<std::uint8_t> whole = WriteRasterStream(pages, false);
    // Cut right after the first page, the stream is a whole one-page stream.
    const std::size_t firstPageEnd = WriteRasterStream({pages[0]}, false).size();
    ASSERT_FALSE(whole.empty());
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> raster(whole.begin(),
                                               whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const FilterRun run = RunFilter(raster);
        const std::string context = "cut at " + std::to_string(cut) + " of " + std::to_string(whole.size());
        if (cut == firstPageEnd) {
            EXPECT_EQ(run.status, kFilterDone) << context << "\n" << run.Lines();
            EXPECT_EQ(run.Count("PAGE:"), 1) << context;
            continue;
        }
        EXPECT_EQ(run.status, kFilterFailed) << context;
        ASSERT_EQ(run.Count("ERROR:"), 1) << context << "\n" << run.Lines();
        EXPECT_EQ(run.Count("PAGE:"), cut > firstPageEnd ? 1 : 0) << context;
    }
}

TEST(RasterFilter, CopiesAreThePageSentAgain) {
    // The same pages, once with copies in their headers, once written out.
    const std::vector<std::uint8_t> withCopies =
        WriteRasterStream({CmykPage(40, 30, 0, 3), CmykPage(40, 30, 1, 1), CmykPage(24, 20, 2, 2)}, true);
    const std::vector<std::uint8_t> writtenOut =
        WriteRasterStream({CmykPage(40, 30, 0), CmykPage(40, 30, 0), CmykPage(40, 30, 0), CmykPage(40, 30, 1),
                           CmykPage(24, 20, 2), CmykPage(24, 20, 2)},
                          true);
    const FilterRun copied = RunFilter(withCopies);
    const FilterRun expected = RunFilter(writtenOut);
    ASSERT_EQ(copied.status, kFilterDone) << copied.Lines();
    ASSERT_EQ(expected.status, kFilterDone) << expected.Lines();
    EXPECT_TRUE(copied.stream == expected.stream) << "a copy differs from the page printed again";
    std::vector<std::string> pageLines;
    for (const std::string &line : copied.lines) {
        if (line.rfind("PAGE:", 0) == 0) pageLines.push_back(line);
    }
    EXPECT_EQ(pageLines, (std::vector<std::string>{"PAGE: 1 3", "PAGE: 2 1", "PAGE: 3 2"}));
    EXPECT_EQ(Decode(copied.stream, "standard").pages.size(), 6u);
}

TEST(RasterFilter, APageLandsOnThePrintableArea) {
    // A one-inch square paper at 300 dpi rendered whole (no margins), black
    // ink in raster column 100 alone: the printer's lines start 1/8 inch
    // (37.5 pixels, 38 rounded) in, so the ink prints in column 62 of a
    // 225-pixel line, on the lines of raster rows 38 to 262.
    RasterPageSpec described{MakeRasterHeader(300, 300, CUPS_CSPACE_K, 1, 8, CUPS_ORDER_CHUNKED), {}};
    described.header.PageSize[0] = 72;
    described.header.PageSize[1] = 72;
    described.header.ImagingBoundingBox[2] = 72;
    described.header.ImagingBoundingBox[3] = 72;
    described.byte = [](int, std::size_t x) -> std::uint8_t { return x == 100 ? 255 : 0; };
    const FilterRun run = RunFilter(WriteRasterStream({described}, false), "PrintMode=mono");
    ASSERT_EQ(run.status, kFilterDone) << run.Lines();
    const DecodedStream decoded = Decode(run.stream, "mono", 225);
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    ASSERT_EQ(decoded.pages.size(), 1u);
    for (int line = 0; line < 225; ++line) {
        const std::vector<std::uint8_t> *levels = decoded.pages[0].LineLevels(0, line);
        ASSERT_NE(levels, nullptr) << "line " << line;
        for (int x = 0; x < static_cast<int>(levels->size()); ++x) {
            ASSERT_EQ((*levels)[static_cast<std::size_t>(x)], x == 62 ? 1 : 0)
                << "line " << line << " pixel " << x;
        }
    }
    for (int line = 225; line < 240; ++line) {
        const std::vector<std::uint8_t> *levels = decoded.pages[0].LineLevels(0, line);
        EXPECT_TRUE(levels == nullptr || std::count(levels->begin(), levels->end(), 0) == std::ssize(*levels))
            << "ink below the printable area, line " << line;
    }
}

TEST(RasterFilter, ThePpdsDefaultsStandWhereTheJobAndHeaderSayNothing) {
    char path[] = "/tmp/qzout_ppd_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ifstream in(QZ_PPD_PATH);
        std::stringstream text;
        text << in.rdbuf();
        std::string ppd = text.str();
        const std::string from = "*DefaultPrintMode: Auto";
        ASSERT_NE(ppd.find(from), std::string::npos);
        ppd.replace(ppd.find(from), from.size(), "*DefaultPrintMode: cmyk1");
        std::ofstream(path) << ppd;
    }
    const std::vector<std::uint8_t> raster = WriteRasterStream({CmykPage(32, 8, 0)}, false);
    const FilterRun shipped = RunFilter(raster, "", QZ_PPD_PATH);
    EXPECT_EQ(shipped.status, kFilterDone) << shipped.Lines();
    EXPECT_NE(shipped.Lines().find("DEBUG: PrintMode 'Auto' (PPD default)"), std::string::npos)
        << shipped.Lines();
    const FilterRun changed = RunFilter(raster, "", path);
    EXPECT_EQ(changed.status, kFilterDone) << changed.Lines();
    EXPECT_NE(changed.Lines().find("DEBUG: PrintMode 'cmyk1' (PPD default)"), std::string::npos);
    EXPECT_EQ(Decode(changed.stream, "cmyk1").planeCount, 4);
    const FilterRun unreadable = RunFilter(raster, "", "/nonexistent/qzoutput.ppd");
    EXPECT_EQ(unreadable.status, kFilterDone) << unreadable.Lines();
    EXPECT_EQ(unreadable.Count("WARNING: /nonexistent/qzoutput.ppd: not a readable PPD"), 1)
        << unreadable.Lines();
    ::unlink(path);
}

TEST(RasterFilter, ACancelEndsThePageWhereItStandsAndTheJob) {
    const std::vector<std::uint8_t> raster =
        WriteRasterStream({CmykPage(64, 64, 0), CmykPage(64, 64, 1), CmykPage(64, 64, 2)}, false);
    const FilterRun whole = RunFilter(raster);
    ASSERT_EQ(whole.status, kFilterDone);
    const DecodedStream wholeDecoded = Decode(whole.stream, "standard");
    ASSERT_EQ(wholeDecoded.pages.size(), 3u);
    // Cancel once the second page's first bands have been written.
    const std::size_t secondPage = wholeDecoded.pages[1].offset;
    volatile std::sig_atomic_t cancel = 0;
    const FilterRun run = RunFilter(raster, "", nullptr, &cancel,
                                    [&](std::size_t written) { cancel = written > secondPage + 64; });
    EXPECT_EQ(run.status, kFilterDone) << run.Lines();
    ExpectCupsLines(run, "cancelled");
    EXPECT_EQ(run.Count("ERROR:"), 0) << run.Lines();
    EXPECT_EQ(run.First("INFO: Job cancelled"), "INFO: Job cancelled; 2 pages ended cleanly");
    EXPECT_EQ(run.Count("PAGE:"), 2);
    const DecodedStream decoded = Decode(run.stream, "standard");
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    ASSERT_EQ(decoded.pages.size(), 2u);
    EXPECT_LT(decoded.pages[1].lineCount, wholeDecoded.pages[1].lineCount) << "the second page ends early";
    // The first page and the start of the second are what the whole job has.
    EXPECT_TRUE(std::equal(run.stream.begin(), run.stream.begin() + static_cast<std::ptrdiff_t>(secondPage),
                           whole.stream.begin()));
}

// The scheduler's SIGTERM may reach this filter just after the filter
// before it has ended and closed the raster: a raster cut short and the
// cancel a moment later are a cancelled job, not a failed one.
TEST(RasterFilter, ARasterCutShortJustBeforeTheCancelEndsTheJobCleanly) {
    const std::vector<std::uint8_t> whole =
        WriteRasterStream({CmykPage(64, 64, 0), CmykPage(64, 64, 1)}, false);
    const std::vector<std::uint8_t> cut(whole.begin(),
                                        whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4));
    // The cancel comes once the second page's first band is written: the
    // state, not a time, so the filter is in that page (whose raster is cut
    // short) however long it took to get there.
    const FilterRun complete = RunFilter(whole);
    const DecodedStream completeDecoded = Decode(complete.stream, "standard");
    ASSERT_EQ(completeDecoded.pages.size(), 2u);
    const std::size_t secondPage = completeDecoded.pages[1].offset;
    volatile std::sig_atomic_t cancel = 0;
    const FilterRun run = RunFilter(cut, "", nullptr, &cancel,
                                    [&](std::size_t written) { cancel = cancel || written > secondPage; });
    EXPECT_EQ(run.status, kFilterDone) << run.Lines();
    EXPECT_EQ(run.Count("ERROR:"), 0) << run.Lines();
    EXPECT_EQ(run.First("INFO: Job cancelled"), "INFO: Job cancelled; 2 pages ended cleanly");
    const DecodedStream decoded = Decode(run.stream, "standard");
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    EXPECT_EQ(decoded.pages.size(), 2u);
    // Without a cancel the same raster is an error.
    const FilterRun failed = RunFilter(cut);
    EXPECT_EQ(failed.status, kFilterFailed);
    EXPECT_NE(failed.First("ERROR:").find("truncated"), std::string::npos) << failed.Lines();
}

TEST(RasterFilter, ACancelBeforeAnyPageLeavesAnEmptyJob) {
    volatile std::sig_atomic_t cancel = 1;
    const FilterRun run = RunFilter(WriteRasterStream({CmykPage(8, 8, 0)}, false), "", nullptr, &cancel);
    EXPECT_EQ(run.status, kFilterDone) << run.Lines();
    EXPECT_TRUE(run.stream.empty());
    EXPECT_EQ(run.Count("PAGE:"), 0);
}

}  // namespace
}  // namespace qzout
