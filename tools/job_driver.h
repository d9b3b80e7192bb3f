// Drives the library's public C API for a whole job, exactly as a host
// must: open, job set-up, per page a page set-up, one OutputProduceTwo per
// raster line each followed by OutputComplete, the page end and its
// completion, then (alternate call order) the job-end flush, and close.
// Every chunk list handed back is forwarded in list order.
#pragma once

#include <qzoutput/output_api.h>
#include "tools/print_modes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qzout {

// One plane's raster line as the host hands it over; data null: the plane
// has nothing on this line.
struct PlaneLineView {
    const std::uint8_t *data = nullptr;
    int width = 0;  // pixels
    int left = 0;   // pixels at the start not examined (print blank)
    int right = 0;  // pixels at the end not examined (print blank)
};

// The raster lines of one page, asked for in order 0, 1, 2, ...
class PageLines {
public:
    virtual ~PageLines() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Fills planes[0 .. planeCount - 1] for line y; the data stays valid
    // until the next call.
    virtual void Line(int y, std::span<PlaneLineView> planes) = 0;
};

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
};

// Receives the stream in order; returns false to stop the job.
using StreamSink = std::function<bool(const std::uint8_t *bytes, std::size_t count)>;
// Called now and then with the page (0-based) and line being sent.
using ProgressFn = std::function<void(int page, int line, int lineCount)>;
// Makes the lines of page `page` (0-based).
using PageFactory = std::function<std::unique_ptr<PageLines>(int page)>;

// The settings record for `settings`: group, option and grade codes, the
// four-plane flag, band selector 300 for band8, alternate mode 1 for
// alternate, the page mode; every other byte 0.
OutputSettings MakeOutputSettings(const JobSettings &settings);

// The most bytes one compressed line of plane format `traits` at `width`
// pixels and `bitsPerPixel` can take in the stream (zero prefix and
// run-length records included).
int WorstLineBytes(const PlaneTraits &traits, int width, int bitsPerPixel);

// Runs a job of pageCount pages through the library, forwarding the
// stream to sink. `format` is what the print mode asks for (the lines of
// every page must match it). Checks every result code; on a refusal or
// failure closes the job and returns false with a message in `error` that
// names the call, its result and, for set-up, the print-mode codes. A
// page wider than 32767 pixels, or one whose lines could exceed what a
// band slot or band data command holds, is refused before the job opens.
bool RunJob(const JobSettings &settings, const JobFormat &format, int pageCount, const PageFactory &pages,
            const StreamSink &sink, JobStats &stats, std::string &error, const ProgressFn &progress = {});

}  // namespace qzout
