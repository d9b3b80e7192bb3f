// SPDX-License-Identifier: Apache-2.0
#include "tools/render/threaded_raster.h"

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

namespace qzout {

void RowRing::Fit(int rows, std::size_t samples, std::size_t bytes, int planes, int width, int lineBytes) {
    slots.resize(static_cast<std::size_t>(rows));
    const auto planeCount = static_cast<std::size_t>(planes);
    for (Slot &slot : slots) {
        slot.samples.resize(samples);
        slot.bytes.resize(bytes);
        slot.amounts.resize(planeCount);
        slot.amountRows.resize(planeCount);
        slot.packed.resize(planeCount);
        slot.inked.assign(planeCount, 0);
        for (std::size_t plane = 0; plane < planeCount; ++plane) {
            slot.amounts[plane].resize(static_cast<std::size_t>(width));
            slot.amountRows[plane] = slot.amounts[plane].data();
            slot.packed[plane].resize(static_cast<std::size_t>(lineBytes));
        }
    }
}

ThreadedPageRasterizer::Roles ThreadedPageRasterizer::RolesFor(int threads, int planeCount,
                                                               bool separateOnReader) {
    const int planeThreads =
        std::clamp(threads - (separateOnReader ? 1 : 2), 1, std::clamp(planeCount, 1, kMaxPlaneThreads));
    const int separatorThreads =
        separateOnReader ? 0 : std::clamp(threads - 1 - planeThreads, 1, kMaxSeparators);
    return Roles{planeThreads, separatorThreads};
}

int ThreadedPageRasterizer::CrewSize(int threads, int planeCount) {
    return std::max(RolesFor(threads, planeCount, false).Threads(),
                    RolesFor(threads, planeCount, true).Threads());
}

ThreadedPageRasterizer::ThreadedPageRasterizer(PageSource &source, const JobFormat &format,
                                               DitherMethod method, int threads, RenderCrew *crew,
                                               RowRing *ring, PackedPage *store,
                                               std::function<void()> rowsRead)
    : source_(source),
      sourceFormat_(source.Format()),
      planeCount_(format.planeCount),
      lineBytes_(PackedLineBytes(sourceFormat_.width, format.bitsPerPixel)),
      separator_(sourceFormat_.space, sourceFormat_.MaxSample(), format.planeCount),
      ring_(ring != nullptr ? ring : &ownRing_),
      store_(store),
      whenRowsRead_(std::move(rowsRead)),
      batchSeparated_(kRingBatches, -1),
      planeRowsDone_(static_cast<std::size_t>(format.planeCount), 0) {
    const int width = sourceFormat_.width;
    for (int plane = 0; plane < planeCount_; ++plane) {
        planes_.emplace_back(width, format.planes[static_cast<std::size_t>(plane)].levels,
                             format.bitsPerPixel, method, plane);
    }
    // Separation from tables is quick: the reader does it while the row is
    // in its cache, rather than hand the row's samples to another core.
    separateOnReader_ = separator_.FromTables();
    fromBytes_ = SeparatesFromBytes(source, separator_);
    const std::size_t rowSamples = fromBytes_ ? 0
                                              : static_cast<std::size_t>(width) *
                                                    static_cast<std::size_t>(ChannelsOf(sourceFormat_.space));
    const std::size_t rowBytes = fromBytes_ ? static_cast<std::size_t>(width) * 4 : 0;
    // Rows read as bytes are halftoned from them: no amounts are kept.
    ring_->Fit(kRingRows, rowSamples, rowBytes, planeCount_, fromBytes_ ? 0 : width, lineBytes_);
    if (store_ != nullptr) store_->Fit(sourceFormat_.height, planeCount_, lineBytes_);
    StartRoles(threads, crew);
}

void ThreadedPageRasterizer::StartRoles(int threads, RenderCrew *crew) {
    const Roles roles = RolesFor(threads, planeCount_, separateOnReader_);
    std::vector<std::function<void()>> tasks;
    tasks.reserve(static_cast<std::size_t>(roles.Threads()));
    for (int worker = 0; worker < roles.planeThreads; ++worker) {
        std::vector<int> planes;
        // Deals the planes out in strides: 6 planes on 4 threads give {0, 4}, {1, 5}, {2} and {3}.
        // Each plane has exactly one owner, which keeps its rows in sequence.
        for (int plane = worker; plane < planeCount_; plane += roles.planeThreads) planes.push_back(plane);
        tasks.emplace_back([this, planes = std::move(planes)] { RenderPlanes(planes); });
    }
    for (int separator = 0; separator < roles.separatorThreads; ++separator) {
        tasks.emplace_back([this] { SeparateRows(); });
    }
    tasks.emplace_back([this] { ReadRows(); });
    if (crew == nullptr) {
        ownCrew_ = std::make_unique<RenderCrew>(roles.Threads());
        crew = ownCrew_.get();
    } else if (crew->Size() < roles.Threads()) {
        // Thrown before Run, while no role holds `this`: a constructor that throws runs no
        // destructor, so nothing would stop roles already started.
        throw std::invalid_argument("render crew smaller than the page's roles");
    }
    // From here nothing fails: the roles run until StopRoles.
    crew->Run(tasks);
    crew_ = crew;
}

void ThreadedPageRasterizer::StopRoles() {
    {
        // The flag changes under the mutex so that a role between testing its condition and
        // falling asleep cannot miss the wake-up below.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    freed_.notify_all();
    readable_.notify_all();
    separated_.notify_all();
    // The roles use this object's members, so they must have returned before any member is
    // destroyed. Roles look at stopping_ only between batches, so this can last as long as the
    // batch in hand.
    if (crew_ != nullptr) crew_->Wait();
}

ThreadedPageRasterizer::~ThreadedPageRasterizer() {
    StopRoles();
}

PageSize ThreadedPageRasterizer::Size() const {
    return PageSize{sourceFormat_.width, sourceFormat_.height, sourceFormat_.dpiX, sourceFormat_.dpiY};
}

void ThreadedPageRasterizer::ReadRows() {
    ReadEveryRow();
    if (whenRowsRead_) whenRowsRead_();
}

void ThreadedPageRasterizer::ReadEveryRow() {
    for (int batch = 0; batch * kBatchRows < sourceFormat_.height; ++batch) {
        const int end = BatchEnd(batch);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            freed_.wait(lock, [&] { return stopping_ || end <= SlotsFreeBelow() + kRingRows; });
            if (stopping_) return;
        }
        // The slots' previous rows are released: nobody else touches them.
        std::string error;
        int y = batch * kBatchRows;
        while (y < end && ReadRow(y, error)) ++y;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            rowsRead_ = y;
            if (separateOnReader_) batchSeparated_[static_cast<std::size_t>(batch % kRingBatches)] = batch;
            if (y < end) {
                failedRow_ = y;
                error_ = error;
            }
        }
        readable_.notify_all();
        separated_.notify_all();
        rendered_.notify_all();
        if (y < end) return;
    }
}

