// SPDX-License-Identifier: Apache-2.0
// A page's rendering spread over threads, line for line the same as
// PageRasterizer's. Error diffusion is sequential along a plane and the
// source gives its rows in order, so the work is pipelined by rows:
//   - a reader thread takes the source's rows in order;
//   - separator threads separate the rows read into the planes' amounts,
//     any row on any of them (a row's separation is its own); separation
//     from tables (8-bit CMYK, the form Ghostscript gives) is left to the
//     reader instead, which has the row in its cache; where the source
//     gives the row as its own bytes, the reader keeps a copy of the
//     row's inked stretch and its planes' stretches, and the plane
//     threads read the bytes through the planes' tables as they halftone;
//   - plane threads halftone and pack; each plane belongs to one of them,
//     which takes that plane's rows in order, so each plane's state sees
//     exactly the sequence of rows it sees with one thread (a thread's
//     planes of a row are diffused together, in one pass);
//   - Line(y) waits for row y's planes and hands them over.
// The stages hand rows on in batches of kBatchRows, so that threads wait
// for each other once a batch rather than once a row. Rows live in a ring
// of kRingBatches batches: a slot is reused only once the caller has moved
// past its line, so memory stays bounded (kRingBatches x kBatchRows rows
// per plane) and a line stays valid until the next call, as PageLines
// promises. The roles run on a RenderCrew, the job's threads, one thread
// each; the page waits for them to return when it is released.
// Given a PackedPage, the plane threads pack every line into it instead,
// and a ring slot is reused once every plane has halftoned its row: the
// page then renders to its end at its own pace, however far behind the
// caller is (a page rendered ahead while the job prints earlier ones).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "tools/host/page_stream.h"
#include "tools/modes/print_modes.h"
#include "tools/render/halftone.h"
#include "tools/render/packed_page.h"
#include "tools/render/page_raster.h"
#include "tools/render/render_crew.h"
#include "tools/render/separation.h"
#include "tools/sources/page_source.h"

namespace qzout {

// The rows a threaded page's stages hand each other, kept from page to page
// of a job so that a page does not allocate (and fault in) its buffers
// anew. A ring serves one page at a time.
class RowRing {
public:
    struct Slot {
        std::vector<std::uint16_t> samples;       // empty where the reader separates from bytes
        std::vector<std::uint8_t> bytes;          // where it does: the row's 8-bit CMYK within its stretch
        std::vector<std::vector<float>> amounts;  // per plane
        std::vector<float *> amountRows;
        std::vector<std::vector<std::uint8_t>> packed;  // per plane
        std::vector<std::uint8_t> inked;                // per plane (bytes: each plane thread writes its own)
        PlaneSpans spans;                               // per plane, where the row's ink may be
    };

    // Makes every slot hold a row of `samples` samples, `bytes` bytes,
    // `planes` planes of `width` amounts and `lineBytes` packed bytes;
    // buffers of the right size are kept as they are (every stage writes
    // before it reads).
    void Fit(int rows, std::size_t samples, std::size_t bytes, int planes, int width, int lineBytes);

    std::vector<Slot> slots;
};

class ThreadedPageRasterizer final : public PageLines {
public:
    static constexpr int kBatchRows = 64;
    static constexpr int kRingBatches = 2;
    static constexpr int kRingRows = kBatchRows * kRingBatches;
    // Separation is quick next to halftoning: more threads on it only wait.
    static constexpr int kMaxSeparators = 2;
    // A thread diffuses its planes together (PlaneRaster::RenderTogether),
    // nearly as fast as one plane alone: past two such threads a page only
    // spends more processor time, no less wall time (measured on 4 and 15
    // cores: documents' pages as fast or faster on one or two threads than
    // on one per plane, at a third less CPU; a photograph 0.13 s on two
    // against 0.11 s on six).
    static constexpr int kMaxPlaneThreads = 2;

    // The threads of a crew that serves every page of a job of
    // `planeCount` planes rendered on `threads` threads, whichever way its
    // pages separate (a page separated on its reader leaves one idle).
    static int CrewSize(int threads, int planeCount);

