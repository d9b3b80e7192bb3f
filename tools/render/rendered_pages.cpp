// SPDX-License-Identifier: Apache-2.0
#include "tools/render/rendered_pages.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "tools/render/page_raster.h"

namespace qzout {

// What one page in flight renders on, kept for the whole job.
struct RenderedPages::Lane {
    Lane(int crewSize, const ThreadStarter &start) : crew(crewSize, start) {}
    RenderCrew crew;
    RowRing ring;
    PackedPage store;  // the lines of a page that holds its rows
};

// A page taken from the document with its rasterizer, owned together (the
// rasterizer is destroyed first: its threads may still be reading the
// source). A page that holds its rows loses its source once they are read.
struct RenderedPages::Flight {
    ~Flight() { raster.reset(); }
    Lane *lane = nullptr;
    std::unique_ptr<PageSource> source;
    std::unique_ptr<PageLines> raster;
};

// A page as the job holds it; released, its lane serves the next page.
class RenderedPages::AheadPage final : public PageLines {
public:
    AheadPage(RenderedPages &owner, std::unique_ptr<Flight> flight)
        : owner_(owner), flight_(std::move(flight)) {}
    ~AheadPage() override {
        Lane &lane = *flight_->lane;
        flight_.reset();
        owner_.Release(lane, true);
    }
    PageSize Size() const override { return flight_->raster->Size(); }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override {
        return flight_->raster->Line(y, planes, error);
    }

private:
    RenderedPages &owner_;
    std::unique_ptr<Flight> flight_;
};

namespace {

// A page's source with its rasterizer on the caller's thread.
class CallerPage final : public PageLines {
public:
    CallerPage(std::unique_ptr<PageSource> source, const JobFormat &format, DitherMethod method)
        : source_(std::move(source)), raster_(*source_, format, method) {}
    PageSize Size() const override { return raster_.Size(); }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override {
        return raster_.Line(y, planes, error);
    }

private:
    std::unique_ptr<PageSource> source_;
    PageRasterizer raster_;
};

}  // namespace

int DefaultRenderThreads(int limit) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The fallback when the affinity cannot be read; it may be 0, which the clamp below raises to
    // 1.
    int count = static_cast<int>(std::thread::hardware_concurrency());
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) count = CPU_COUNT(&cores);
    return std::clamp(count, 1, std::max(limit, 1));
}

RenderedPages::RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method,
                             int threads, ThreadStarter start, int pagesInFlight)
    : document_(document),
      format_(format),
      method_(method),
      threads_(threads),
      start_(std::move(start)),
      pagesInFlight_(std::max(pagesInFlight, 1)),
      laneLimit_(pagesInFlight_) {}

RenderedPages::~RenderedPages() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (feeder_.joinable()) feeder_.join();
    // The pages taken and not handed over go before their lanes.
    ready_.clear();
}

std::unique_ptr<PageLines> RenderedPages::Next(std::string &error) {
    return feeding_ ? NextFromFeeder(error) : NextOnCaller(error);
}

RenderedPages::Lane *RenderedPages::TakeLane() {
    if (!freeLanes_.empty()) {
        Lane *lane = freeLanes_.back();
        freeLanes_.pop_back();
        return lane;
    }
    if (static_cast<int>(lanes_.size()) >= laneLimit_) return nullptr;
    if (!lanes_.empty()) {
        try {
            lanes_.push_back(std::make_unique<Lane>(
                ThreadedPageRasterizer::CrewSize(threads_, format_.planeCount), start_));
            return lanes_.back().get();
        } catch (const std::system_error &) {
            laneLimit_ = static_cast<int>(lanes_.size());  // fewer pages at once
            return nullptr;
        }
    }
    for (; threads_ > 1; threads_ /= 2) {
        try {
            lanes_.push_back(std::make_unique<Lane>(
                ThreadedPageRasterizer::CrewSize(threads_, format_.planeCount), start_));
            return lanes_.back().get();
        } catch (const std::system_error &) {
            // Fewer threads next, down to none of its own.
        }
    }
    threads_ = 1;
    return nullptr;
}

