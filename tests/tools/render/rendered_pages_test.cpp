// SPDX-License-Identifier: Apache-2.0
// A document rendered into a job: pages of any colour space and size one
// after another, and a document that fails stops the job; on threads, the
// job's threads start once and serve every page, a page that fails or is
// left half-way leaves the next page whole, and threads that cannot start
// fall back to fewer.
#include "tools/render/rendered_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/decoder/stream_decoder.h"
#include "tools/host/job_driver.h"
#include "tools/render/raster_pack.h"

namespace qzout {
namespace {

// A page of one colour, or one that fails at row failAt.
struct PagePlan {
    SourceFormat format;
    std::vector<std::uint16_t> pixel;
    int failAt = -1;
};

class FlatPage final : public PageSource {
public:
    // holds: the page says it HoldsItsRows; beforeLastRow, when set, is
    // called before its last row is given (false: the row fails with the
    // message it leaves); released, when set, when it is destroyed.
    explicit FlatPage(const PagePlan &plan, bool holds = false,
                      std::function<bool(std::string &)> beforeLastRow = nullptr,
                      std::function<void()> released = nullptr)
        : plan_(plan),
          holds_(holds),
          beforeLastRow_(std::move(beforeLastRow)),
          released_(std::move(released)) {}
    ~FlatPage() override {
        if (released_) released_();
    }
    const SourceFormat &Format() const override { return plan_.format; }
    bool HoldsItsRows() const override { return holds_ && plan_.failAt < 0; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        if (y == plan_.failAt) {
            error = "short read";
            return false;
        }
        if (y == plan_.format.height - 1 && beforeLastRow_ && !beforeLastRow_(error)) return false;
        for (int x = 0; x < plan_.format.width; ++x) {
            std::copy(plan_.pixel.begin(), plan_.pixel.end(),
                      samples + static_cast<std::size_t>(x) * plan_.pixel.size());
        }
        return true;
    }

private:
    const PagePlan &plan_;
    bool holds_;
    std::function<bool(std::string &)> beforeLastRow_;
    std::function<void()> released_;
};

// Hands the plans over, then ends, or fails with `failure` when it is set.
class PlannedDocument final : public DocumentSource {
public:
    PlannedDocument(const std::vector<PagePlan> &plans, std::string failure)
        : plans_(plans), failure_(std::move(failure)) {}
    std::unique_ptr<PageSource> NextPage(std::string &error) override {
        if (next_ < plans_.size()) return std::make_unique<FlatPage>(plans_[next_++]);
        error = failure_;
        return nullptr;
    }

private:
    const std::vector<PagePlan> &plans_;
    std::string failure_;
    std::size_t next_ = 0;
};

struct Outcome {
    bool ran = false;
    std::string error;
    std::vector<std::uint8_t> stream;
};

Outcome Print(const std::vector<PagePlan> &plans, const std::string &failure, const JobFormat &format,
              const PrintMode &mode, int threads = 1, const ThreadStarter &start = StartThread,
              int *threadsUsed = nullptr) {
    PlannedDocument document(plans, failure);
    RenderedPages pages(document, format, DitherMethod::kErrorDiffusion, threads, start);
    JobSettings settings;
    settings.mode = mode;
    Outcome outcome;
    JobStats stats;
    const StreamSink sink = [&outcome](const std::uint8_t *bytes, std::size_t count) {
        outcome.stream.insert(outcome.stream.end(), bytes, bytes + count);
        return true;
    };
    outcome.ran = RunJob(settings, format, pages, sink, stats, outcome.error);
    if (threadsUsed != nullptr) *threadsUsed = pages.Threads();
    return outcome;
}

const PrintMode kMono = FindNamedMode("mono")->mode;

// Starts threads as StartThread does, counting the starts and the threads
// whose work has not returned; refuses (as std::thread does out of
// memory) while `allowed` of them run.
class CountingStarter {
public:
    explicit CountingStarter(int allowed = 1000) : allowed_(allowed) {}
    ThreadStarter Starter() {
        return [this](std::function<void()> work) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (running_ == allowed_)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                ++running_;
                ++started_;
            }
            return std::thread([this, work = std::move(work)] {
                work();
                const std::lock_guard<std::mutex> lock(mutex_);
                --running_;
            });
        };
    }
    int Started() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    int Running() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }

