// SPDX-License-Identifier: Apache-2.0
// The pages of one Ghostscript run read ahead on a thread of its own: the
// thread takes each page of the run's raster whole into memory (8-bit
// samples, as the raster carries them; 16-bit ones as two bytes) and waits
// until it has been taken before it reads the next, so that the run renders
// and writes its next page while the job renders the pages of other runs.
// Memory: each reader holds at most one page (read or being read), beside
// the pages the job has taken; the buffers come from a pool the runs share
// (PageBufferPool).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/cups_raster/cups_raster_source.h"
#include "tools/sources/page_source.h"

namespace qzout {

class PageBufferPool;

// Hands a page's buffer back to its pool.
struct ReturnPageBuffer {
    std::shared_ptr<PageBufferPool> pool;
    std::size_t bytes = 0;
    void operator()(std::uint8_t *buffer) const;
};
using PageBuffer = std::unique_ptr<std::uint8_t, ReturnPageBuffer>;

// The page buffers of the readers that share a document's pages. A buffer
// is mapped for pages alone (from the heap, a page below malloc's mapping
// threshold would stay in one reading thread's arena) and faulted in when it
// is mapped, by the reader that waits for its run's next page meanwhile; a
// released page's buffer goes back to the pool, warm, for the next page a
// reader reads, as long as a running reader may want it, and is unmapped
// otherwise, by the thread that releases it. So the job maps and faults in
// only as many buffers as pages are held at once, never more memory than
// that, and the page's last holder (not the job's thread, where the pages
// are released on the rendering threads) does the unmapping.
class PageBufferPool {
public:
    PageBufferPool() = default;
    ~PageBufferPool();  // unmaps the buffers it keeps
    PageBufferPool(const PageBufferPool &) = delete;
    PageBufferPool &operator=(const PageBufferPool &) = delete;

    // A buffer of `bytes` bytes (at least 1), its memory faulted in: one
    // given back before, of that size, or a newly mapped one. Throws
    // std::bad_alloc when it cannot be mapped.
    static PageBuffer Take(const std::shared_ptr<PageBufferPool> &pool, std::size_t bytes);

    // A reader that may take buffers starts or ends; the buffers kept
    // beyond one per running reader are unmapped when one ends.
    void ReaderStarts();
    void ReaderEnds();

    // The buffers kept for the next pages (for tests).
    std::size_t Kept() const;

private:
    friend struct ReturnPageBuffer;
    struct Held {
        std::uint8_t *buffer;
        std::size_t bytes;
    };
    void Give(std::uint8_t *buffer, std::size_t bytes);

    mutable std::mutex mutex_;
    std::vector<Held> kept_;  // guarded by mutex_
    int readers_ = 0;         // guarded by mutex_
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
    // A page read whole needs nothing more from its run.
    bool HoldsItsRows() const override { return rowsRead_ == format_.height; }

private:
    friend class PageReadAhead;
    // False with the failed row's message when row y was not read.
    bool RowRead(int y, std::string &error) const;

    SourceFormat format_;
    PageBuffer bytes_;  // the rows read, each width x channels samples
    int rowsRead_ = 0;
    std::string rowError_;  // why row rowsRead_ could not be read
    Describe describe_;
};

class PageReadAhead {
public:
    // Reads `pages` pages from `fd` (the run's raster, which must stay open
    // while the reader lives) on a thread of its own, into buffers from
    // `pool` (shared with the other runs' readers; null: a pool of its own).
    PageReadAhead(int fd, const RasterLimits &limits, int pages,
                  std::shared_ptr<PageBufferPool> pool = nullptr);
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
    // The reading thread, counted among the pool's readers.
    std::thread StartReading();
    void Read();
    void ReadPages();
    // The page as it could be read; false when the raster failed before it.
    bool ReadPage(CupsRasterPage &source, ReadAheadPage &page, PageBuffer &spare);
    void Publish(std::unique_ptr<ReadAheadPage> page);
    void End(const std::string &rasterError);

    // A buffer for a page of `bytes` bytes: `spare` when it has that size,
    // or one from the pool.
    PageBuffer BufferFor(std::size_t bytes, PageBuffer &spare);

    CupsRasterDocument raster_;
    int pages_;
    std::shared_ptr<PageBufferPool> pool_;
    std::size_t expectedBytes_;  // a page of 8-bit CMYK filling the limits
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
