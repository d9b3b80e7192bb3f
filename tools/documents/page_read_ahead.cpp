// SPDX-License-Identifier: Apache-2.0
#include "tools/documents/page_read_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qzout {

void UnmapPage::operator()(std::uint8_t *mapped) const {
    ::munmap(mapped, bytes);
}

bool ReadAheadPage::RowRead(int y, std::string &error) const {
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
    const std::uint8_t *row = bytes_.get() + 2 * count * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint16_t>(row[2 * i] | (row[2 * i + 1] << 8));
    return true;
}

PageReadAhead::PageReadAhead(int fd, const RasterLimits &limits, int pages)
    : raster_(fd, limits), pages_(pages), thread_(&PageReadAhead::Read, this) {}

PageReadAhead::~PageReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<ReadAheadPage> PageReadAhead::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_ != nullptr || ended_; });
    std::unique_ptr<ReadAheadPage> page = std::move(ready_);
    changed_.notify_all();
    return page;
}

bool PageReadAhead::Ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && ready_ == nullptr;
}

bool PageReadAhead::ReadPage(CupsRasterPage &source, ReadAheadPage &page) {
    page.format_ = source.Format();
    const std::size_t count = static_cast<std::size_t>(page.format_.width) * ChannelsOf(page.format_.space);
    const std::size_t bytesPerSample = page.format_.bitsPerSample <= 8 ? 1 : 2;
    const std::size_t bytes =
        std::max<std::size_t>(1, count * bytesPerSample * static_cast<std::size_t>(page.format_.height));
    void *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    page.bytes_ =
        std::unique_ptr<std::uint8_t, UnmapPage>(static_cast<std::uint8_t *>(mapped), UnmapPage{bytes});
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
    for (int index = 0; index <= pages_; ++index) {
        {
            // One page waits at most: the next is read once this one is taken.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return ready_ == nullptr || quit_; });
            if (quit_) return;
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
        const bool whole = ReadPage(*source, *page);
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
        pagesRead_ = raster_.PagesRead();
    }
    changed_.notify_all();
}

void PageReadAhead::End(const std::string &rasterError) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        rasterError_ = rasterError;
        inputEnded_ = raster_.InputEnded();
        pagesRead_ = raster_.PagesRead();
    }
    changed_.notify_all();
}

}  // namespace qzout
