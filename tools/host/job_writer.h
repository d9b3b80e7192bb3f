// SPDX-License-Identifier: Apache-2.0
// Drives the library's public C API one call at a time, for a host whose
// pages arrive line by line (a printer application's raster callbacks) as
// much as for one that asks for them (RunJob): Begin opens the job and sets
// it up, BeginPage sets up a page, Line hands over one raster line, EndPage
// ends the page, Finish ends and closes the job. Every chunk list handed
// back is forwarded to the sink in list order and completed. A call the
// library answers with kOutputNoMemory changed nothing, as the public
// header promises, and is made again, the same call with the same line, a
// few times before the job fails.
#pragma once

#include <qzoutput/output_api.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/host/page_stream.h"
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

// How often a call answered with kOutputNoMemory is made in all before the
// job fails, and the wait before the first repeat (doubled each time).
inline constexpr int kNoMemoryAttempts = 5;
inline constexpr int kNoMemoryFirstWaitMs = 2;

// The settings record for `settings`: the print mode's codes and four-plane
// flag, the band selector for bands of 8 lines with band8, the alternate
// mode with alternate, the page mode; every other byte 0.
OutputSettings MakeOutputSettings(const JobSettings &settings);

class JobWriter {
public:
    // Keeps `format` and `sink`, which must outlive the writer. `format` is
    // what the print mode asks for; every line must match it.
    JobWriter(const JobSettings &settings, const JobFormat &format, const StreamSink &sink);
    // Closes the job when it is still open (a job that failed or was left).
    ~JobWriter();
    JobWriter(const JobWriter &) = delete;
    JobWriter &operator=(const JobWriter &) = delete;

    // The band height the job's settings give (16 or 8 lines).
    int BandHeight() const { return bandHeight_; }

    // Checks that lines of `width` pixels always fit the job's bands; the
    // host asks before it opens the job, so that a page the library cannot
    // take leaves no stream behind.
    bool CheckWidth(int width, std::string &error) const;

    // Opens the job and sets it up. False with a message naming the call,
    // its result and the print-mode codes.
    bool Begin(std::string &error);
    // Sets up the next page, whose lines are `width` pixels (checked first).
    bool BeginPage(int width, std::string &error);
    // Hands over line `y` (rising within the page) of every plane,
    // planes.size() == the format's planes. Allocates nothing.
    bool Line(int y, std::span<const PlaneLineView> planes, std::string &error);
    // Ends the page: its last band, and in the alternate order its form feed.
    bool EndPage(std::string &error);
    // Ends the job (the alternate order's flush) and closes it.
    bool Finish(std::string &error);
    // Releases the job without ending it (a job that cannot go on).
    void Abandon();

    const JobStats &Stats() const { return stats_; }
    JobStats &Stats() { return stats_; }

private:
    bool Forward(uintptr_t headerAddress, std::string &error);
    bool Complete(const char *after, std::string &error);

    JobSettings settings_;
    OutputSettings record_;
    const JobFormat &format_;
    const StreamSink &sink_;
    int bandHeight_;
    uintptr_t context_ = 0;
    int page_ = -1;  // the page being printed (0-based), -1 between pages
    JobStats stats_;
};

}  // namespace qzout
