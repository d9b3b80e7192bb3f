// SPDX-License-Identifier: Apache-2.0
// Round trip through the shared library: halftoned planes handed to the
// library line by line come back, pixel for pixel, from the stream that the
// decoder reads, for one print mode of every distinct row of the print-mode
// table (and the four-plane flag), both call orders and both band heights.
#include "tools/decoder/stream_decoder.h"
#include "tools/host/job_driver.h"
#include "tools/render/page_raster.h"
#include "tools/render/raster_pack.h"
#include "tools/sources/test_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace qzout {
namespace {

struct ModeRow {
    const char *row;
    PrintMode mode;
    const char *levels;  // per plane: its levels as a digit (G for 16), then p when packed
};

// One print mode per distinct row, with what the row gives each plane.
// clang-format off
const ModeRow kModeRows[] = {
    {"row 1", {237, 0, 0, 0, false}, "6p6p6p9 6p6p"},
    {"row 2", {237, 0, 0, 10, false}, "6p6p6p6p"},
    {"row 3", {237, 0, 0, 15, false}, "2 2 2 2 "},
    {"row 4", {238, 7, 1, 15, false}, "2 "},
    {"row 5", {237, 28, 0, 0, false}, "6p6p6p6p6p6p6p"},
    {"row 6", {237, 16, 0, 0, false}, "6p6p6p6p6p6p"},
    {"row 7", {237, 26, 0, 0, false}, "6p6p6p6pG G 6pG "},
    {"row 8", {237, 26, 0, 10, false}, "6p6p6p6p6p6p6p6p"},
    {"row 9", {237, 29, 0, 0, false}, "6p6p6p6pG G 6p6p"},
    {"row 10", {237, 29, 0, 15, false}, "5p5p5p5p5p5p"},
    {"row 11", {238, 22, 0, 0, false}, "6p6p6p6pG G "},
    {"four-plane flag", {237, 0, 0, 0, true}, "6p6p6p6p"},
};
// clang-format on

struct CallOrder {
    const char *name;
    bool alternate;
    bool band8;
    int bandHeight;
};

// clang-format off
const CallOrder kCallOrders[] = {
    {"normal, 16-line bands", false, false, 16},
    {"normal, 8-line bands", false, true, 8},
    {"alternate, 8-line bands", true, false, 8},
};
// clang-format on

std::string LevelsOf(const JobFormat &format) {
    std::string text;
    for (int plane = 0; plane < format.planeCount; ++plane) {
        const PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        text += traits.levels == 16 ? 'G' : static_cast<char>('0' + traits.levels);
        text += traits.kind == qz::ConversionKind::kPlain ? ' ' : 'p';
    }
    return text;
}

TEST(RoundTrip, EveryRowHasTheFormatOfItsPrintModeRow) {
    for (const ModeRow &row : kModeRows) {
        const std::optional<JobFormat> format = LookUpJobFormat(row.mode);
        ASSERT_TRUE(format.has_value()) << row.row;
        EXPECT_EQ(LevelsOf(*format), row.levels) << row.row;
        EXPECT_EQ(format->bitsPerPixel, format->planes[0].levels == 2 ? 1 : 4) << row.row;
    }
}

// A page of halftoned planes held whole: level per pixel, with the margins
// (left, right) of each line that the host declares unexamined.
struct PlanePage {
    int width = 0;
    int height = 0;
    int planes = 0;
    std::vector<std::vector<std::uint8_t>> levels;  // [plane][y * width + x]
    std::vector<int> left, right;                   // per line