private:
    std::mutex mutex_;
    int allowed_;
    int running_ = 0;
    int started_ = 0;
};

TEST(RenderedPages, PagesOfEveryColourSpaceAndSize) {
    const JobFormat format = *LookUpJobFormat(kMono);
    const std::vector<PagePlan> plans{
        {{40, 20, 300, 300, ColourSpace::kGrey, 8}, {0}},                // black grey
        {{24, 33, 600, 600, ColourSpace::kCmyk, 16}, {0, 0, 0, 65535}},  // full black ink
        {{50, 16, 0, 0, ColourSpace::kRgb, 16}, {65535, 65535, 65535}},  // white
        {{7, 9, 0, 0, ColourSpace::kRgb, 8}, {0, 0, 0}},                 // black, 8 bits
    };
    const Outcome outcome = Print(plans, "", format, kMono);
    ASSERT_TRUE(outcome.ran) << outcome.error;
    const DecodedStream decoded = DecodeStream(outcome.stream, MakeDecodeFormat(format, 0));
    ASSERT_FALSE(decoded.fault) << decoded.fault->message;
    ASSERT_EQ(decoded.pages.size(), plans.size());
    const int solidWidth[] = {40, 24, 0, 7};
    for (std::size_t page = 0; page < plans.size(); ++page) {
        for (int y = 0; y < plans[page].format.height; ++y) {
            const std::vector<std::uint8_t> *levels = decoded.pages[page].LineLevels(0, y);
            const int inked = levels ? static_cast<int>(std::count(levels->begin(), levels->end(), 1)) : 0;
            EXPECT_EQ(inked, solidWidth[page]) << "page " << page + 1 << " line " << y;
        }
    }
    EXPECT_TRUE(decoded.pages[2].bands.empty()) << "a white page has no band with data";
}

TEST(RenderedPages, FailuresStopTheJob) {
    const JobFormat format = *LookUpJobFormat(kMono);
    const std::vector<PagePlan> good{{{16, 16, 0, 0, ColourSpace::kGrey, 8}, {0}}};
    const std::vector<PagePlan> failing{{{16, 16, 0, 0, ColourSpace::kGrey, 8}, {0}, 3}};
    const Outcome afterOne = Print(good, "cannot read page 2", format, kMono);
    EXPECT_FALSE(afterOne.ran);
    EXPECT_EQ(afterOne.error, "page 2: cannot read page 2");
    const Outcome inRow = Print(failing, "", format, kMono);
    EXPECT_FALSE(inRow.ran);
    EXPECT_EQ(inRow.error, "line 3 of page 1: short read");
}

TEST(RenderedPages, ThreadsThatCannotStartFallBackToFewer) {
    // The starter refuses after `allowed` threads (as std::thread does out
    // of memory): each page falls back to half the threads, down to the
    // caller's alone, and the stream is the one of a single thread.
    const PrintMode standard = FindNamedMode("standard")->mode;
    const JobFormat format = *LookUpJobFormat(standard);
    const std::vector<PagePlan> plans{
        {{90, 70, 0, 0, ColourSpace::kRgb, 8}, {200, 90, 30}},
        {{90, 40, 0, 0, ColourSpace::kCmyk, 8}, {10, 0, 120, 60}},
    };
    const Outcome single = Print(plans, "", format, standard);
    ASSERT_TRUE(single.ran) << single.error;
    struct Case {
        int allowed;   // starts that succeed at any one time
        int expected;  // threads the pages end on
        const char *shows;
    };
    const Case cases[] = {
        {0, 1, "no thread at all: the caller's thread renders"},
        {2, 1, "too few for the smallest pipeline (a reader, a separator, a plane thread)"},
        {4, 4, "eight refused (a crew of five), four start"},
        {100, 8, "nothing refused"},
    };
    for (const Case &row : cases) {
        CountingStarter starter(row.allowed);
        int used = 0;
        const Outcome outcome = Print(plans, "", format, standard, 8, starter.Starter(), &used);
        ASSERT_TRUE(outcome.ran) << row.shows << ": " << outcome.error;
        EXPECT_EQ(outcome.stream, single.stream) << row.shows;
        EXPECT_EQ(used, row.expected) << row.shows;
        EXPECT_EQ(starter.Running(), 0) << row.shows << ": a thread outlived the job";
    }
}

