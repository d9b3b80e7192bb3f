// SPDX-License-Identifier: Apache-2.0
// A document source rendered into the job driver's page stream: each page
// the source hands over becomes a rasterizer that owns it, on the caller's
// thread or on the job's rendering threads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/render/render_crew.h"
#include "tools/render/threaded_raster.h"
#include "tools/sources/page_source.h"

namespace qzout {

// One rendering thread per core this process may run on (its CPU affinity:
// under taskset -c 0, one), at least 1 and at most `limit`.
int DefaultRenderThreads(int limit);

class RenderedPages final : public PageStream {
public:
    // Keeps references to `document` and `format`, which must outlive it.
    // threads: 1 renders each page on the caller's thread (PageRasterizer),
    // more spreads it over that many (ThreadedPageRasterizer); the lines are
    // the same either way. The threads start through `start` once, for the
    // first page, and serve every page of the job until the destructor
    // joins them. When they cannot all start (out of memory or of threads),
    // half as many are tried, down to the caller's thread alone.
    RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method, int threads = 1,
                  ThreadStarter start = StartThread);

    // The threads the pages are rendered on (as set, until the first page).
    int Threads() const { return threads_; }

    // The document's next page, rendered for the job's format; null at the
    // document's end or with the document's message when it fails. The
    // page handed over before must be released first (its rows live in the
    // ring the next page reuses, and its threads are the next page's), and
    // every page before the RenderedPages.
    std::unique_ptr<PageLines> Next(std::string &error) override;

private:
    // Starts the crew for threads_ threads, halving them while it cannot;
    // none at 1.
    void StartCrew();

    DocumentSource &document_;
    const JobFormat &format_;
    DitherMethod method_;
    int threads_;
    ThreadStarter start_;
    RowRing ring_;                    // the threaded pages' rows, kept for the whole job
    std::optional<RenderCrew> crew_;  // the threaded pages' threads, likewise
};

}  // namespace qzout
