// SPDX-License-Identifier: Apache-2.0
// A whole page of packed lines, every plane's, kept so that a page can be
// rendered ahead of the job: its threads halftone into it at their own pace
// while the job still prints earlier pages, and the job reads the lines
// from it later. Kept from page to page (Fit reuses the memory), so that a
// page in flight does not fault in fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qzout {

class PackedPage {
public:
    // Makes room for `height` lines of `planes` planes, `lineBytes` bytes
    // each; memory already held is kept when it is large enough. The lines'
    // contents are left as they were: every line is written before it is
    // read.
    void Fit(int height, int planes, int lineBytes);

    // Line y of plane `plane` (lineBytes bytes).
    std::uint8_t *Line(int plane, int y) { return bytes_.get() + Offset(plane, y); }
    // Whether line y of `plane` has any level other than 0 (Line is then
    // what the plane's halftoning packed); each plane's flags are written
    // only by the thread that renders the plane.
    std::uint8_t &Inked(int plane, int y) { return inked_[Index(plane, y)]; }

private:
    std::size_t Index(int plane, int y) const {
        return static_cast<std::size_t>(y) * planes_ + static_cast<std::size_t>(plane);
    }
    std::size_t Offset(int plane, int y) const { return Index(plane, y) * lineBytes_; }

    std::size_t planes_ = 0;
    std::size_t lineBytes_ = 0;
    // Left uninitialised: the plane threads fault the memory in as they
    // first write it, each its own lines, rather than one thread clearing
    // it all before the page starts.
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::unique_ptr<std::uint8_t[]> inked_;
    std::size_t bytesHeld_ = 0;
    std::size_t linesHeld_ = 0;
};

}  // namespace qzout