    std::uint8_t At(int plane, int x, int y) const {
        return levels[static_cast<std::size_t>(plane)][static_cast<std::size_t>(y * width + x)];
    }
    // What the printer should print: nothing in a line's margins.
    std::uint8_t Expected(int plane, int x, int y) const {
        if (x < left[static_cast<std::size_t>(y)] || x >= width - right[static_cast<std::size_t>(y)])
            return 0;
        return At(plane, x, y);
    }
};

// Random planes that reach every case of the stream: inked stretches that
// start and end at any pixel, blank planes next to inked ones, blank lines
// inside bands, blank stretches of many bands, lines with margins, a page
// ending in a partly filled band, and full-level runs.
PlanePage MakePlanePage(const JobFormat &format, std::uint32_t seed, int width, int height) {
    std::mt19937 random(seed);
    PlanePage page;
    page.width = width;
    page.height = height;
    page.planes = format.planeCount;
    page.levels.assign(static_cast<std::size_t>(format.planeCount),
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width * height)));
    page.left.assign(static_cast<std::size_t>(height), 0);
    page.right.assign(static_cast<std::size_t>(height), 0);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int blankFrom = height / 4, blankTo = height / 4 + 5 * 16 + uniform(0, 20);
    for (int y = 0; y < height; ++y) {
        if (y >= blankFrom && y < blankTo) continue;
        if (uniform(0, 9) == 0) continue;  // a blank line inside a band
        if (uniform(0, 7) == 0) {
            page.left[static_cast<std::size_t>(y)] = uniform(0, width / 3);
            page.right[static_cast<std::size_t>(y)] = uniform(0, width / 3);
        }
        for (int plane = 0; plane < format.planeCount; ++plane) {
            if (uniform(0, 3) == 0) continue;  // this plane blank on this line
            const int top = format.planes[static_cast<std::size_t>(plane)].levels - 1;
            const int from = uniform(0, width - 1);
            const int to = uniform(from + 1, width);
            const int style = uniform(0, 2);
            for (int x = from; x < to; ++x) {
                int level = 0;
                if (style == 0) level = uniform(0, top);                           // noise
                if (style == 1) level = top;                                       // solid
                if (style == 2) level = uniform(0, 5) == 0 ? uniform(1, top) : 0;  // sparse dots
                page.levels[static_cast<std::size_t>(plane)][static_cast<std::size_t>(y * width + x)] =
                    static_cast<std::uint8_t>(level);
            }
        }
    }
    return page;
}

// Hands a PlanePage over line by line, packed at the job's bits per pixel.
class PlanePageLines final : public PageLines {
public:
    PlanePageLines(const PlanePage &page, int bitsPerPixel) : page_(page), bits_(bitsPerPixel) {
        packed_.assign(
            static_cast<std::size_t>(page.planes),
            std::vector<std::uint8_t>(static_cast<std::size_t>(PackedLineBytes(page.width, bitsPerPixel))));
    }
    PageSize Size() const override { return PageSize{page_.width, page_.height}; }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &) override {
        for (int plane = 0; plane < page_.planes; ++plane) {
            auto &bytes = packed_[static_cast<std::size_t>(plane)];
            const std::uint8_t *levels = page_.levels[static_cast<std::size_t>(plane)].data() +
                                         static_cast<std::size_t>(y * page_.width);
            const bool inked = PackLevels(levels, page_.width, bits_, bytes.data());
            // Blank lines go as null data on even lines and as zero bytes on
            // odd ones: the library must treat both as blank.
            const bool passNull = !inked && y % 2 == 0;
            planes[static_cast<std::size_t>(plane)] = PlaneLineView{
                passNull ? nullptr : bytes.data(), page_.width, page_.left[static_cast<std::size_t>(y)],
                page_.right[static_cast<std::size_t>(y)]};
        }
        return true;
    }

private:
    const PlanePage &page_;
    int bits_;
    std::vector<std::vector<std::uint8_t>> packed_;
};

struct JobOutcome {
    bool ran = false;
    std::string error;
    std::vector<std::uint8_t> stream;
    JobStats stats;
};

// Pages made on demand, pageCount of them, one at a time.
class MadePages final : public PageStream {
public:
    using Maker = std::function<std::unique_ptr<PageLines>(int page)>;
    MadePages(int pageCount, Maker maker) : pageCount_(pageCount), maker_(std::move(maker)) {}
    std::unique_ptr<PageLines> Next(std::string &) override {
        return next_ < pageCount_ ? maker_(next_++) : nullptr;
    }

private:
    int pageCount_;
    Maker maker_;
    int next_ = 0;
};

JobOutcome RunPages(const PrintMode &mode, const CallOrder &order, const JobFormat &format, int pageCount,
                    const MadePages::Maker &maker) {
    MadePages pages(pageCount, maker);
    JobOutcome outcome;
    JobSettings settings;
    settings.mode = mode;
    settings.alternate = order.alternate;
    settings.band8 = order.band8;
    settings.pageModeCode = 1;
    const StreamSink sink = [&outcome](const std::uint8_t *bytes, std::size_t count) {
        outcome.stream.insert(outcome.stream.end(), bytes, bytes + count);
        return true;
    };
    outcome.ran = RunJob(settings, format, pages, sink, outcome.stats, outcome.error);
    return outcome;
}

