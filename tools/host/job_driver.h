// SPDX-License-Identifier: Apache-2.0
// Drives a whole job of pages that are asked for one at a time (a page
// stream) through the job writer (tools/host/job_writer.h), which makes
// the library's calls exactly as a host must: open, job set-up, per page a
// page set-up, one OutputProduceTwo per raster line each followed by
// OutputComplete, the page end and its completion, then (alternate call
// order) the job-end flush, and close. Every host of the tools drives the
// library through the writer: this driver for pages it asks for, the
// printer application for pages pushed to it line by line.
#pragma once

#include <functional>
#include <string>

#include "tools/host/job_writer.h"
#include "tools/host/page_stream.h"
#include "tools/modes/line_limits.h"
#include "tools/modes/print_modes.h"

namespace qzout {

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

// Runs a job of the pages `pages` hands over through the library,
// forwarding the stream to sink. `format` is what the print mode asks for
// (the lines of every page must match it). Checks every result code; on a
// refusal or failure closes the job and returns false with a message in
// `error` that names the call, its result and, for set-up, the print-mode
// codes. A page wider than 32767 pixels, or one whose lines could exceed
// what a band slot or band data command holds, is refused before it is set
// up (the first page before the job opens). A page stream that fails stops
// the job with its message. `hooks` are heard and asked as they say; a
// stopped job returns true with stats.stopped.
bool RunJob(const JobSettings &settings, const JobFormat &format, PageStream &pages, const StreamSink &sink,
            JobStats &stats, std::string &error, const JobHooks &hooks = {});

}  // namespace qzout