std::unique_ptr<RenderedPages::Flight> RenderedPages::Launch(Lane &lane, std::unique_ptr<PageSource> source) {
    auto flight = std::make_unique<Flight>();
    flight->lane = &lane;
    const bool holds = source->HoldsItsRows();
    flight->source = std::move(source);
    PackedPage *store = nullptr;
    std::function<void()> rowsRead;
    if (holds) {
        // Its lines go to the lane's packed page, and its rows (a page read
        // ahead, the most memory a page in flight holds) are released on
        // the reader's thread as soon as they are read: not on the job's.
        store = &lane.store;
        rowsRead = [&held = flight->source] { held.reset(); };
    }
    // From here on only the rasterizer touches the source.
    PageSource &pageSource = *flight->source;
    flight->raster = std::make_unique<ThreadedPageRasterizer>(
        pageSource, format_, method_, threads_, &lane.crew, &lane.ring, store, std::move(rowsRead));
    return flight;
}

std::unique_ptr<PageLines> RenderedPages::NextOnCaller(std::string &error) {
    std::unique_ptr<PageSource> source = document_.NextPage(error);
    if (!source) return nullptr;
    Lane *lane = nullptr;
    if (threads_ > 1) {
        const std::lock_guard<std::mutex> lock(mutex_);
        lane = TakeLane();
    }
    if (lane == nullptr) return std::make_unique<CallerPage>(std::move(source), format_, method_);
    const bool holds = source->HoldsItsRows();
    std::unique_ptr<Flight> flight;
    try {
        flight = Launch(*lane, std::move(source));
    } catch (...) {
        Release(*lane, false);
        throw;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++outstanding_;
        lastHolds_ = holds;
    }
    if (holds && pagesInFlight_ > 1) {
        // The next pages may be taken while this one renders.
        try {
            feeder_ = start_([this] { Feed(); });
            feeding_ = true;
        } catch (const std::system_error &) {
            // Every page on the caller's thread, one at a time.
        }
    }
    return std::make_unique<AheadPage>(*this, std::move(flight));
}

std::unique_ptr<PageLines> RenderedPages::NextFromFeeder(std::string &error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    if (ready_.empty()) {
        error = endError_;
        return nullptr;
    }
    std::unique_ptr<Flight> flight = std::move(ready_.front());
    ready_.pop_front();
    return std::make_unique<AheadPage>(*this, std::move(flight));
}

RenderedPages::Lane *RenderedPages::FeederLane() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A page that does not hold its rows is released before the next is
        // taken: it may still read from the document's input.
        changed_.wait(lock, [this] {
            return stopping_ || ((outstanding_ == 0 || lastHolds_) &&
                                 (!freeLanes_.empty() || static_cast<int>(lanes_.size()) < laneLimit_));
        });
        if (stopping_) return nullptr;
        if (Lane *lane = TakeLane()) return lane;
    }
}

void RenderedPages::Release(Lane &lane, bool taken) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        freeLanes_.push_back(&lane);
        if (taken) --outstanding_;
    }
    changed_.notify_all();
}

void RenderedPages::Feed() {
    for (;;) {
        Lane *lane = FeederLane();
        if (lane == nullptr) return;
        std::string error;
        std::unique_ptr<Flight> flight;
        bool holds = false;
        try {
            if (std::unique_ptr<PageSource> source = document_.NextPage(error)) {
                holds = source->HoldsItsRows();
                flight = Launch(*lane, std::move(source));
            }
        } catch (const std::exception &failure) {
            // Out of memory for the page: the job ends there, after the
            // pages before it.
            error = std::string("cannot render the page: ") + failure.what();
        }
        const bool taken = flight != nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (taken) {
                ++outstanding_;
                lastHolds_ = holds;
                ready_.push_back(std::move(flight));
            } else {
                ended_ = true;
                endError_ = error;
                freeLanes_.push_back(lane);
            }
        }
        changed_.notify_all();
        if (!taken) return;
    }
}

}  // namespace qzout
