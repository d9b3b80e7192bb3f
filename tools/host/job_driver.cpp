// SPDX-License-Identifier: Apache-2.0
#include "tools/host/job_driver.h"

#include <array>
#include <memory>
#include <span>

namespace qzout {
namespace {

constexpr int kProgressEveryLines = 256;

std::string PageName(int page) {
    // Pages count from 0 in the code and from 1 in messages.
    return "page " + std::to_string(page + 1);
}

// One run of RunJob, in its steps: the first page taken and checked before
// the job opens, then each page printed and the next one taken, until the
// stream ends or the job is stopped; the job ended last.
class JobRun {
public:
    JobRun(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
           const JobHooks &hooks)
        : format_(format), pages_(pages), hooks_(hooks), writer_(settings, format, sink) {}

    bool Run(std::string &error) {
        if (!TakeFirstPage(error) || !writer_.Begin(error)) return false;
        for (int page = 0; lines_; ++page) {
            if (!PrintPage(page, error) || !PageEnded(page, error)) return false;
            if (StopNow()) break;
            if (!TakeNextPage(page + 1, error)) return false;
        }
        return writer_.Finish(error);
    }

    JobStats Stats() const {
        JobStats stats = writer_.Stats();
        stats.stopped = stopped_;
        return stats;
    }

private:
    // Once asked for, the stop holds for the rest of the job.
    bool StopNow() {
        if (!stopped_ && hooks_.stopRequested) stopped_ = hooks_.stopRequested();
        return stopped_;
    }

    // The next page of the stream (page `page`), released unprinted when the
    // job is stopped by then.
    bool TakeNextPage(int page, std::string &error) {
        std::string pageError;
        lines_ = pages_.Next(pageError);
        if (!lines_ && !pageError.empty()) {
            error = PageName(page) + ": " + pageError;
            return false;
        }
        if (lines_ && StopNow()) lines_.reset();
        return true;
    }

    // The first page is checked before the job opens, so that a page the
    // library cannot take leaves no stream behind.
    bool TakeFirstPage(std::string &error) {
        return TakeNextPage(0, error) && (!lines_ || writer_.CheckWidth(lines_->Size().width, error));
    }

    bool PrintPage(int page, std::string &error) {
        if (!writer_.BeginPage(lines_->Size().width, error)) return false;
        const int height = lines_->Size().height;
        const std::span<PlaneLineView> planes(views_.data(), static_cast<std::size_t>(format_.planeCount));
        std::string lineError;
        for (int y = 0; y < height && !StopNow(); ++y) {
            views_.fill(PlaneLineView{});
            if (!lines_->Line(y, planes, lineError)) {
                error = "line " + std::to_string(y) + " of " + PageName(page) + ": " + lineError;
                return false;
            }
            if (!writer_.Line(y, planes, error)) return false;
            if (hooks_.progress && y % kProgressEveryLines == 0) hooks_.progress(page, y, height);
        }
        return writer_.EndPage(error);
    }

    bool PageEnded(int page, std::string &error) {
        lines_.reset();
        return !hooks_.pageEnded || hooks_.pageEnded(page, error);
    }

    const JobFormat &format_;
    PageStream &pages_;
    const JobHooks &hooks_;
    JobWriter writer_;
    std::unique_ptr<PageLines> lines_;
    std::array<PlaneLineView, kMaxPlanes> views_{};
    bool stopped_ = false;
};

}  // namespace

bool RunJob(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
            JobStats &stats, std::string &error, const JobHooks &hooks) {
    JobRun run(settings, format, pages, sink, hooks);
    const bool ran = run.Run(error);
    stats = run.Stats();
    return ran;
}

}  // namespace qzout
