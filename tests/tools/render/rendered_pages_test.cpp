// A document rendered into a job: pages of any colour space and size one
// after another, and a document that fails stops the job.
#include "tools/render/rendered_pages.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/decoder/stream_decoder.h"
#include "tools/host/job_driver.h"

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
    explicit FlatPage(const PagePlan &plan) : plan_(plan) {}
    const SourceFormat &Format() const override { return plan_.format; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        if (y == plan_.failAt) {
            error = "short read";
            return false;
        }
        for (int x = 0; x < plan_.format.width; ++x) {
            std::copy(plan_.pixel.begin(), plan_.pixel.end(),
                      samples + static_cast<std::size_t>(x) * plan_.pixel.size());
        }
        return true;
    }

private:
    const PagePlan &plan_;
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
        {5, 4, "eight refused, four start"},
        {100, 8, "nothing refused"},
    };
    for (const Case &row : cases) {
        int running = 0;
        std::mutex mutex;
        const ThreadStarter start = [&](std::function<void()> work) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (running == row.allowed)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                ++running;
            }
            return std::thread([&, work = std::move(work)] {
                work();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
            });
        };
        int used = 0;
        const Outcome outcome = Print(plans, "", format, standard, 8, start, &used);
        ASSERT_TRUE(outcome.ran) << row.shows << ": " << outcome.error;
        EXPECT_EQ(outcome.stream, single.stream) << row.shows;
        EXPECT_EQ(used, row.expected) << row.shows;
    }
}

}  // namespace
}  // namespace qzout