bool ThreadedPageRasterizer::ReadRow(int y, std::string &error) {
    Slot &slot = SlotOf(y);
    if (fromBytes_) {
        const std::uint8_t *pixels = source_.CmykByteRow(y, error);
        if (pixels == nullptr) return false;
        slot.spans = separator_.CmykByteSpans(pixels, sourceFormat_.width);
        // The source's bytes are valid only until its next row: the inked
        // stretch is copied, in place, for the plane threads.
        PixelSpan inked{};
        for (int plane = 0; plane < planeCount_; ++plane) {
            const PixelSpan span = slot.spans[static_cast<std::size_t>(plane)];
            if (span.Empty()) continue;
            inked = inked.Empty()
                        ? span
                        : PixelSpan{std::min(inked.begin, span.begin), std::max(inked.end, span.end)};
        }
        if (!inked.Empty()) {
            const auto offset = static_cast<std::size_t>(inked.begin) * 4;
            std::memcpy(slot.bytes.data() + offset, pixels + offset,
                        static_cast<std::size_t>(inked.Size()) * 4);
        }
        return true;
    }
    if (!source_.Row(y, slot.samples.data(), error)) return false;
    if (separateOnReader_) Separate(slot);
    return true;
}

void ThreadedPageRasterizer::Separate(Slot &slot) const {
    // The spans must stay with the amounts: outside them the buffers still hold values from rows
    // that used the slot earlier.
    slot.spans = separator_.Separate(slot.samples.data(), sourceFormat_.width, slot.amountRows.data());
}

void ThreadedPageRasterizer::SeparateRows() {
    for (;;) {
        int batch = 0;
        int end = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Also ends the separators on a complete page: past the last batch BatchEnd is the
            // height, so the wait is over once every row is read and the next line returns. After
            // a failure at row 70, batch 1 is still readable for rows 64 to 69, but batch 2 never
            // is, and the separators sleep here until StopRoles.
            readable_.wait(lock, [&] { return stopping_ || BatchReadable(nextBatch_); });
            if (stopping_ || nextBatch_ * kBatchRows >= sourceFormat_.height) return;
            // Claimed under the lock, so two separators never take the same batch. They may finish
            // out of order, which is why each ring batch has its own mark.
            batch = nextBatch_++;
            end = RowsReadIn(batch);
        }
        for (int y = batch * kBatchRows; y < end; ++y) {
            Slot &slot = SlotOf(y);
            slot.spans =
                separator_.Separate(slot.samples.data(), sourceFormat_.width, slot.amountRows.data());
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            batchSeparated_[static_cast<std::size_t>(batch % kRingBatches)] = batch;
        }
        separated_.notify_all();
    }
}

