// A document source rendered into the job driver's page stream: each page
// the source hands over becomes a PageRasterizer that owns it.
#pragma once

#include <memory>
#include <string>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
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
    // the same either way. When the threads cannot all start (out of
    // memory or of threads), the page is rendered on half as many, down to
    // the caller's thread alone, and later pages start from the count that
    // worked.
    RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method, int threads = 1,
                  ThreadStarter start = StartThread);

    // The threads the last page was rendered on.
    int Threads() const { return threads_; }

    // The document's next page, rendered for the job's format; null at the
    // document's end or with the document's message when it fails. The
    // page handed over before must be released first (its rows live in the
    // ring the next page reuses).
    std::unique_ptr<PageLines> Next(std::string &error) override;

private:
    DocumentSource &document_;
    const JobFormat &format_;
    DitherMethod method_;
    int threads_;
    ThreadStarter start_;
    RowRing ring_;  // the threaded pages' rows, kept for the whole job
};

}  // namespace qzout
