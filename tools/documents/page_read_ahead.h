// SPDX-License-Identifier: Apache-2.0
// The pages of one Ghostscript run read ahead on a thread of its own: the
// thread takes each page of the run's raster whole into memory (8-bit
// samples, as the raster carries them; 16-bit ones as two bytes) and waits
// until it has been taken before it reads the next, so that the run renders
// and writes its next page while the job renders the pages of other runs.
// Memory: each reader holds at most one page (read or being read), beside
// the pages the job has taken.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/cups_raster/cups_raster_source.h"
#include "tools/sources/page_source.h"

namespace qzout {

// A page's bytes are mapped for it alone: released, they go back to the
// system at once (from the heap, a page below malloc's mapping threshold
// would stay in the reading thread's arena, and each reader would keep
// pages it no longer holds).
struct UnmapPage {
    std::size_t bytes = 0;
    void operator()(std::uint8_t *mapped) const;
};

// A page read whole; its rows from memory. A page whose raster failed
// inside it gives the rows read before the failure; the row that failed
// gets its message from OnRowFailure's function (called with the raster's
// reason).
class ReadAheadPage final : public PageSource {
public:
    using Describe = std::function<std::string(const std::string &rasterError)>;
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override;
    // 8-bit CMYK pages give their rows as the bytes held.
    bool HasCmykByteRows() const override;
    const std::uint8_t *CmykByteRow(int y, std::string &error) override;
    void OnRowFailure(Describe describe) { describe_ = std::move(describe); }

private:
    friend class PageReadAhead;
    // False with the failed row's message when row y was not read.
    bool RowRead(int y, std::string &error) const;

    SourceFormat format_;
    std::unique_ptr<std::uint8_t, UnmapPage> bytes_;  // the rows read, each width x channels samples
    int rowsRead_ = 0;
    std::string rowError_;  // why row rowsRead_ could not be read
    Describe describe_;
};

class PageReadAhead {
public:
    // Reads `pages` pages from `fd` (the run's raster, which must stay open
    // while the reader lives) on a thread of its own.
    PageReadAhead(int fd, const RasterLimits &limits, int pages);
    // Ends the thread. A read in progress returns only once the run's
    // output ends: end the run first (kill it) when it may still write.
    ~PageReadAhead();
    PageReadAhead(const PageReadAhead &) = delete;
    PageReadAhead &operator=(const PageReadAhead &) = delete;

    // The run's next page, waited for; null once the run gives no further
    // page (the raster's end or failure: RasterError, InputEnded, PagesRead).
    // After the run's last page, waits until its raster has been read to
    // its end (null, RasterError empty on a clean end).
    std::unique_ptr<ReadAheadPage> Next();

    // Whether the reader has ended (the run's raster is done or failed).
    bool Ended() const;
    const std::string &RasterError() const { return rasterError_; }  // after Next() returned null
    bool InputEnded() const { return inputEnded_; }
    int PagesRead() const { return pagesRead_; }

private:
    void Read();
    // The page as it could be read; false when the raster failed before it.
    bool ReadPage(CupsRasterPage &source, ReadAheadPage &page);
    void Publish(std::unique_ptr<ReadAheadPage> page);
    void End(const std::string &rasterError);

    CupsRasterDocument raster_;
    int pages_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<ReadAheadPage> ready_;  // read, not yet taken
    bool ended_ = false;
    bool quit_ = false;
    std::string rasterError_;
    bool inputEnded_ = false;
    int pagesRead_ = 0;
    std::thread thread_;  // last: started once everything it uses is
};

}  // namespace qzout