// The first pixel where the decoded page differs from `expected`, as text;
// empty when they agree.
template <typename ExpectedFn>
std::string FirstDifference(const DecodedPage &page, int planes, int width, int height, ExpectedFn expected) {
    for (int plane = 0; plane < planes; ++plane) {
        for (int y = 0; y < height; ++y) {
            const std::vector<std::uint8_t> *decoded = page.LineLevels(plane, y);
            const int decodedWidth = decoded ? static_cast<int>(decoded->size()) : 0;
            for (int x = 0; x < std::max(width, decodedWidth); ++x) {
                const int got = x < decodedWidth ? (*decoded)[static_cast<std::size_t>(x)] : 0;
                const int want = x < width ? expected(plane, x, y) : 0;
                if (got != want) {
                    std::ostringstream text;
                    text << "plane " << plane << " line " << y << " pixel " << x << ": decoded " << got
                         << ", handed in " << want;
                    return text.str();
                }
            }
        }
    }
    for (std::int64_t y = height; y < page.lineCount; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            const std::vector<std::uint8_t> *decoded = page.LineLevels(plane, y);
            if (decoded && std::any_of(decoded->begin(), decoded->end(),
                                       [](std::uint8_t level) { return level != 0; })) {
                return "ink below the page at line " + std::to_string(y);
            }
        }
    }
    return {};
}

TEST(RoundTrip, RandomPlanesComeBackPixelForPixel) {
    constexpr int kPages = 2;
    for (const ModeRow &row : kModeRows) {
        const JobFormat format = *LookUpJobFormat(row.mode);
        for (const CallOrder &order : kCallOrders) {
            const std::uint32_t seed = 1000u + static_cast<std::uint32_t>(&row - kModeRows) * 10u +
                                       static_cast<std::uint32_t>(&order - kCallOrders);
            // Odd widths and heights: the last byte and the last band are partial.
            const std::vector<PlanePage> pages{MakePlanePage(format, seed, 203, 16 * 12 + 5),
                                               MakePlanePage(format, seed + 7, 97, 16 * 9 + 11)};
            const JobOutcome outcome = RunPages(row.mode, order, format, kPages, [&](int page) {
                return std::make_unique<PlanePageLines>(pages[static_cast<std::size_t>(page)],
                                                        format.bitsPerPixel);
            });
            const std::string context =
                std::string(row.row) + ", " + order.name + ", seed " + std::to_string(seed);
            ASSERT_TRUE(outcome.ran) << context << ": " << outcome.error;

            const DecodedStream decoded = DecodeStream(outcome.stream, MakeDecodeFormat(format, 0));
            ASSERT_FALSE(decoded.fault)
                << context << ": offset " << decoded.fault->offset << ": " << decoded.fault->message;
            ASSERT_EQ(decoded.pages.size(), static_cast<std::size_t>(kPages)) << context;
            bool skipped = false;
            for (const StreamCommand &command : decoded.commands) skipped |= command.letter == 'e';
            EXPECT_TRUE(skipped) << context << ": the blank stretch should have become a skip";
            for (int p = 0; p < kPages; ++p) {
                const PlanePage &page = pages[static_cast<std::size_t>(p)];
                const DecodedPage &back = decoded.pages[static_cast<std::size_t>(p)];
                EXPECT_EQ(back.bandHeight, order.bandHeight) << context;
                EXPECT_EQ(back.pageMode, 0x01) << context;
                EXPECT_EQ(back.planeLetters, PlaneLetters(format.planeCount)) << context;
                const std::string difference =
                    FirstDifference(back, page.planes, page.width, page.height,
                                    [&page](int plane, int x, int y) { return page.Expected(plane, x, y); });
                EXPECT_EQ(difference, "") << context << ", page " << p + 1;
            }
        }
    }
}

// Records the levels that the host's own rendering hands to the library.
class RecordingRasterizer final : public PageLines {
public:
    RecordingRasterizer(PageSource &source, const JobFormat &format,
                        std::vector<std::vector<std::uint8_t>> &record)
        : raster_(source, format, DitherMethod::kErrorDiffusion), format_(format), record_(record) {
        record_.assign(static_cast<std::size_t>(format.planeCount), {});
    }
    PageSize Size() const override { return raster_.Size(); }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override {
        if (!raster_.Line(y, planes, error)) return false;
        for (int plane = 0; plane < format_.planeCount; ++plane) {
            const auto &levels = raster_.Levels(plane);
            record_[static_cast<std::size_t>(plane)].insert(record_[static_cast<std::size_t>(plane)].end(),
                                                            levels.begin(), levels.end());
        }
        return true;
    }

private:
    PageRasterizer raster_;
    JobFormat format_;
    std::vector<std::vector<std::uint8_t>> &record_;
};