    // Keeps a reference to `source`, which must outlive the rasterizer.
    // `threads` (2 or more) sets how many threads render: one reads, up to
    // kMaxPlaneThreads halftone, the rest separate (at least one each, at
    // most kMaxSeparators; none where the reader separates). These roles
    // run on `crew`, which must serve no other page until this one is
    // released, and outlive it (std::invalid_argument when it has fewer
    // than CrewSize(threads, format.planeCount) threads); without a crew
    // the rasterizer starts one of its own through StartThread, and throws
    // std::system_error when it cannot, before any row is read from
    // `source`.
    // `ring`, when given, holds the rows (and must outlive the rasterizer);
    // otherwise the rasterizer has its own. `store`, when given, receives
    // every packed line of the page (fitted here; it must outlive the
    // rasterizer), and Line hands its lines over from there. `rowsRead`,
    // when set, is called on the reader's thread once the source is no
    // longer read (every row read, or the reading stopped), so that the
    // caller may release the source there.
    ThreadedPageRasterizer(PageSource &source, const JobFormat &format, DitherMethod method, int threads,
                           RenderCrew *crew = nullptr, RowRing *ring = nullptr, PackedPage *store = nullptr,
                           std::function<void()> rowsRead = nullptr);
    // Stops the roles and waits for them to return.
    ~ThreadedPageRasterizer() override;
    ThreadedPageRasterizer(const ThreadedPageRasterizer &) = delete;
    ThreadedPageRasterizer &operator=(const ThreadedPageRasterizer &) = delete;

    PageSize Size() const override;
    // Lines in order 0, 1, 2, ...; false with the source's message when
    // row y could not be read.
    bool Line(int y, std::span<PlaneLineView> planes, std::string &error) override;

private:
    struct Roles {
        int planeThreads;
        int separatorThreads;
        int Threads() const { return planeThreads + separatorThreads + 1; }
    };
    static Roles RolesFor(int threads, int planeCount, bool separateOnReader);

    using Slot = RowRing::Slot;
    Slot &SlotOf(int y) { return ring_->slots[static_cast<std::size_t>(y % kRingRows)]; }
    bool RowFailed(int y) const { return failedRow_ >= 0 && y >= failedRow_; }
    // One past the last row of batch `batch`, and one past the last of its
    // rows that were read (guarded by mutex_).
    int BatchEnd(int batch) const { return std::min(sourceFormat_.height, (batch + 1) * kBatchRows); }
    int RowsReadIn(int batch) const { return std::min(BatchEnd(batch), rowsRead_); }
    bool BatchReadable(int batch) const {
        return rowsRead_ >= BatchEnd(batch) || (failedRow_ >= 0 && rowsRead_ > batch * kBatchRows);
    }
    // Rows below it no longer need their ring slots (guarded by mutex_):
    // released by the caller, or with a store halftoned on every plane.
    int SlotsFreeBelow() const {
        if (store_ == nullptr || planeRowsDone_.empty()) return released_;
        return *std::min_element(planeRowsDone_.begin(), planeRowsDone_.end());
    }
    void StartRoles(int threads, RenderCrew *crew);
    void StopRoles();
    void ReadRows();
    void ReadEveryRow();
    // Reads row y into its slot, separated there where the reader separates.
    bool ReadRow(int y, std::string &error);
    void Separate(Slot &slot) const;
    void SeparateRows();
    void RenderPlanes(const std::vector<int> &planes);
    void RenderRow(int y, const std::vector<int> &planes);

    PageSource &source_;
    SourceFormat sourceFormat_;
    int planeCount_;
    int lineBytes_;
    RowSeparator separator_;
    bool separateOnReader_ = false;    // no separator threads: the reader separates each row it reads
    bool fromBytes_ = false;           // and it does so from the source's bytes (SeparatesFromBytes)
    std::vector<PlaneRaster> planes_;  // each touched only by the thread that owns the plane
    RowRing ownRing_;
    RowRing *ring_;
    PackedPage *store_;  // null: the lines live in the ring
    std::function<void()> whenRowsRead_;

    std::mutex mutex_;
    std::condition_variable freed_;      // the reader waits on it
    std::condition_variable readable_;   // the separators
    std::condition_variable separated_;  // the plane threads
    std::condition_variable rendered_;   // Line
    // Guarded by mutex_:
    bool stopping_ = false;
    int released_ = 0;                 // rows below it the caller is done with
    int rowsRead_ = 0;                 // rows 0 .. rowsRead_ - 1 are read
    int nextBatch_ = 0;                // the next batch a separator takes
    std::vector<int> batchSeparated_;  // per ring batch: the batch whose rows it holds separated
    std::vector<int> planeRowsDone_;
    int failedRow_ = -1;  // the row the source could not give, if any
    std::string error_;

    std::unique_ptr<RenderCrew> ownCrew_;  // when the caller gives none
    RenderCrew *crew_ = nullptr;           // the crew running the roles, once they run
};

}  // namespace qzout
