// SPDX-License-Identifier: Apache-2.0
// A job of the library as a host drives it for whole pages: opened and set
// up once for a print mode, then any number of pages, each with page
// set-up, one OutputProduceTwo and OutputComplete per raster line, the
// page end and its completion. The benchmark times these pages and checks
// the streams they make.
#pragma once

#include <cstdint>

#include <qzoutput/output_api.h>

#include "bench/raster_file.h"

namespace qzbench {

class PageJob {
public:
    // Opens a job (OutputOpen) and sets it up for `mode` (OutputInitTwo);
    // IsReady() says whether both succeeded.
    explicit PageJob(const RasterMode &mode);
    ~PageJob();
    PageJob(const PageJob &) = delete;
    PageJob &operator=(const PageJob &) = delete;

    bool IsReady() const { return ready_; }

    // Prints one page of the job's mode. Every chunk list a call hands
    // back goes to onChunks(const ChunkListHeader &) before the call that
    // completes it, so its chunks are valid there. Returns false as soon as
    // a call does not succeed.
    template <typename OnChunks>
    bool Print(const RasterPage &page, OnChunks &&onChunks);

private:
    OutputSettings settings_{};
    std::uintptr_t context_ = 0;
    bool ready_ = false;
};

template <typename OnChunks>
bool PageJob::Print(const RasterPage &page, OnChunks &&onChunks) {
    if (OutputInitPart(&context_, &settings_) != kOutputDone) return false;
    BandInput input{};
    for (int plane = 0; plane < page.mode.planeCount; ++plane) {
        input.planes[plane].width = static_cast<std::int16_t>(page.width);
    }
    std::uintptr_t header = 0;
    for (int line = 0; line < page.height; ++line) {
        input.lineNumber = line;
        for (int plane = 0; plane < page.mode.planeCount; ++plane) {
            input.planes[plane].data = reinterpret_cast<std::uintptr_t>(page.Line(line, plane));
        }
        if (OutputProduceTwo(&context_, &input, &header) != kOutputDone) return false;
        onChunks(*reinterpret_cast<const ChunkListHeader *>(header));
        if (OutputComplete(&context_, 0) != kOutputDone) return false;
    }
    if (OutputFlush(&context_, &header) != kOutputDone) return false;
    onChunks(*reinterpret_cast<const ChunkListHeader *>(header));
    return OutputComplete(&context_, 0) == kOutputDone;
}

// The chunk entries of a list the library handed back.
inline const ChunkEntry *Entries(const ChunkListHeader &header) {
    return reinterpret_cast<const ChunkEntry *>(header.list);
}

}  // namespace qzbench
