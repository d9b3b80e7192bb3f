// Drives the library's public C API for a whole job, exactly as a host
// must: open, job set-up, per page a page set-up, one OutputProduceTwo per
// raster line each followed by OutputComplete, the page end and its
// completion, then (alternate call order) the job-end flush, and close.
// Every chunk list handed back is forwarded in list order.
#pragma once

#include <qzoutput/output_api.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tools/host/page_stream.h"
#include "tools/modes/line_limits.h"
#include "tools/modes/print_modes.h"

namespace qzout {

struct JobSettings {
    PrintMode mode;
    bool alternate = false;         // alternate call order: pages end by form feed, the job by flush
    bool band8 = false;             // bands of 8 lines (the alternate call order always has them)
    std::int16_t pageModeCode = 0;  // 1, 2, 10 (no page-mode command), other
};

struct JobStats {
    int pages = 0;
    std::uint64_t lines = 0;
    std::uint64_t rasterBytes = 0;  // bytes of every plane's full line, blank lines included
    std::uint64_t streamBytes = 0;
    bool stopped = false;  // the job was ended early on request (JobHooks::stopRequested)
};

// Receives the stream in order; returns false to stop the job.
using StreamSink = std::function<bool(const std::uint8_t *bytes, std::size_t count)>;
// Called now and then with the page (0-based) and line being sent.
using ProgressFn = std::function<void(int page, int line, int lineCount)>;

// What a host may hear of, and ask of, a running job.
struct JobHooks {
    ProgressFn progress;
    // Asked before every raster line and before a page is set up; true ends
    // the job early but cleanly: the current page ends where it stands (its
    // page end is sent), no further page is asked for, and the job ends and
    // closes as after its last page. A page handed over but not yet set up
    // is released unprinted.
    std::function<bool()> stopRequested;
    // Called after the end of page `page` (0-based) has reached the sink and
    // before the next page is asked for; false stops the job with `error`.
    std::function<bool(int page, std::string &error)> pageEnded;
};

// The settings record for `settings`: the print mode's codes and four-plane
// flag, the band selector for bands of 8 lines with band8, the alternate
// mode with alternate, the page mode; every other byte 0.
OutputSettings MakeOutputSettings(const JobSettings &settings);

// Runs a job of the pages `pages` hands over through the library,
// forwarding the stream to sink. `format` is what the print mode asks for
// (the lines of every page must match it). Checks every result code; on a
// refusal or failure closes the job and returns false with a message in
// `error` that names the call, its result and, for set-up, the print-mode
// codes. A page wider than 32767 pixels, or one whose lines could exceed
// what a band slot or band data command holds, is refused before it is set
// up (the first page before the job opens). A page stream that fails stops
// the job with its message.
bool RunJob(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
            JobStats &stats, std::string &error, const ProgressFn &progress = {});

// The same with every hook; a stopped job returns true with stats.stopped.
bool RunJob(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
            JobStats &stats, std::string &error, const JobHooks &hooks);

}  // namespace qzout
