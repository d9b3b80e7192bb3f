// SPDX-License-Identifier: Apache-2.0
#include "tools/host/job_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "modes/job_format.h"
#include "tools/modes/line_limits.h"

namespace qzout {
namespace {

// "cannot write the stream", with the system's reason where there is one.
std::string WriteFailure(int reason) {
    std::string text = "cannot write the stream";
    if (reason != 0) text += std::string(": ") + std::strerror(reason);
    return text;
}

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

// Pages are counted from 0 inside and from 1 in messages: page 0 reads "page 1".
std::string PageName(int page) {
    return "page " + std::to_string(page + 1);
}

// Makes `call` until it is answered otherwise than with kOutputNoMemory, at
// most kNoMemoryAttempts times: such a call changed nothing and may be made
// again once memory is back, which a short wait gives other jobs the chance
// to bring about.
template <typename Call>
std::int16_t Repeated(const Call &call) {
    std::int16_t result = call();
    auto wait = std::chrono::milliseconds(kNoMemoryFirstWaitMs);
    // The first call counts as an attempt, so five attempts leave room for four waits of 2, 4, 8
    // and 16 ms, at least 30 ms in all. If memory is still short after that, kOutputNoMemory goes
    // back to the caller.
    for (int attempt = 1; result == kOutputNoMemory && attempt < kNoMemoryAttempts; ++attempt) {
        std::this_thread::sleep_for(wait);
        wait *= 2;
        result = call();
    }
    return result;
}

}  // namespace

OutputSettings MakeOutputSettings(const JobSettings &settings) {
    OutputSettings record = ModeSettings(settings.mode);
    record.bandSelector = settings.band8 ? qz::kBand8Selector : 0;
    record.alternateMode = settings.alternate ? qz::kAlternateModeOn : 0;
    record.pageModeCode = settings.pageModeCode;
    return record;
}

// Members are initialised in the order of their declaration, so record_ is ready when bandHeight_
// is worked out from it. Declaring bandHeight_ above record_ would read an unset record.
JobWriter::JobWriter(const JobSettings &settings, const JobFormat &format, const StreamSink &sink)
    : settings_(settings),
      record_(MakeOutputSettings(settings)),
      format_(format),
      sink_(sink),
      bandHeight_(qz::BandHeightFor(record_.bandSelector, record_.alternateMode)) {}

JobWriter::~JobWriter() {
    Abandon();
}

void JobWriter::Abandon() {
    // A zero context_ keeps a job from being closed twice, since the destructor comes through here
    // after Finish or a failed Begin as well. The result of the close is dropped.
    if (context_ != 0) OutputClose(&context_);
    context_ = 0;
    page_ = -1;
}

bool JobWriter::CheckWidth(int width, std::string &error) const {
    return CheckLineWidth(format_, bandHeight_, width, error);
}

bool JobWriter::Forward(uintptr_t headerAddress, std::string &error) {
    if (headerAddress == 0) {
        error = "the library handed back no chunk list";
        return false;
    }
    const auto *header = reinterpret_cast<const ChunkListHeader *>(headerAddress);
    const auto *entries = reinterpret_cast<const ChunkEntry *>(header->list);
    for (std::uint16_t i = 0; i < header->count; ++i) {
        const ChunkEntry &entry = entries[i];
        if (entry.length == 0) continue;
        // errno cleared first: a sink that fails without a system error
        // leaves it 0 and the message says no reason rather than a stale one.
        errno = 0;
        if (!sink_(reinterpret_cast<const std::uint8_t *>(entry.chunk), entry.length)) {
            error = WriteFailure(errno);
            return false;
        }
        stats_.streamBytes += entry.length;
    }
    return true;
}

// `after` names the step just done, for the message alone; on success `error` keeps its old text.
bool JobWriter::Complete(const char *after, std::string &error) {
    const std::int16_t done = OutputComplete(&context_, 0);
    if (done != kOutputDone) error = std::string("OutputComplete after ") + after + ": " + ResultText(done);
    return done == kOutputDone;
}

bool JobWriter::Begin(std::string &error) {
    stats_ = JobStats{};
    std::int16_t result = OutputOpen(&context_);
    if (result != kOutputOpened) {
        error = "OutputOpen: " + ResultText(result);
        // Whatever a failed open left here must not reach OutputClose through the destructor.
        context_ = 0;
        return false;
    }
    result = OutputInitTwo(&context_, &record_, settings_.mode.variantCode);
    if (result != kOutputDone) {
        error = "job set-up (OutputInitTwo) refused the print mode " + DescribeCodes(settings_.mode) + ": " +
                ResultText(result);
        Abandon();
        return false;
    }
    return true;
}

bool JobWriter::BeginPage(int width, std::string &error) {
    if (!CheckWidth(width, error)) return false;
    // EndPage raises stats_.pages when a page is finished, so the count is also the 0-based number
    // of the page about to begin. page_ takes it only once the set-up has worked.
    const int page = stats_.pages;
    const std::int16_t result = OutputInitPart(&context_, &record_);
    if (result != kOutputDone) {
        error = "page set-up (OutputInitPart) of " + PageName(page) + ": " + ResultText(result);
        return false;
    }
    page_ = page;
    return true;
}

bool JobWriter::Line(int y, std::span<const PlaneLineView> planes, std::string &error) {
    BandInput input;
    // Clears the planes beyond planeCount too, so that they reach the library with null data and
    // zero sizes.
    std::memset(&input, 0, sizeof input);
    input.lineNumber = y;
    for (int plane = 0; plane < format_.planeCount; ++plane) {
        const PlaneLineView &view = planes[static_cast<std::size_t>(plane)];
        PlaneLine &line = input.planes[plane];
        line.data = reinterpret_cast<uintptr_t>(view.data);
        // The library's record holds 16-bit sizes, so the view's numbers must fit them: a width of
        // 40000 would arrive as -25536.
        line.width = static_cast<std::int16_t>(view.width);
        line.left = static_cast<std::int16_t>(view.left);
        line.right = static_cast<std::int16_t>(view.right);
        // Added before the library answers, so a line that then fails is in rasterBytes but not in
        // lines.
        stats_.rasterBytes += static_cast<std::uint64_t>(PackedLineBytes(view.width, format_.bitsPerPixel));
    }
    uintptr_t header = 0;
    const std::int16_t result = Repeated([&] { return OutputProduceTwo(&context_, &input, &header); });
    if (result != kOutputDone) {
        error = "OutputProduceTwo for line " + std::to_string(y) + " of " + PageName(page_) + ": " +
                ResultText(result);
        return false;
    }
    // The chunks go to the sink before OutputComplete is called. When the sink refuses one,
    // Complete is skipped and the job stays open until Abandon or the destructor closes it.
    if (!Forward(header, error) || !Complete("a raster line", error)) return false;
    ++stats_.lines;
    return true;
}

bool JobWriter::EndPage(std::string &error) {
    uintptr_t header = 0;
    std::int16_t result = 0;
    if (settings_.alternate) {
        uintptr_t handoff = 0;
        result = Repeated([&] { return OutputFormFeed(&context_, &handoff, 0); });
        // The form feed gives its chunk list inside a handoff record. Without a record `header`
        // stays 0, which Forward turns into an error.
        if (result == kOutputDone && handoff != 0)
            header = reinterpret_cast<const HandoffRecord *>(handoff)->headerPtr;
    } else {
        result = Repeated([&] { return OutputFlush(&context_, &header); });
    }
    if (result != kOutputDone) {
        error = std::string(settings_.alternate ? "OutputFormFeed" : "OutputFlush") + " at the end of " +
                PageName(page_) + ": " + ResultText(result);
        return false;
    }
    if (!Forward(header, error) || !Complete("the page end", error)) return false;
    ++stats_.pages;
    page_ = -1;
    return true;
}

bool JobWriter::Finish(std::string &error) {
    // In the alternate order the pages ended by form feed, so a flush is still due here; in the
    // other order EndPage has already flushed.
    if (settings_.alternate) {
        uintptr_t header = 0;
        const std::int16_t result = Repeated([&] { return OutputFlush(&context_, &header); });
        if (result != kOutputDone) {
            error = "OutputFlush at the end of the job: " + ResultText(result);
            return false;
        }
        if (!Forward(header, error) || !Complete("the job end", error)) return false;
    }
    const std::int16_t result = OutputClose(&context_);
    // Cleared whatever the close answered, so the destructor does not close the job again.
    context_ = 0;
    if (result != kOutputDone) {
        error = "OutputClose: " + ResultText(result);
        return false;
    }
    return true;
}

}  // namespace qzout
