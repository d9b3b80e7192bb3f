#include "tools/render/rendered_pages.h"

#include "tools/render/page_raster.h"
#include "tools/render/threaded_raster.h"

namespace qzout {
namespace {

// A page's source with its rasterizer, owned together (the rasterizer is
// destroyed first: it may still hold threads reading the source).
class RenderedPage final : public PageLines {
public:
    RenderedPage(std::unique_ptr<PageSource> source, const JobFormat &format, DitherMethod method,
                 int threads)
        : source_(std::move(source)) {
        if (threads > 1) {
            raster_ = std::make_unique<ThreadedPageRasterizer>(*source_, format, method, threads);
        } else {
            raster_ = std::make_unique<PageRasterizer>(*source_, format, method);
        }
    }
    PageSize Size() const override { return raster_->Size(); }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override {
        return raster_->Line(y, planes, error);
    }

private:
    std::unique_ptr<PageSource> source_;
    std::unique_ptr<PageLines> raster_;
};

}  // namespace

RenderedPages::RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method,
                             int threads)
    : document_(document), format_(format), method_(method), threads_(threads) {}

std::unique_ptr<PageLines> RenderedPages::Next(std::string &error) {
    std::unique_ptr<PageSource> source = document_.NextPage(error);
    if (!source) return nullptr;
    return std::make_unique<RenderedPage>(std::move(source), format_, method_, threads_);
}

}  // namespace qzout
