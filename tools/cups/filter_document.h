// SPDX-License-Identifier: Apache-2.0
// The pages of a CUPS raster stream as rastertoqz prints them: each page
// checked against what the print mode takes before anything is made for
// it, placed on the printable area by its header, its stream kept for its
// copies when it asks for more than one, and, once the job is cancelled,
// ended quietly: a row the raster no longer gives is paper, and no further
// page is read.
#pragma once

#include <csignal>
#include <memory>
#include <string>

#include "tools/cups/filter_messages.h"
#include "tools/cups/page_bounds.h"
#include "tools/cups/page_copies.h"
#include "tools/cups_raster/cups_raster_source.h"
#include "tools/modes/print_modes.h"
#include "tools/sources/page_source.h"

namespace qzout {

// The tallest page the filter prints, in lines (873 inches at 1200 dpi): a
// raster or a paper asking for more is refused before anything is read.
inline constexpr int kMaxPageLines = 1 << 20;

// Whether `cancelled` is set, or becomes set within a quarter of a second.
// When a job is cancelled the scheduler sends SIGTERM to every filter of the
// job at once; the filter before this one may end, closing the raster,
// before this one's signal has arrived, so a raster that fails is taken for
// the end of a cancelled job when the signal follows that soon. Null: false
// at once.
bool CancelledSoon(const volatile std::sig_atomic_t *cancelled);

class FilterDocument final : public DocumentSource {
public:
    // Hands over `first` (the stream's first page, already read to choose
    // the job's settings), then the pages `raster` reads. Keeps references
    // to everything it is given, which must outlive it. `copies` starts
    // keeping as each page of more than one copy is handed over.
    FilterDocument(CupsRasterDocument &raster, std::unique_ptr<CupsRasterPage> first, const JobFormat &format,
                   int bandHeight, const volatile std::sig_atomic_t *cancelled, PageCopies &copies,
                   const FilterMessages &messages);

    // The next page placed on the printable area; null at the end of the
    // stream, once the job is cancelled, or with a message for a page whose
    // lines the print mode cannot take and for a stream that fails.
    std::unique_ptr<PageSource> NextPage(std::string &error) override;

    // The page last handed over: its number in the stream and its copies.
    int PageNumber() const { return pageNumber_; }
    int Copies() const { return pageCopies_; }

private:
    bool Cancelled() const { return cancelled_ != nullptr && *cancelled_ != 0; }

    CupsRasterDocument &raster_;
    std::unique_ptr<CupsRasterPage> first_;
    const JobFormat &format_;
    int bandHeight_;
    const volatile std::sig_atomic_t *cancelled_;
    PageCopies &copies_;
    const FilterMessages &messages_;
    PageBounds bounds_;
    int pageNumber_ = 0;
    int pageCopies_ = 1;
};

}  // namespace qzout