TEST(RoundTrip, TheTestPageAsPrintedComesBack) {
    constexpr int kWidth = 331, kHeight = 467;
    for (const ModeRow &row : kModeRows) {
        const JobFormat format = *LookUpJobFormat(row.mode);
        for (const CallOrder &order : kCallOrders) {
            TestPage source(kWidth, kHeight, "ROUND TRIP");
            std::vector<std::vector<std::uint8_t>> handedIn;
            const JobOutcome outcome = RunPages(row.mode, order, format, 1, [&](int) {
                return std::make_unique<RecordingRasterizer>(source, format, handedIn);
            });
            const std::string context = std::string(row.row) + ", " + order.name;
            ASSERT_TRUE(outcome.ran) << context << ": " << outcome.error;
            EXPECT_EQ(outcome.stats.pages, 1);
            EXPECT_EQ(outcome.stats.streamBytes, outcome.stream.size());
            const DecodedStream decoded = DecodeStream(outcome.stream, MakeDecodeFormat(format, kWidth));
            ASSERT_FALSE(decoded.fault)
                << context << ": offset " << decoded.fault->offset << ": " << decoded.fault->message;
            ASSERT_EQ(decoded.pages.size(), 1u);
            const DecodedPage &page = decoded.pages[0];
            // The page ends in a band holding the closing bar's last lines.
            EXPECT_EQ(page.lineCount, (source.LastInkedLine() / order.bandHeight + 1) * order.bandHeight)
                << context;
            const std::string difference =
                FirstDifference(page, format.planeCount, kWidth, kHeight, [&](int plane, int x, int y) {
                    return handedIn[static_cast<std::size_t>(plane)]
                                   [static_cast<std::size_t>(y * kWidth + x)];
                });
            EXPECT_EQ(difference, "") << context;
        }
    }
}

TEST(RoundTrip, RefusedPrintModesNameTheirCodes) {
    struct Refused {
        const char *shows;
        PrintMode mode;
        const char *codes;
    };
    const Refused rows[] = {
        {"group 33 has no planes", {237, 33, 0, 0, false}, "variant 237 group 33 option 0 grade 0"},
        {"grade 5 has no planes", {238, 0, 1, 5, false}, "variant 238 group 0 option 1 grade 5"},
        {"variant 239", {239, 0, 0, 0, false}, "variant 239 group 0 option 0 grade 0"},
    };
    for (const Refused &row : rows) {
        EXPECT_FALSE(LookUpJobFormat(row.mode).has_value()) << row.shows;
        const JobOutcome outcome = RunPages(row.mode, kCallOrders[0], JobFormat{}, 0,
                                            [](int) { return std::unique_ptr<PageLines>(); });
        EXPECT_FALSE(outcome.ran) << row.shows;
        EXPECT_NE(outcome.error.find(row.codes), std::string::npos) << row.shows << ": " << outcome.error;
        EXPECT_NE(outcome.error.find("refused"), std::string::npos) << row.shows << ": " << outcome.error;
        EXPECT_TRUE(outcome.stream.empty()) << row.shows;
    }
}

TEST(RoundTrip, LinesTooLongForABandAreRefusedBeforeTheJob) {
    // Nine-level black at 4 bits a pixel, unpacked: 9638 pixels (A4 at
    // 1200 dpi) make 4819-byte lines, more than a band line holds.
    const PrintMode mode{237, 0, 0, 0, false};
    const JobFormat format = *LookUpJobFormat(mode);
    PlanePage page = MakePlanePage(format, 1, 9638, 4);
    const JobOutcome outcome = RunPages(mode, kCallOrders[0], format, 1, [&](int) {
        return std::make_unique<PlanePageLines>(page, format.bitsPerPixel);
    });
    EXPECT_FALSE(outcome.ran);
    EXPECT_NE(outcome.error.find("plane K"), std::string::npos) << outcome.error;
    EXPECT_TRUE(outcome.stream.empty());
}

}  // namespace
}  // namespace qzout
