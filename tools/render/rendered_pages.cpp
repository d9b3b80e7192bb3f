// SPDX-License-Identifier: Apache-2.0
#include "tools/render/rendered_pages.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "tools/render/page_raster.h"
#include "tools/render/threaded_raster.h"

namespace qzout {
namespace {

// A page's source with its rasterizer, owned together (the rasterizer is
// destroyed first: its threads may still be reading the source).
class RenderedPage final : public PageLines {
public:
    RenderedPage(std::unique_ptr<PageSource> source, std::unique_ptr<PageLines> raster)
        : source_(std::move(source)), raster_(std::move(raster)) {}
    PageSize Size() const override { return raster_->Size(); }
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override {
        return raster_->Line(y, planes, error);
    }

private:
    std::unique_ptr<PageSource> source_;
    std::unique_ptr<PageLines> raster_;
};

}  // namespace

int DefaultRenderThreads(int limit) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int count = static_cast<int>(std::thread::hardware_concurrency());
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) count = CPU_COUNT(&cores);
    return std::clamp(count, 1, std::max(limit, 1));
}

RenderedPages::RenderedPages(DocumentSource &document, const JobFormat &format, DitherMethod method,
                             int threads, ThreadStarter start)
    : document_(document), format_(format), method_(method), threads_(threads), start_(std::move(start)) {}

void RenderedPages::StartCrew() {
    for (; threads_ > 1 && !crew_; threads_ /= 2) {
        try {
            crew_.emplace(ThreadedPageRasterizer::CrewSize(threads_, format_.planeCount), start_);
            return;
        } catch (const std::system_error &) {
            // Fewer threads next, down to none of its own.
        }
    }
    threads_ = 1;
}

std::unique_ptr<PageLines> RenderedPages::Next(std::string &error) {
    std::unique_ptr<PageSource> source = document_.NextPage(error);
    if (!source) return nullptr;
    if (!crew_) StartCrew();
    std::unique_ptr<PageLines> raster;
    if (crew_) {
        raster =
            std::make_unique<ThreadedPageRasterizer>(*source, format_, method_, threads_, &*crew_, &ring_);
    } else {
        raster = std::make_unique<PageRasterizer>(*source, format_, method_);
    }
    return std::make_unique<RenderedPage>(std::move(source), std::move(raster));
}

}  // namespace qzout
