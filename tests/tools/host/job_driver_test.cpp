// SPDX-License-Identifier: Apache-2.0
// The job driver takes its pages one at a time: as many as the stream hands
// over, each of its own size, and a stream or a page that fails stops the
// job with a message naming where.
#include "tools/host/job_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/decoder/stream_decoder.h"

namespace qzout {
namespace {

// A page of one-bit planes: a solid bar `inkLines` lines high at the top of
// every plane, then blank lines; fails at line `failAt` when not -1.
class BarPage final : public PageLines {
public:
    // The page keeps references to the stream's two counters, so the stream must outlive each page
    // it hands over. A width such as 9 does not fill its last byte, so 0xFF also sets bits past
    // the page's edge; the view's width tells which bits count.
    BarPage(int width, int height, int inkLines, int planes, int failAt, int &alive, int &linesGiven)
        : size_{width, height, 300, 300},
          inkLines_(inkLines),
          planes_(planes),
          failAt_(failAt),
          bytes_(static_cast<std::size_t>(PackedLineBytes(width, 1)), 0xFF),
          alive_(alive),
          linesGiven_(linesGiven) {
        // Paired with the destructor, this lets the stream see whether an earlier page still
        // exists when the next is asked for.
        ++alive_;
        linesGiven_ = 0;
    }
    ~BarPage() override { --alive_; }
    PageSize Size() const override { return size_; }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override {
        // Tested before anything is counted, so a failing line is not part of linesGiven. The
        // default of -1 matches no line, as lines count from 0.
        if (y == failAt_) {
            error = "input ended";
            return false;
        }
        // Every plane shares the one buffer, which stays unchanged for the page's life. A blank
        // line is given as a null pointer rather than as zero bytes.
        for (int plane = 0; plane < planes_; ++plane) {
            planes[static_cast<std::size_t>(plane)] =
                PlaneLineView{y < inkLines_ ? bytes_.data() : nullptr, size_.width, 0, 0};
        }
        ++linesGiven_;
        return true;
    }

private:
    PageSize size_;
    int inkLines_;
    int planes_;
    int failAt_;
    std::vector<std::uint8_t> bytes_;
    int &alive_;
    int &linesGiven_;
};

struct PagePlan {
    int width;
    int height;
    int inkLines;
    int failAt = -1;
};

// Hands over the planned pages, then ends or (failAfter) fails; counts its
// calls and checks that the page before was released.
class PlannedPages final : public PageStream {
public:
    PlannedPages(std::vector<PagePlan> plans, int planes, bool failAfter)
        : plans_(std::move(plans)), planes_(planes), failAfter_(failAfter) {}
    std::unique_ptr<PageLines> Next(std::string &error) override {
        ++calls;
        // Only recorded here, because Next has no way to fail a test by its result; the test reads
        // the flag after the job.
        if (alive != 0) pageHeldOver = true;
        // The end and a failure both return null, and only a filled `error` tells them apart.
        if (next_ == plans_.size()) {
            if (failAfter_) error = "the interpreter stopped";
            return nullptr;
        }
        const PagePlan &plan = plans_[next_++];
        return std::make_unique<BarPage>(plan.width, plan.height, plan.inkLines, planes_, plan.failAt, alive,
                                         linesGiven);
    }