void ThreadedPageRasterizer::RenderPlanes(const std::vector<int> &planes) {
    for (int batch = 0; batch * kBatchRows < sourceFormat_.height; ++batch) {
        int end = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto ring = static_cast<std::size_t>(batch % kRingBatches);
            separated_.wait(lock, [&] {
                return stopping_ || RowFailed(batch * kBatchRows) || batchSeparated_[ring] == batch;
            });
            if (stopping_ || RowFailed(batch * kBatchRows)) return;
            end = RowsReadIn(batch);
        }
        for (int y = batch * kBatchRows; y < end; ++y) RenderRow(y, planes);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (const int plane : planes) planeRowsDone_[static_cast<std::size_t>(plane)] = end;
        }
        rendered_.notify_all();
        if (store_ != nullptr) freed_.notify_all();
    }
}

void ThreadedPageRasterizer::RenderRow(int y, const std::vector<int> &planes) {
    // This thread's planes of row y together, into their lines in the store
    // or the ring slot, from the amounts or (fromBytes_) the bytes.
    Slot &slot = SlotOf(y);
    std::array<PlaneRaster *, kMaxPlanes> rasters{};
    std::array<const float *, kMaxPlanes> amounts{};
    std::array<TabledBytes, kMaxPlanes> tabled{};
    std::array<PixelSpan, kMaxPlanes> spans{};
    std::array<std::uint8_t *, kMaxPlanes> lines{};
    std::array<bool, kMaxPlanes> inked{};
    const std::size_t count = std::min<std::size_t>(planes.size(), kMaxPlanes);
    for (std::size_t i = 0; i < count; ++i) {
        const int plane = planes[i];
        const auto index = static_cast<std::size_t>(plane);
        rasters[i] = &planes_[index];
        amounts[i] = slot.amounts[index].data();
        if (fromBytes_) {
            tabled[i] =
                TabledBytes{slot.bytes.data() + separator_.PlaneChannel(plane), separator_.PlaneTable(plane)};
        }
        spans[i] = slot.spans[index];
        lines[i] = store_ != nullptr ? store_->Line(plane, y) : slot.packed[index].data();
    }
    const std::span<PlaneRaster *const> mine(rasters.data(), count);
    if (fromBytes_) {
        PlaneRaster::RenderTogether(y, mine, tabled.data(), spans.data(), lines.data(), inked.data());
    } else {
        PlaneRaster::RenderTogether(y, mine, amounts.data(), spans.data(), lines.data(), inked.data());
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(planes[i]);
        (store_ != nullptr ? store_->Inked(planes[i], y) : slot.inked[index]) =
            static_cast<std::uint8_t>(inked[i]);
    }
}

bool ThreadedPageRasterizer::Line(int y, std::span<PlaneLineView> planes, std::string &error) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (y % kBatchRows == 0) {
            // The lines handed over before are no longer in use.
            released_ = y;
            freed_.notify_all();
        }
        rendered_.wait(lock, [&] {
            return RowFailed(y) || std::all_of(planeRowsDone_.begin(), planeRowsDone_.end(),
                                               [y](int done) { return done > y; });
        });
        if (RowFailed(y)) {
            error = error_;
            return false;
        }
    }
    if (store_ != nullptr) {
        for (int plane = 0; plane < planeCount_ && plane < static_cast<int>(planes.size()); ++plane) {
            planes[static_cast<std::size_t>(plane)] = PlaneLineView{
                store_->Inked(plane, y) != 0 ? store_->Line(plane, y) : nullptr, sourceFormat_.width, 0, 0};
        }
        return true;
    }
    Slot &slot = SlotOf(y);
    for (int plane = 0; plane < planeCount_ && plane < static_cast<int>(planes.size()); ++plane) {
        const auto index = static_cast<std::size_t>(plane);
        planes[index] = PlaneLineView{slot.inked[index] != 0 ? slot.packed[index].data() : nullptr,
                                      sourceFormat_.width, 0, 0};
    }
    return true;
}

}  // namespace qzout
