/*
 * Sends pages, line by line, through the output library and passes the chunks it hands back to a
 * sink. RunJob checks the first page, opens the context that JobHandle holds, then repeats page
 * set-up, lines and page end until the page stream runs out or a stop is asked for. ForwardChunks
 * empties a chunk list before the matching OutputComplete is called. An early return leaves the
 * closing to JobHandle's destructor, and stats keeps the counts reached so far.
 */
#include "tools/host/job_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "modes/job_format.h"

namespace qzout {
namespace {

constexpr int kProgressEveryLines = 256;

// Closes the job on every way out.
class JobHandle {
public:
    JobHandle() = default;
    ~JobHandle() { Close(); }
    // Two handles with the same context would both close it.
    JobHandle(const JobHandle &) = delete;
    JobHandle &operator=(const JobHandle &) = delete;
    // The library's calls take the variable's address, not its value, and OutputOpen fills it in.
    uintptr_t *Variable() { return &context_; }
    void Close() {
        // Zero means that no job is held, so the library is not called. Zeroing afterwards makes a
        // second Close do nothing.
        if (context_ != 0) OutputClose(&context_);
        context_ = 0;
    }

private:
    uintptr_t context_ = 0;
};

std::string ResultText(std::int16_t result) {
    switch (result) {
        case kOutputDone:
            return "done";
        case kOutputRefused:
            return "refused (-128)";
        case kOutputNoMemory:
            return "out of memory (-108)";
        case kOutputOutOfOrder:
            return "out of order (-256)";
        case kOutputOpened:
            return "opened (262)";
        case kOutputNotOpened:
            return "not opened (-32506)";
        default:
            return "unexpected result " + std::to_string(result);
    }
}

// Appends the chunks that a ChunkListHeader at `headerAddress` lists.
bool ForwardChunks(uintptr_t headerAddress, const StreamSink &sink, JobStats &stats, std::string &error) {
    // A missing header is an error, but a header with count 0 is a success with nothing to send,
    // and its list is then not touched.
    if (headerAddress == 0) {
        error = "the library handed back no chunk list";
        return false;
    }
    const auto *header = reinterpret_cast<const ChunkListHeader *>(headerAddress);
    const std::uint16_t count = header->count;
    if (count == 0) return true;
    const auto *entries = reinterpret_cast<const ChunkEntry *>(header->list);
    for (std::uint16_t i = 0; i < count; ++i) {
        const ChunkEntry &entry = entries[i];
        if (entry.length == 0) continue;
        if (!sink(reinterpret_cast<const std::uint8_t *>(entry.chunk), entry.length)) {
            error = "cannot write the stream";
            return false;
        }
        // Counted after the sink has accepted the chunk, so a failed write is not included.
        stats.streamBytes += entry.length;
    }
    return true;
}

std::string PageName(int page) {
    // Pages count from 0 in the code and from 1 in messages.
    return "page " + std::to_string(page + 1);
}

}  // namespace

OutputSettings MakeOutputSettings(const JobSettings &settings) {
    OutputSettings record = ModeSettings(settings.mode);
    record.bandSelector = settings.band8 ? qz::kBand8Selector : 0;
    record.alternateMode = settings.alternate ? qz::kAlternateModeOn : 0;
    record.pageModeCode = settings.pageModeCode;
    return record;
}

bool RunJob(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
            JobStats &stats, std::string &error, const ProgressFn &progress) {
    JobHooks hooks;
    hooks.progress = progress;
    return RunJob(settings, format, pages, sink, stats, error, hooks);
}

bool RunJob(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
            JobStats &stats, std::string &error, const JobHooks &hooks) {
    // Clears the counts of an earlier job and also the stopped flag, which stopNow uses as its
    // memory: left true, it would end the new job at once.
    stats = JobStats{};
    const OutputSettings record = MakeOutputSettings(settings);
    // Taken from the record the library will receive, so the width check and the library work with
    // the same band settings.
    const int bandHeight = qz::BandHeightFor(record.bandSelector, record.alternateMode);
    // Once asked for, the stop holds for the rest of the job.
    const auto stopNow = [&] {
        if (!stats.stopped && hooks.stopRequested) stats.stopped = hooks.stopRequested();
        return stats.stopped;
    };
    std::string pageError;
    // The first page is checked before the job opens, so that a page the
    // library cannot take leaves no stream behind.
    std::unique_ptr<PageLines> lines = pages.Next(pageError);
    // Null with an empty message is the ordinary end of the pages. A job without pages still goes
    // through open, set-up and close.
    if (!lines && !pageError.empty()) {
        error = PageName(0) + ": " + pageError;
        return false;
    }
    // Dropping the page skips the loop below, and the job opens and closes without printing.
    if (lines && stopNow()) lines.reset();
    if (lines && !CheckLineWidth(format, bandHeight, lines->Size().width, error)) return false;

    JobHandle job;
    std::int16_t result = OutputOpen(job.Variable());
    // Success here is kOutputOpened; the other calls report kOutputDone.
    if (result != kOutputOpened) {
        error = "OutputOpen: " + ResultText(result);
        return false;
    }
    result = OutputInitTwo(job.Variable(), &record, settings.mode.variantCode);
    if (result != kOutputDone) {
        error = "job set-up (OutputInitTwo) refused the print mode " + DescribeCodes(settings.mode) + ": " +
                ResultText(result);
        return false;
    }
    const auto complete = [&](const char *after) {
        const std::int16_t done = OutputComplete(job.Variable(), 0);
        if (done != kOutputDone)
            error = std::string("OutputComplete after ") + after + ": " + ResultText(done);
        return done == kOutputDone;
    };

    std::array<PlaneLineView, kMaxPlanes> views{};
    // The span covers just the planes of this format, so planeCount must not exceed kMaxPlanes.
    const std::span<PlaneLineView> planeViews(views.data(), static_cast<std::size_t>(format.planeCount));
    for (int page = 0; lines; ++page) {
        if (page > 0 && !CheckLineWidth(format, bandHeight, lines->Size().width, error)) return false;
        result = OutputInitPart(job.Variable(), &record);
        if (result != kOutputDone) {
            error = "page set-up (OutputInitPart) of " + PageName(page) + ": " + ResultText(result);
            return false;
        }
        const int height = lines->Size().height;
        // A stop leaves this loop but not the page: control goes on to the page end below, so the
        // part already sent is properly finished.
        for (int y = 0; y < height && !stopNow(); ++y) {
            // Cleared for each line, so a plane that Line leaves untouched does not repeat the
            // pointer and edges of the line before.
            views.fill(PlaneLineView{});
            if (!lines->Line(y, planeViews, pageError)) {
                error = "line " + std::to_string(y) + " of " + PageName(page) + ": " + pageError;
                return false;
            }
            BandInput input;
            // Planes beyond planeCount stay zero, as the loop below fills in only those of the
            // format.
            std::memset(&input, 0, sizeof input);
            input.lineNumber = y;
            for (int plane = 0; plane < format.planeCount; ++plane) {
                const PlaneLineView &view = views[static_cast<std::size_t>(plane)];
                PlaneLine &line = input.planes[plane];
                line.data = reinterpret_cast<uintptr_t>(view.data);
                // The library's fields have 16 bits. The narrowing relies on the page having
                // passed CheckLineWidth, which refuses widths above 32767.
                line.width = static_cast<std::int16_t>(view.width);
                line.left = static_cast<std::int16_t>(view.left);
                line.right = static_cast<std::int16_t>(view.right);
                stats.rasterBytes +=
                    static_cast<std::uint64_t>(PackedLineBytes(view.width, format.bitsPerPixel));
            }
            uintptr_t header = 0;
            result = OutputProduceTwo(job.Variable(), &input, &header);
            if (result != kOutputDone) {
                error = "OutputProduceTwo for line " + std::to_string(y) + " of " + PageName(page) + ": " +
                        ResultText(result);
                return false;
            }
            // The order matters: the chunks go to the sink first, then the line is completed. If
            // the sink fails, OutputComplete is not called.
            if (!ForwardChunks(header, sink, stats, error) || !complete("a raster line")) return false;
            ++stats.lines;
            if (hooks.progress && y % kProgressEveryLines == 0) hooks.progress(page, y, height);
        }
        uintptr_t header = 0;
        // The form feed returns a handoff record that holds the chunk list's address, while the
        // flush returns that address directly. Without a handoff, header stays 0 and ForwardChunks
        // reports the missing list.
        if (settings.alternate) {
            uintptr_t handoff = 0;
            result = OutputFormFeed(job.Variable(), &handoff, 0);
            if (result == kOutputDone && handoff != 0) {
                header = reinterpret_cast<const HandoffRecord *>(handoff)->headerPtr;
            }
        } else {
            result = OutputFlush(job.Variable(), &header);
        }
        if (result != kOutputDone) {
            error = std::string(settings.alternate ? "OutputFormFeed" : "OutputFlush") + " at the end of " +
                    PageName(page) + ": " + ResultText(result);
            return false;
        }
        if (!ForwardChunks(header, sink, stats, error) || !complete("the page end")) return false;
        ++stats.pages;
        // Released before the hook runs and the next page is asked for, so two pages are not held
        // here at once.
        lines.reset();
        if (hooks.pageEnded && !hooks.pageEnded(page, error)) return false;
        // Tested before Next, so no further page is requested after a stop.
        if (stopNow()) break;
        lines = pages.Next(pageError);
        if (!lines && !pageError.empty()) {
            error = PageName(page + 1) + ": " + pageError;
            return false;
        }
        // Tested again because the stop may have come while Next was at work. The new page is
        // dropped without set-up, and the loop ends as after a last page.
        if (lines && stopNow()) lines.reset();
    }
    // Pages in this call order ended by form feed, so the job still needs its flush. A stopped job
    // comes through here too. In the other order, each page end was already a flush.
    if (settings.alternate) {
        uintptr_t header = 0;
        result = OutputFlush(job.Variable(), &header);
        if (result != kOutputDone) {
            error = "OutputFlush at the end of the job: " + ResultText(result);
            return false;
        }
        if (!ForwardChunks(header, sink, stats, error) || !complete("the job end")) return false;
    }
    // Closed here rather than left to the destructor, which ignores the result, so that a failing
    // close can fail the job.
    result = OutputClose(job.Variable());
    if (result != kOutputDone) {
        error = "OutputClose: " + ResultText(result);
        return false;
    }
    return true;
}

}  // namespace qzout