TEST(RenderedPages, ThreadsStartOncePerJob) {
    // Pages taller than the row ring, separated on threads of their own
    // (RGB) and on the reader (8-bit CMYK), in one job: the threads a job
    // starts are those its first page alone starts, and the stream is the
    // one of a single thread.
    const PrintMode standard = FindNamedMode("standard")->mode;
    const JobFormat format = *LookUpJobFormat(standard);
    const int tall = ThreadedPageRasterizer::kRingRows + 30;
    const std::vector<PagePlan> plans{
        {{90, tall, 0, 0, ColourSpace::kRgb, 8}, {200, 90, 30}},
        {{90, tall, 0, 0, ColourSpace::kCmyk, 8}, {10, 0, 120, 60}},
        {{70, 50, 0, 0, ColourSpace::kRgb, 16}, {9000, 40000, 52000}},
        {{90, tall, 0, 0, ColourSpace::kCmyk, 8}, {60, 130, 0, 20}},
    };
    const Outcome single = Print(plans, "", format, standard);
    ASSERT_TRUE(single.ran) << single.error;
    for (const int threads : {2, 3, 8, 16}) {
        CountingStarter firstPage;
        ASSERT_TRUE(Print({plans[0]}, "", format, standard, threads, firstPage.Starter()).ran);
        ASSERT_GT(firstPage.Started(), 0) << threads << " threads";
        CountingStarter job;
        int used = 0;
        const Outcome outcome = Print(plans, "", format, standard, threads, job.Starter(), &used);
        ASSERT_TRUE(outcome.ran) << outcome.error;
        EXPECT_EQ(outcome.stream, single.stream) << threads << " threads";
        EXPECT_EQ(used, threads);
        EXPECT_EQ(job.Started(), firstPage.Started()) << threads << " threads: started per page";
        EXPECT_EQ(job.Running(), 0) << threads << " threads: a thread outlived the job";
    }
    CountingStarter empty;
    EXPECT_TRUE(Print({}, "", format, standard, 8, empty.Starter()).ran);
    EXPECT_EQ(empty.Started(), 0) << "a job without pages starts no thread";
}

// The lines of every page that `pages` hands over, each page read up to
// the line its plan fails at or, for the first page, `firstLines` lines
// (all of them when negative); per page, its lines' bytes, then the error
// of the line that failed, if any.
std::vector<std::vector<std::vector<std::uint8_t>>> ReadPages(RenderedPages &pages, const JobFormat &format,
                                                              int firstLines) {
    std::vector<std::vector<std::vector<std::uint8_t>>> read;
    std::string error;
    std::vector<PlaneLineView> planes(static_cast<std::size_t>(format.planeCount));
    while (std::unique_ptr<PageLines> page = pages.Next(error)) {
        auto &lines = read.emplace_back();
        const int height = read.size() == 1 && firstLines >= 0 ? firstLines : page->Size().height;
        const auto lineBytes =
            static_cast<std::size_t>(PackedLineBytes(page->Size().width, format.bitsPerPixel));
        for (int y = 0; y < height; ++y) {
            if (!page->Line(y, planes, error)) {
                lines.push_back(std::vector<std::uint8_t>(error.begin(), error.end()));
                break;
            }
            auto &line = lines.emplace_back();
            for (const PlaneLineView &plane : planes) {
                if (plane.data == nullptr)
                    line.insert(line.end(), lineBytes, 0);
                else
                    line.insert(line.end(), plane.data, plane.data + lineBytes);
            }
        }
    }
    return read;
}

