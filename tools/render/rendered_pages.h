// SPDX-License-Identifier: Apache-2.0
// A document source rendered into the job driver's page stream: each page
// the source hands over becomes a rasterizer that owns it, on the caller's
// thread or on the job's rendering threads.
//
// Pages side by side: with threads, each page renders on a lane (a crew,
// its ring and a whole page of packed lines, kept for the job). A page that
// holds its rows (PageSource::HoldsItsRows: the pages of several
// Ghostscript runs, read ahead) renders to its end into its lane's packed
// page at its own pace, and a feeding thread takes the document's next
// pages meanwhile, onto further lanes, up to pagesInFlight pages at once,
// while the job still prints the pages before them; the job receives the
// pages strictly in order. Any other page is taken on the caller's thread
// and rendered through its lane's ring as the job takes its lines, the
// next taken once it is released, as with one page at a time.
// Memory: per page in flight, its source (a page read ahead: width x
// height x 4 bytes of 8-bit CMYK) and its packed lines (planes x height x
// the packed line's bytes).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/render/packed_page.h"
#include "tools/render/render_crew.h"
#include "tools/render/threaded_raster.h"
#include "tools/sources/page_source.h"

namespace qzout {

// One rendering thread per core this process may run on (its CPU affinity:
// under taskset -c 0, one), at least 1 and at most `limit`.
int DefaultRenderThreads(int limit);

// Pages rendered at once by default: two keep every core busy on the pages
// of several Ghostscript runs (one page's planes are halftoned each on one
// thread, in row order, so one page alone leaves cores idle), and the pages
// read ahead stay within the read-ahead bound (kReadAheadBytes counts two
// pages held by the job).
inline constexpr int kDefaultPagesInFlight = 2;

class RenderedPages final : public PageStream {
public:
    // Keeps references to `document` and `format`, which must outlive it.
    // threads: 1 renders each page on the caller's thread (PageRasterizer),
    // more spreads it over that many (ThreadedPageRasterizer); the lines are
    // the same either way. The threads start through `start` once, for the
    // first page, and serve every page of the job until the destructor
    // joins them. When they cannot all start (out of memory or of threads),
    // half as many are tried, down to the caller's thread alone.
    // pagesInFlight (with threads > 1): the pages rendered at once, each on
    // a lane of its own; a lane whose threads cannot start is done without,
    // down to one; a feeder that cannot start leaves every page taken on the
    // caller's thread.
    RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method, int threads = 1,
                  ThreadStarter start = StartThread, int pagesInFlight = kDefaultPagesInFlight);
    // Stops the feeding thread (waiting for a page it is taking) and every
    // page rendered ahead.
    ~RenderedPages() override;
    RenderedPages(const RenderedPages &) = delete;
    RenderedPages &operator=(const RenderedPages &) = delete;

    // The threads the pages are rendered on (as set, until the first page).
    int Threads() const { return threads_; }
    // The document's next page, rendered for the job's format; null at the
    // document's end or with the document's message when it fails. The
    // page handed over before must be released first (its rows live in the
    // ring the next page reuses, and its threads are the next page's), and
    // every page before the RenderedPages.
    std::unique_ptr<PageLines> Next(std::string &error) override;

    struct Lane;
    struct Flight;

private:
    class AheadPage;
    // A lane for the next page: a free one, or a new one while fewer than
    // pagesInFlight run; null when none is free and none can start. The
    // first lane's crew is started for threads_ threads, halved while it
    // cannot start (threads_ 1 when none can). Guarded by mutex_ once the
    // feeder runs.
    Lane *TakeLane();
    // The page taken on the caller's thread (no feeder yet, or none).
    std::unique_ptr<PageLines> NextOnCaller(std::string &error);
    // The next page the feeder took, waited for.
    std::unique_ptr<PageLines> NextFromFeeder(std::string &error);
    // Starts rendering `source` on `lane`; throws as the rasterizer does.
    std::unique_ptr<Flight> Launch(Lane &lane, std::unique_ptr<PageSource> source);
    // The feeding thread: takes the document's pages while a lane is free
    // (and the page before holds its rows) and starts their rendering.
    void Feed();
    // Waits for a lane the feeder may use; null when stopping.
    Lane *FeederLane();
    // Hands the lane back (its page, counted as taken when `taken`,
    // released) and wakes the feeder.
    void Release(Lane &lane, bool taken);

    DocumentSource &document_;
    const JobFormat &format_;
    DitherMethod method_;
    int threads_;
    ThreadStarter start_;
    int pagesInFlight_;
    std::vector<std::unique_ptr<Lane>> lanes_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::vector<Lane *> freeLanes_;
    std::deque<std::unique_ptr<Flight>> ready_;  // taken by the feeder, not yet handed to the job
    int outstanding_ = 0;                        // pages taken and not yet released
    bool lastHolds_ = false;                     // the page taken last HoldsItsRows
    int laneLimit_;                              // pagesInFlight, less lanes that could not start
    bool feeding_ = false;                       // the feeder takes the pages (set by the caller's thread)
    bool ended_ = false;                         // the feeder is done: the document ended or failed
    std::string endError_;
    bool stopping_ = false;

    std::thread feeder_;  // last: joined first
};

}  // namespace qzout
