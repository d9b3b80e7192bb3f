// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/page_read_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qzout {

namespace {

// Maps `bytes` bytes and faults them in; null when they cannot be mapped.
std::uint8_t *MapFaultedIn(std::size_t bytes) {
    void *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto *buffer = static_cast<std::uint8_t *>(mapped);
    // A write to every page faults it in (madvise's MADV_POPULATE_WRITE
    // measured no faster here).
    const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t offset = 0; offset < bytes; offset += pageBytes) buffer[offset] = 0;
    return buffer;
}

}  // namespace

void ReturnPageBuffer::operator()(std::uint8_t *buffer) const {
    pool->Give(buffer, bytes);
}

PageBufferPool::~PageBufferPool() {
    for (const Held &held : kept_) ::munmap(held.buffer, held.bytes);
}

PageBuffer PageBufferPool::Take(const std::shared_ptr<PageBufferPool> &pool, std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    std::uint8_t *unneeded = nullptr;
    std::size_t unneededBytes = 0;
    {
        const std::lock_guard<std::mutex> lock(pool->mutex_);
        const auto same = std::find_if(pool->kept_.begin(), pool->kept_.end(),
                                       [bytes](const Held &held) { return held.bytes == bytes; });
        if (same != pool->kept_.end()) {
            std::uint8_t *buffer = same->buffer;
            pool->kept_.erase(same);
            return PageBuffer(buffer, ReturnPageBuffer{pool, bytes});
        }
        // A buffer of another size makes room for this one, so that the
        // pool never maps more than its pages hold at once.
        if (!pool->kept_.empty()) {
            unneeded = pool->kept_.back().buffer;
            unneededBytes = pool->kept_.back().bytes;
            pool->kept_.pop_back();
        }
    }
    if (unneeded != nullptr) ::munmap(unneeded, unneededBytes);
    std::uint8_t *buffer = MapFaultedIn(bytes);
    if (buffer == nullptr) throw std::bad_alloc();
    return PageBuffer(buffer, ReturnPageBuffer{pool, bytes});
}

void PageBufferPool::Give(std::uint8_t *buffer, std::size_t bytes) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (static_cast<int>(kept_.size()) < readers_) {
            kept_.push_back(Held{buffer, bytes});
            return;
        }
    }
    ::munmap(buffer, bytes);
}

void PageBufferPool::ReaderStarts() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++readers_;
}

void PageBufferPool::ReaderEnds() {
    std::vector<Held> unneeded;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        --readers_;
        while (static_cast<int>(kept_.size()) > std::max(readers_, 0)) {
            unneeded.push_back(kept_.back());
            kept_.pop_back();
        }
    }
    for (const Held &held : unneeded) ::munmap(held.buffer, held.bytes);
}

std::size_t PageBufferPool::Kept() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

bool ReadAheadPage::RowRead(int y, std::string &error) const {
    // Rows are read from the top without gaps, so one count tells which exist. A row at or past it
    // gets the same failure text, reworded by describe_ when one is set.
    if (y < rowsRead_) return true;
    error = describe_ ? describe_(rowError_) : rowError_;
    return false;
}

bool ReadAheadPage::HasCmykByteRows() const {
    return format_.space == ColourSpace::kCmyk && format_.bitsPerSample == 8;
}

const std::uint8_t *ReadAheadPage::CmykByteRow(int y, std::string &error) {
    if (!HasCmykByteRows()) return PageSource::CmykByteRow(y, error);
    if (!RowRead(y, error)) return nullptr;
    // Four bytes a pixel: with a width of 100, row 3 starts at byte 1200. The casts make the
    // product a size_t, since a large page could exceed int.
    return bytes_.get() + static_cast<std::size_t>(format_.width) * 4 * static_cast<std::size_t>(y);
}

bool ReadAheadPage::Row(int y, std::uint16_t *samples, std::string &error) {
    if (!RowRead(y, error)) return false;
    const std::size_t count = static_cast<std::size_t>(format_.width) * ChannelsOf(format_.space);
    if (format_.bitsPerSample <= 8) {
        const std::uint8_t *row = bytes_.get() + count * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < count; ++i) samples[i] = row[i];
        return true;
    }
    // Two bytes a sample, low byte first, as ReadPage stores them: 0x34 then 0x12 gives 0x1234
    // whatever the machine's byte order.
    const std::uint8_t *row = bytes_.get() + 2 * count * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint16_t>(row[2 * i] | (row[2 * i + 1] << 8));
    return true;
}

PageReadAhead::PageReadAhead(int fd, const RasterLimits &limits, int pages,
                             std::shared_ptr<PageBufferPool> pool)
    : raster_(fd, limits),
      pages_(pages),
      pool_(pool != nullptr ? std::move(pool) : std::make_shared<PageBufferPool>()),
      expectedBytes_(static_cast<std::size_t>(std::max(limits.maxWidth, 0)) *
                     static_cast<std::size_t>(std::max(limits.maxHeight, 0)) * 4),
      thread_(StartReading()) {}