TEST(RenderedPages, APageLeftHalfWayLeavesTheNextWhole) {
    // The first page fails at a row, or is left early (a cancelled job):
    // its threads are stopped wherever they wait, and the next page, of
    // another colour, comes out line for line as on one thread, from the
    // threads the job started for its first page.
    const PrintMode standard = FindNamedMode("standard")->mode;
    const JobFormat format = *LookUpJobFormat(standard);
    const int tall = 2 * ThreadedPageRasterizer::kRingRows + 40;
    struct Case {
        int failAt;      // the first page's failing row; -1: none
        int linesTaken;  // the first page's lines read; -1: up to its end or failure
        ColourSpace space;
        const char *shows;
    };
    const Case cases[] = {
        {0, -1, ColourSpace::kRgb, "fails at its first row"},
        {1, -1, ColourSpace::kCmyk, "fails at row 1, separated on the reader"},
        {ThreadedPageRasterizer::kBatchRows, -1, ColourSpace::kRgb, "fails at a batch's first row"},
        {ThreadedPageRasterizer::kRingRows + 5, -1, ColourSpace::kCmyk, "fails after the ring came round"},
        {-1, 0, ColourSpace::kRgb, "left before its first line"},
        {-1, 1, ColourSpace::kCmyk, "left after one line"},
        {-1, 100, ColourSpace::kRgb, "left in the middle, the reader waiting for room"},
    };
    for (const Case &row : cases) {
        const std::vector<std::uint16_t> firstColour = row.space == ColourSpace::kRgb
                                                           ? std::vector<std::uint16_t>{30, 200, 90}
                                                           : std::vector<std::uint16_t>{0, 140, 30, 70};
        const std::vector<PagePlan> plans{
            {{90, tall, 0, 0, row.space, 8}, firstColour, row.failAt},
            {{90, tall, 0, 0, ColourSpace::kRgb, 8}, {200, 90, 30}},
        };
        PlannedDocument oneDocument(plans, "");
        RenderedPages onePages(oneDocument, format, DitherMethod::kErrorDiffusion);
        const auto expected = ReadPages(onePages, format, row.linesTaken);
        ASSERT_EQ(expected.size(), 2U) << row.shows;
        for (const int threads : {4, 8}) {
            CountingStarter starter;
            {
                PlannedDocument document(plans, "");
                RenderedPages pages(document, format, DitherMethod::kErrorDiffusion, threads,
                                    starter.Starter());
                const auto actual = ReadPages(pages, format, row.linesTaken);
                EXPECT_EQ(actual, expected) << row.shows << ", " << threads << " threads";
                EXPECT_EQ(pages.Threads(), threads) << row.shows;
                EXPECT_EQ(starter.Started(), ThreadedPageRasterizer::CrewSize(threads, format.planeCount))
                    << row.shows << ", " << threads << " threads";
            }
            EXPECT_EQ(starter.Running(), 0) << row.shows << ", " << threads << " threads: not joined";
        }
    }
}