    // Includes the call that returns null, so a job of three pages read to its end makes four.
    int calls = 0;
    int alive = 0;
    int linesGiven = 0;  // lines of the page last handed over
    bool pageHeldOver = false;

private:
    std::vector<PagePlan> plans_;
    std::size_t next_ = 0;
    int planes_;
    bool failAfter_;
};

struct Outcome {
    bool ran = false;
    std::string error;
    std::vector<std::uint8_t> stream;
    JobStats stats;
};

Outcome RunPages(PageStream &pages, const JobFormat &format, const PrintMode &mode,
                 const JobHooks &hooks = {}) {
    JobSettings settings;
    settings.mode = mode;
    Outcome outcome;
    // The sink gathers all bytes in order and accepts each piece, so a job that fails here does so
    // because of its pages or hooks, not its output.
    const StreamSink sink = [&outcome](const std::uint8_t *bytes, std::size_t count) {
        outcome.stream.insert(outcome.stream.end(), bytes, bytes + count);
        return true;
    };
    outcome.ran = RunJob(settings, format, pages, sink, outcome.stats, outcome.error, hooks);
    return outcome;
}

const PrintMode kMono = FindNamedMode("mono")->mode;

TEST(JobDriver, TakesPagesUntilTheStreamEndsEachOfItsOwnSize) {
    const JobFormat format = *LookUpJobFormat(kMono);
    // The sizes differ in both directions, and 9 is not a whole number of bytes. The last page is
    // inked on all 17 lines, so it has no blank tail, unlike the first with 20 of 40.
    const std::vector<PagePlan> plans{{64, 40, 20}, {200, 100, 33}, {9, 17, 17}};
    PlannedPages pages(plans, format.planeCount, false);
    const Outcome outcome = RunPages(pages, format, kMono);
    ASSERT_TRUE(outcome.ran) << outcome.error;
    EXPECT_EQ(pages.calls, 4) << "three pages and the end, each asked for once";
    EXPECT_FALSE(pages.pageHeldOver) << "a page is released before the next is asked for";
    EXPECT_EQ(pages.alive, 0);
    EXPECT_EQ(outcome.stats.pages, 3);
    EXPECT_EQ(outcome.stats.lines, 40u + 100u + 17u);

    const DecodedStream decoded = DecodeStream(outcome.stream, MakeDecodeFormat(format, 0));
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    ASSERT_EQ(decoded.pages.size(), plans.size());
    for (std::size_t page = 0; page < plans.size(); ++page) {
        const PagePlan &plan = plans[page];
        for (int y = 0; y < plan.height; ++y) {
            const std::vector<std::uint8_t> *levels = decoded.pages[page].LineLevels(0, y);
            // The decoder may give no levels for a line, which counts as no ink. An inked line
            // must have exactly the page's width at level 1, so for the page 9 wide, set padding
            // bits that leaked through would show.
            const int inked = levels ? static_cast<int>(std::count(levels->begin(), levels->end(), 1)) : 0;
            EXPECT_EQ(inked, y < plan.inkLines ? plan.width : 0) << "page " << page + 1 << " line " << y;
        }
    }
}

// An empty stream of pages is a success with no output, unlike the null with an error text that
// the failure test below uses.
TEST(JobDriver, NoPagesStillMakesAJob) {
    const JobFormat format = *LookUpJobFormat(kMono);
    PlannedPages pages({}, format.planeCount, false);
    const Outcome outcome = RunPages(pages, format, kMono);
    ASSERT_TRUE(outcome.ran) << outcome.error;
    EXPECT_EQ(outcome.stats.pages, 0);
    EXPECT_TRUE(outcome.stream.empty());
    EXPECT_EQ(pages.calls, 1);
}

TEST(JobDriver, FailuresNameThePageAndLine) {
    const JobFormat format = *LookUpJobFormat(kMono);
    struct Row {
        const char *shows;
        std::vector<PagePlan> plans;
        bool failAfter;
        const char *error;
        bool streamBefore;  // pages before the failure reached the sink
    };
    // clang-format off
    const Row rows[] = {
        {"the stream fails at once", {}, true, "page 1: the interpreter stopped", false},
        {"the stream fails after two pages", {{32, 16, 8}, {32, 16, 8}}, true, "page 3: the interpreter stopped", true},
        {"a line fails", {{32, 16, 8}, {32, 40, 8, 21}}, false, "line 21 of page 2: input ended", true},
        {"a later page too wide", {{32, 16, 8}, {40000, 16, 8}}, false,
         "page width 40000 pixels is outside 1 to 32767", true},
    };
    // clang-format on
    for (const Row &row : rows) {
        PlannedPages pages(row.plans, format.planeCount, row.failAfter);
        const Outcome outcome = RunPages(pages, format, kMono);
        EXPECT_FALSE(outcome.ran) << row.shows;
        EXPECT_EQ(outcome.error, row.error) << row.shows;
        EXPECT_EQ(!outcome.stream.empty(), row.streamBefore) << row.shows;
        // The driver must release the page it holds on the error paths too.
        EXPECT_EQ(pages.alive, 0) << row.shows;
    }
}

// A stop asked for while a page is being sent ends that page where it
// stands and the job after it: the stream holds the pages up to there, well
// formed, and no page is asked for after the stop.
TEST(JobDriver, AStopEndsThePageWhereItStandsAndTheJobAfterIt) {
    const JobFormat format = *LookUpJobFormat(kMono);
    struct Where {
        int pagesHandedOver;  // Next() calls so far
        int linesGiven;       // lines of the current page so far
        int pagesEnded;
    };
    struct Row {
        const char *shows;
        // Evaluated each time the driver asks whether to stop, against the counters as they stand
        // at that moment.
        std::function<bool(const Where &)> stopWhen;
        int pagesSent;
        int lastPageLines;  // lines of the last page sent
        int nextCalls;
    };
    const Row rows[] = {
        {"stop inside the second page",
         [](const Where &at) { return at.pagesHandedOver == 2 && at.linesGiven == 30; }, 2, 30, 2},
        {"stop while the first page's end is handled", [](const Where &at) { return at.pagesEnded == 1; }, 1,
         40, 1},
        {"stop once page 2 is handed over", [](const Where &at) { return at.pagesHandedOver == 2; }, 1, 40,
         2},
        {"stop before anything", [](const Where &) { return true; }, 0, 0, 1},
    };
    for (const Row &row : rows) {
        // All lines are inked, so counting inked lines in the decoded page gives the number of
        // lines sent. The middle page is taller, so its cut at 30 cannot be mistaken for a whole
        // page of 40 or 80.
        PlannedPages pages({{64, 40, 40}, {64, 80, 80}, {64, 40, 40}}, format.planeCount, false);
        int pagesEnded = 0;
        JobHooks hooks;
        hooks.stopRequested = [&] { return row.stopWhen(Where{pages.calls, pages.linesGiven, pagesEnded}); };
        hooks.pageEnded = [&](int, std::string &) {
            ++pagesEnded;
            return true;
        };
        const Outcome outcome = RunPages(pages, format, kMono, hooks);
        ASSERT_TRUE(outcome.ran) << row.shows << ": " << outcome.error;
        // A stop is a success with this flag set, not a failure with an error.
        EXPECT_TRUE(outcome.stats.stopped) << row.shows;
        EXPECT_EQ(outcome.stats.pages, row.pagesSent) << row.shows;
        // The hook hears of a page cut short as well: two calls when the stop falls inside page 2.
        EXPECT_EQ(pagesEnded, row.pagesSent) << row.shows;
        EXPECT_EQ(pages.calls, row.nextCalls) << row.shows;
        EXPECT_EQ(pages.alive, 0) << row.shows;
        const DecodedStream decoded = DecodeStream(outcome.stream, MakeDecodeFormat(format, 0));
        ASSERT_FALSE(decoded.fault) << row.shows << ": " << decoded.fault->message;
        ASSERT_EQ(static_cast<int>(decoded.pages.size()), row.pagesSent) << row.shows;
        // With no page sent, back() below would be called on an empty vector.
        if (row.pagesSent > 0) {
            int inkedLines = 0;
            // Runs to the height of the tallest page, so lines wrongly added after a 40-line page
            // would be counted too.
            for (int y = 0; y < 80; ++y) {
                const std::vector<std::uint8_t> *levels = decoded.pages.back().LineLevels(0, y);
                if (levels && std::count(levels->begin(), levels->end(), 1) > 0) ++inkedLines;
            }
            EXPECT_EQ(inkedLines, row.lastPageLines) << row.shows;
        }
    }
}

TEST(JobDriver, PageEndedHearsEveryPageInOrderAndCanStopTheJob) {
    const JobFormat format = *LookUpJobFormat(kMono);
    for (const bool refuse : {false, true}) {
        PlannedPages pages({{32, 16, 8}, {32, 16, 8}, {32, 16, 8}}, format.planeCount, false);
        std::vector<int> heard;
        Outcome outcome;
        JobHooks hooks;
        hooks.pageEnded = [&](int page, std::string &error) {
            // Recorded before the refusal, so the refusing call is itself in the list: {0, 1}. The
            // hook counts pages from 0, which is why index 1 speaks of page 2.
            heard.push_back(page);
            if (refuse && page == 1) {
                error = "cannot copy page 2";
                return false;
            }
            return true;
        };
        outcome = RunPages(pages, format, kMono, hooks);
        if (refuse) {
            EXPECT_FALSE(outcome.ran);
            // The hook's text arrives unchanged, without the "page N:" that the driver puts before
            // a stream's error.
            EXPECT_EQ(outcome.error, "cannot copy page 2");
            EXPECT_EQ(heard, (std::vector<int>{0, 1}));
            EXPECT_EQ(pages.calls, 2) << "no page is asked for after a refusing page end";
        } else {
            ASSERT_TRUE(outcome.ran) << outcome.error;
            EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
            EXPECT_FALSE(outcome.stats.stopped);
        }
        EXPECT_EQ(pages.alive, 0);
    }
}

}  // namespace
}  // namespace qzout