std::thread PageReadAhead::StartReading() {
    // Counted before the thread runs, so that a page it releases meanwhile
    // stays kept for it; uncounted again when the thread cannot start.
    pool_->ReaderStarts();
    try {
        return std::thread(&PageReadAhead::Read, this);
    } catch (...) {
        pool_->ReaderEnds();
        throw;
    }
}

PageReadAhead::~PageReadAhead() {
    {
        // Set under the lock, so the thread cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<ReadAheadPage> PageReadAhead::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_ != nullptr || ended_; });
    // A waiting page is handed out even when the reader has ended; the call after that returns
    // null. The move leaves ready_ empty, which is what Read waits for.
    std::unique_ptr<ReadAheadPage> page = std::move(ready_);
    changed_.notify_all();
    return page;
}

bool PageReadAhead::Ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // An untaken page keeps this false, so a caller does not stop before the last page.
    return ended_ && ready_ == nullptr;
}

PageBuffer PageReadAhead::BufferFor(std::size_t bytes, PageBuffer &spare) {
    if (spare && spare.get_deleter().bytes == bytes) return std::move(spare);
    spare.reset();
    return PageBufferPool::Take(pool_, bytes);
}

bool PageReadAhead::ReadPage(CupsRasterPage &source, ReadAheadPage &page, PageBuffer &spare) {
    page.format_ = source.Format();
    const std::size_t count = static_cast<std::size_t>(page.format_.width) * ChannelsOf(page.format_.space);
    const std::size_t bytesPerSample = page.format_.bitsPerSample <= 8 ? 1 : 2;
    page.bytes_ = BufferFor(count * bytesPerSample * static_cast<std::size_t>(page.format_.height), spare);
    if (source.HasCmykByteRows()) {
        // 8-bit CMYK, what Ghostscript gives: the raster's bytes as they are.
        for (int y = 0; y < page.format_.height; ++y) {
            const std::uint8_t *raster = source.CmykByteRow(y, page.rowError_);
            if (raster == nullptr) return false;
            std::memcpy(page.bytes_.get() + count * static_cast<std::size_t>(y), raster, count);
            page.rowsRead_ = y + 1;
        }
        return true;
    }
    std::vector<std::uint16_t> samples(count);
    for (int y = 0; y < page.format_.height; ++y) {
        if (!source.Row(y, samples.data(), page.rowError_)) return false;
        std::uint8_t *row = page.bytes_.get() + count * bytesPerSample * static_cast<std::size_t>(y);
        if (bytesPerSample == 1) {
            for (std::size_t i = 0; i < count; ++i) row[i] = static_cast<std::uint8_t>(samples[i]);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                row[2 * i] = static_cast<std::uint8_t>(samples[i]);
                row[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
            }
        }
        page.rowsRead_ = y + 1;
    }
    return true;
}

void PageReadAhead::Read() {
    ReadPages();
    pool_->ReaderEnds();
}

void PageReadAhead::ReadPages() {
    for (int index = 0; index <= pages_; ++index) {
        {
            // One page waits at most: the next is read once this one is taken.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return ready_ == nullptr || quit_; });
            if (quit_) return;
        }
        // The page's buffer is faulted in while the run renders the page.
        PageBuffer spare;
        if (index < pages_ && expectedBytes_ > 0) {
            try {
                spare = PageBufferPool::Take(pool_, expectedBytes_);
            } catch (const std::bad_alloc &) {
                // Tried again once the page's size is known.
            }
        }
        std::string rasterError;
        std::unique_ptr<CupsRasterPage> source = raster_.NextRasterPage(rasterError);
        if (source == nullptr) {
            End(rasterError);
            return;
        }
        if (index == pages_) {
            // Beyond the pages asked for: the document tells it.
            End({});
            return;
        }
        auto page = std::unique_ptr<ReadAheadPage>(new ReadAheadPage());
        bool whole = false;
        try {
            whole = ReadPage(*source, *page, spare);
        } catch (const std::bad_alloc &) {
            End("out of memory for a page read ahead");
            return;
        }
        Publish(std::move(page));
        if (!whole) {
            End({});
            return;
        }
    }
}

void PageReadAhead::Publish(std::unique_ptr<ReadAheadPage> page) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_ = std::move(page);
        // After construction raster_ is used by the reading thread alone, so its count is copied
        // out here for the job's side.
        pagesRead_ = raster_.PagesRead();
    }
    changed_.notify_all();
}

void PageReadAhead::End(const std::string &rasterError) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the same lock as the results below, so a Next that sees the end finds them
        // complete.
        ended_ = true;
        rasterError_ = rasterError;
        inputEnded_ = raster_.InputEnded();
        pagesRead_ = raster_.PagesRead();
    }
    changed_.notify_all();
}

}  // namespace qzout