// Hands the plans over as pages that hold their rows (as pages read ahead
// from several Ghostscript runs do), then ends or fails with `failure`.
// The first page's last row waits until the second page has been asked for
// (a generous bound, then it fails): pages one at a time never print it.
// Records the pages' sources released on the caller's thread.
class SideBySideDocument final : public DocumentSource {
public:
    SideBySideDocument(const std::vector<PagePlan> &plans, std::string failure, bool firstWaits)
        : plans_(plans),
          failure_(std::move(failure)),
          firstWaits_(firstWaits),
          caller_(std::this_thread::get_id()) {}
    std::unique_ptr<PageSource> NextPage(std::string &error) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++asked_;
        }
        asked.notify_all();
        if (next_ == plans_.size()) {
            error = failure_;
            return nullptr;
        }
        std::function<bool(std::string &)> beforeLastRow;
        if (next_ == 0 && firstWaits_) {
            beforeLastRow = [this](std::string &rowError) {
                std::unique_lock<std::mutex> lock(mutex_);
                if (asked.wait_for(lock, std::chrono::seconds(60), [this] { return asked_ >= 2; }))
                    return true;
                rowError = "the next page was not asked for while this one rendered";
                return false;
            };
        }
        return std::make_unique<FlatPage>(plans_[next_++], true, std::move(beforeLastRow), [this] {
            if (std::this_thread::get_id() == caller_) ++releasedOnCaller_;
        });
    }
    int ReleasedOnCaller() const { return releasedOnCaller_.load(); }

private:
    const std::vector<PagePlan> &plans_;
    std::string failure_;
    bool firstWaits_;
    std::thread::id caller_;
    std::size_t next_ = 0;
    std::mutex mutex_;
    std::condition_variable asked;
    int asked_ = 0;  // guarded by mutex_
    std::atomic<int> releasedOnCaller_{0};
};

TEST(RenderedPages, PagesThatHoldTheirRowsRenderSideBySide) {
    // Pages taller than the row ring, of every way of separating, that hold
    // their rows: with several pages in flight the next page is taken and
    // rendered while the first is not yet done, and the job receives every
    // page in order, line for line as on one thread; their sources are
    // never released on the job's thread. One page in flight, or threads
    // that cannot start, print the same, one page at a time.
    const PrintMode standard = FindNamedMode("standard")->mode;
    const JobFormat format = *LookUpJobFormat(standard);
    const int tall = ThreadedPageRasterizer::kRingRows * 2 + 30;
    const std::vector<PagePlan> plans{
        {{90, tall, 0, 0, ColourSpace::kRgb, 8}, {200, 90, 30}},
        {{90, tall, 0, 0, ColourSpace::kCmyk, 8}, {10, 0, 120, 60}},
        {{70, 50, 0, 0, ColourSpace::kRgb, 16}, {9000, 40000, 52000}},
        {{90, tall, 0, 0, ColourSpace::kCmyk, 8}, {60, 130, 0, 20}},
        {{30, tall, 0, 0, ColourSpace::kGrey, 8}, {90}},
    };
    const Outcome single = Print(plans, "", format, standard);
    ASSERT_TRUE(single.ran) << single.error;
    struct Case {
        int threads;
        int pagesInFlight;
        int allowed;      // thread starts that succeed at any one time
        bool firstWaits;  // the first page needs the second taken before it ends
        const char *shows;
    };
    const int crew = ThreadedPageRasterizer::CrewSize(4, format.planeCount);
    const Case cases[] = {
        {4, 2, 1000, true, "two pages in flight"},
        {8, 3, 1000, true, "three pages in flight, eight threads"},
        {2, 5, 1000, true, "more pages in flight than the document has, two threads"},
        {4, 1, 1000, false, "one page in flight"},
        {4, 3, crew, false, "the feeding thread cannot start: one page at a time on one lane"},
        {4, 3, crew + 1, false, "a second lane cannot start: one page at a time, taken by the feeder"},
    };
    for (const Case &row : cases) {
        CountingStarter starter(row.allowed);
        SideBySideDocument document(plans, "", row.firstWaits);
        Outcome outcome;
        {
            RenderedPages pages(document, format, DitherMethod::kErrorDiffusion, row.threads,
                                starter.Starter(), row.pagesInFlight);
            JobSettings settings;
            settings.mode = standard;
            JobStats stats;
            const StreamSink sink = [&outcome](const std::uint8_t *bytes, std::size_t count) {
                outcome.stream.insert(outcome.stream.end(), bytes, bytes + count);
                return true;
            };
            outcome.ran = RunJob(settings, format, pages, sink, stats, outcome.error);
        }
        ASSERT_TRUE(outcome.ran) << row.shows << ": " << outcome.error;
        EXPECT_EQ(outcome.stream, single.stream) << row.shows;
        EXPECT_EQ(document.ReleasedOnCaller(), 0) << row.shows << ": a source released on the job's thread";
        EXPECT_EQ(starter.Running(), 0) << row.shows << ": a thread outlived the job";
    }
}

