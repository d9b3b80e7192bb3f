// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/raster_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "modes/job_format.h"
#include "tools/cups/filter_document.h"
#include "tools/cups/filter_options.h"
#include "tools/cups/page_copies.h"
#include "tools/cups/ppd_defaults.h"
#include "tools/render/rendered_pages.h"

namespace qzout {
namespace {

constexpr int kMaxThreads = 256;

// A thread count of zero or less falls to the default; a request of 1000 is cut to 256.
int RenderThreads(const FilterInput &input) {
    if (input.threads > 0) return std::min(input.threads, kMaxThreads);
    return DefaultRenderThreads(kMaxThreads);
}

bool Cancelled(const FilterInput &input) {
    return input.cancelled != nullptr && *input.cancelled != 0;
}

// The PPD's defaults, or none (with a warning) when there is no readable PPD.
PpdDefaults DefaultsOf(const FilterInput &input, const FilterMessages &messages) {
    PpdDefaults defaults;
    if (input.ppdPath == nullptr || *input.ppdPath == '\0') {
        messages.Debug("no PPD: the filter's own defaults stand in for the PPD's");
        return defaults;
    }
    std::string error;
    // A failed read leaves the defaults empty, so the job goes on just as it does without a PPD.
    if (!ReadPpdDefaults(input.ppdPath, defaults, error)) {
        messages.Warning(error + "; using the filter's own defaults");
    }
    return defaults;
}

void ReportSettings(const FilterSettings &settings, const JobFormat &format, const FilterMessages &messages) {
    for (int index = 0; index < kFilterOptionCount; ++index) {
        const auto option = static_cast<FilterOption>(index);
        messages.Debug(DescribeChoice(option, settings.choices[static_cast<std::size_t>(index)]));
    }
    messages.Debug("print mode " + DescribeCodes(settings.job.mode) + ": " + DescribeFormat(format));
}

// The job after its settings are known: every page through the job driver,
// each page's copies sent after it, a PAGE line per page.
int PrintPages(const FilterInput &input, CupsRasterDocument &raster, std::unique_ptr<CupsRasterPage> first,
               const FilterSettings &settings, const JobFormat &format, const StreamSink &out,
               const FilterMessages &messages) {
    const OutputSettings record = MakeOutputSettings(settings.job);
    const int bandHeight = qz::BandHeightFor(record.bandSelector, record.alternateMode);
    PageCopies copies;
    // The document and the hooks below share this one store: the document starts the keeping, the
    // sink fills it and the page's end empties it.
    FilterDocument document(raster, std::move(first), format, bandHeight, input.cancelled, copies, messages);
    RenderedPages pages(document, format, settings.dither, RenderThreads(input));
    int writeFailure = 0;  // the system's reason when a write of the stream failed
    const StreamSink sent = [&](const std::uint8_t *bytes, std::size_t count) {
        if (out(bytes, count)) return true;
        // Taken at once, before another library call can overwrite errno.
        writeFailure = errno;
        return false;
    };
    const StreamSink sink = [&](const std::uint8_t *bytes, std::size_t count) {
        // Output comes first, so bytes it refused are not kept. Copies are replayed through `sent`
        // rather than this sink, or they would be appended to the store while it is being read.
        return sent(bytes, count) && copies.Keep(bytes, count);
    };
    JobHooks hooks;
    hooks.stopRequested = [&input] { return Cancelled(input); };
    // The document starts keeping a page of several copies when it hands it
    // over, before its first byte.
    hooks.pageEnded = [&](int, std::string &error) {
        int again = 0;
        // The first copy has already gone out as the page was made, so 3 copies ask for 2 more. If
        // a cancel stops the replay after one, `again` is 1 and the PAGE line says 2.
        if (copies.Keeping() && !copies.Send(document.Copies() - 1, sent, input.cancelled, again, error))
            return false;
        messages.Page(document.PageNumber(), 1 + again);
        return true;
    };
    JobStats stats;
    std::string error;
    const bool ran = RunJob(settings.job, format, pages, sink, stats, error, hooks);
    // Zero here means the output took everything, so the driver's own message stands alone.
    if (!ran && writeFailure != 0) error += std::string(": ") + std::strerror(writeFailure);
    // A cancel can itself make the run fail, so such an error is only a debug line and the filter
    // still reports success.
    if (!ran && !Cancelled(input)) {
        messages.Error(error);
        return kFilterFailed;
    }
    if (Cancelled(input)) {
        if (!ran) messages.Debug("after the cancel: " + error);
        messages.Info("Job cancelled; " + std::to_string(stats.pages) +
                      (stats.pages == 1 ? " page" : " pages") + " ended cleanly");
        return kFilterDone;
    }
    messages.Info("Printed " + std::to_string(stats.pages) + (stats.pages == 1 ? " page" : " pages"));
    messages.Debug("raster bytes " + std::to_string(stats.rasterBytes) + ", stream bytes " +
                   std::to_string(stats.streamBytes));
    return kFilterDone;
}

int Filter(const FilterInput &input, const StreamSink &out, const FilterMessages &messages) {
    const JobOptions job(input.options);
    const PpdDefaults ppd = DefaultsOf(input, messages);
    RasterLimits limits;
    limits.maxWidth = kMaxLineWidth;
    limits.maxHeight = kMaxPageLines;
    // Lets a read that is waiting for input notice the cancel.
    limits.stop = input.cancelled;
    // Must outlive the pages it hands out, which read their rows through it.
    CupsRasterDocument raster(input.rasterFd, limits);

    std::string error;
    std::unique_ptr<CupsRasterPage> first = raster.NextRasterPage(error);
    if (!first) {
        // A cancelled read also yields no page, so the flag is consulted before this is called an
        // error.
        if (CancelledSoon(input.cancelled)) {
            messages.Info("Job cancelled before its first page");
            return kFilterDone;
        }
        messages.Error(error);
        return kFilterFailed;
    }
    FilterSettings settings;
    if (!ResolveFilterSettings(job, first->Facts(), first->Format().space, ppd, settings, error)) {
        messages.Error(error);
        return kFilterFailed;
    }
    // Looked up before the driver starts, so a refused mode fails with nothing written to the
    // output.
    const std::optional<JobFormat> format = LookUpJobFormat(settings.job.mode);
    if (!format) {
        messages.Error("the print mode " + DescribeCodes(settings.job.mode) +
                       " is refused by job set-up (no such variant, or no planes)");
        return kFilterFailed;
    }
    ReportSettings(settings, *format, messages);
    return PrintPages(input, raster, std::move(first), settings, *format, out, messages);
}

}  // namespace

// Only running out of memory is caught here; part of the stream may already have been sent by
// then.
int RunRasterFilter(const FilterInput &input, const StreamSink &out, const FilterMessages &messages) {
    try {
        return Filter(input, out, messages);
    } catch (const std::bad_alloc &) {
        messages.Error("out of memory");
        return kFilterFailed;
    }
}

}  // namespace qzout
