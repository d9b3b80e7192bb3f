// A document source rendered into the job driver's page stream: each page
// the source hands over becomes a PageRasterizer that owns it.
#pragma once

#include <memory>
#include <string>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/sources/page_source.h"

namespace qzout {

class RenderedPages final : public PageStream {
public:
    // Keeps references to `document` and `format`, which must outlive it.
    // threads: 1 renders each page on the caller's thread (PageRasterizer),
    // more spreads it over that many (ThreadedPageRasterizer); the lines are
    // the same either way.
    RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method, int threads = 1);

    // The document's next page, rendered for the job's format; null at the
    // document's end or with the document's message when it fails.
    std::unique_ptr<PageLines> Next(std::string &error) override;

private:
    DocumentSource &document_;
    const JobFormat &format_;
    DitherMethod method_;
    int threads_;
};

}  // namespace qzout
