#include "tools/render/rendered_pages.h"

#include "tools/render/page_raster.h"

namespace qzout {
namespace {

// A page's source with its rasterizer, owned together.
class RenderedPage final : public PageLines {
public:
    RenderedPage(std::unique_ptr<PageSource> source, const JobFormat &format, DitherMethod method)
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

RenderedPages::RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method)
    : document_(document), format_(format), method_(method) {}

std::unique_ptr<PageLines> RenderedPages::Next(std::string &error) {
    std::unique_ptr<PageSource> source = document_.NextPage(error);
    if (!source) return nullptr;
    return std::make_unique<RenderedPage>(std::move(source), format_, method_);
}

}  // namespace qzout
