// SPDX-License-Identifier: Apache-2.0
// The work of rastertoqz, the CUPS filter that turns CUPS raster into the
// printer's stream: the pages of the raster are placed on the printable
// area, rendered into the job's planes and driven through the library by
// the job driver, exactly as qzout print renders its pages.
//
// The job's settings come from the job's options, the first page's header
// and the PPD (tools/cups/filter_options.h). Each page honours its own
// header: its resolution, paper size and imageable area, and its NumCopies,
// since the printer's stream cannot repeat a page: the page's stream is
// kept in a temporary file and sent that many times (the copies of a page
// follow each other). The filter's own copies argument is not used: CUPS
// passes the job's copies there even when an earlier filter has made them.
//
// Cancelling (the stop flag set, by SIGTERM in the filter): the raster is no
// longer read, the page being printed ends where it stands through the
// library's page end, the job closes, and the filter reports success.
#pragma once

#include <csignal>

#include "tools/cups/filter_messages.h"
#include "tools/host/job_driver.h"

namespace qzout {

inline constexpr int kFilterDone = 0;    // printed, or cancelled and ended cleanly
inline constexpr int kFilterFailed = 1;  // nothing more printed; an ERROR: line says why

struct FilterInput {
    int rasterFd = 0;               // the raster stream, read to its end (not closed)
    const char *options = "";       // the job's options, the filter's fifth argument
    const char *ppdPath = nullptr;  // the printer's PPD (the PPD environment variable), or null
    const volatile std::sig_atomic_t *cancelled = nullptr;  // non-zero: the job was cancelled
    int threads = 0;  // threads that render each page (the stream is the same); 0: one per core
};

// Writes the stream of the raster from input.rasterFd to `out`, telling
// `messages` what it does (INFO, DEBUG, a PAGE line per page, an ERROR line
// on failure). Returns kFilterDone or kFilterFailed. Memory stays bounded
// by a few lines of the widest page, whatever the pages and copies.
int RunRasterFilter(const FilterInput &input, const StreamSink &out, const FilterMessages &messages);

}  // namespace qzout