TEST(RenderedPages, PagesInFlightFailInOrder) {
    // A document that fails after pages rendered ahead, or a page that
    // fails inside (it then no longer holds its rows): the pages before
    // print, and the failure is the job's in its place; left half-way with
    // pages ahead, every thread stops.
    const PrintMode standard = FindNamedMode("standard")->mode;
    const JobFormat format = *LookUpJobFormat(standard);
    const int tall = ThreadedPageRasterizer::kRingRows + 30;
    const std::vector<PagePlan> good{
        {{60, tall, 0, 0, ColourSpace::kCmyk, 8}, {10, 0, 120, 60}},
        {{60, tall, 0, 0, ColourSpace::kRgb, 8}, {200, 90, 30}},
    };
    std::vector<PagePlan> failingInside = good;
    failingInside.push_back({{60, tall, 0, 0, ColourSpace::kCmyk, 8}, {1, 2, 3, 4}, 70});
    failingInside.push_back(good[0]);
    struct Case {
        const std::vector<PagePlan> &plans;
        std::string failure;
        std::string expected;
        const char *shows;
    };
    const Case cases[] = {
        {good, "cannot read page 3", "page 3: cannot read page 3", "the document fails after two pages"},
        {failingInside, "", "line 70 of page 3: short read", "the third page fails at a row"},
    };
    // The same document on the caller's thread alone: the stream the job
    // leaves when it fails there.
    const auto run = [&](const Case &row, int threads, CountingStarter &starter) {
        SideBySideDocument document(row.plans, row.failure, false);
        Outcome outcome;
        RenderedPages pages(document, format, DitherMethod::kErrorDiffusion, threads, starter.Starter(), 3);
        JobSettings settings;
        settings.mode = standard;
        JobStats stats;
        const StreamSink sink = [&outcome](const std::uint8_t *bytes, std::size_t count) {
            outcome.stream.insert(outcome.stream.end(), bytes, bytes + count);
            return true;
        };
        outcome.ran = RunJob(settings, format, pages, sink, stats, outcome.error);
        return outcome;
    };
    for (const Case &row : cases) {
        CountingStarter unused;
        const Outcome alone = run(row, 1, unused);
        EXPECT_FALSE(alone.ran) << row.shows;
        EXPECT_EQ(alone.error, row.expected) << row.shows;
        CountingStarter starter;
        const Outcome outcome = run(row, 4, starter);
        EXPECT_FALSE(outcome.ran) << row.shows;
        EXPECT_EQ(outcome.error, row.expected) << row.shows;
        EXPECT_EQ(outcome.stream, alone.stream) << row.shows << ": the pages before, as on one thread";
        EXPECT_EQ(starter.Running(), 0) << row.shows << ": a thread outlived the job";
    }
    // Left after one line of the first page, the others rendering ahead.
    CountingStarter starter;
    {
        SideBySideDocument document(good, "", false);
        RenderedPages pages(document, format, DitherMethod::kErrorDiffusion, 4, starter.Starter(), 3);
        std::string error;
        std::unique_ptr<PageLines> first = pages.Next(error);
        ASSERT_NE(first, nullptr) << error;
        std::array<PlaneLineView, kMaxPlanes> views{};
        ASSERT_TRUE(
            first->Line(0, std::span(views.data(), static_cast<std::size_t>(format.planeCount)), error));
    }
    EXPECT_EQ(starter.Running(), 0) << "left half-way: a thread outlived the job";
}

}  // namespace
}  // namespace qzout
