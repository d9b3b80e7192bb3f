// SPDX-License-Identifier: Apache-2.0
#include "tools/sources/placed_page.h"

#include <algorithm>
#include <cstring>

namespace qzout {

PlacedPage::PlacedPage(std::unique_ptr<PageSource> source, const Placement &placement)
    : source_(std::move(source)),
      placement_(placement),
      format_(source_->Format()),
      channels_(ChannelsOf(format_.space)),
      paper_(PaperSample(format_.space, format_.MaxSample())) {
    // Kept before format_ takes the placed size; the colour space, depth and resolution stay the
    // source's.
    const int sourceWidth = format_.width;
    format_.width = placement.width;
    format_.height = placement.height;
    // A source row that lines up with the placed page's row is read in place.
    if (placement.left != 0 || sourceWidth != placement.width) {
        // Whether this buffer is empty is also the test, further down, for rows that line up.
        sourceRow_.resize(static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(channels_));
    }
    // Non-empty stands for a source that gives bytes.
    if (source_->HasCmykByteRows()) byteRow_.resize(static_cast<std::size_t>(placement.width) * 4);
}

PlacedPage::Covered PlacedPage::CoveredPixels() const {
    // Placed pixels first .. last - 1 come from source pixels from
    // first - left on; the rest is paper.
    const int first = std::clamp(placement_.left, 0, format_.width);
    // With first as the lower bound the range is never negative. A source 30 wide at left 20 on a
    // page 60 wide covers 20 to 50; at left 70 it covers 60 to 60, nothing.
    const int last = std::clamp(placement_.left + source_->Format().width, first, format_.width);
    return {first, last};
}

void PlacedPage::FillPaper(std::uint16_t *samples, int fromPixel, int toPixel) const {
    if (toPixel <= fromPixel) return;
    std::fill(samples + static_cast<std::ptrdiff_t>(fromPixel) * channels_,
              samples + static_cast<std::ptrdiff_t>(toPixel) * channels_, paper_);
}

// With top -3, placed row 0 needs source row 3: rows 0, 1 and 2 are read and dropped here. On
// failure the counter stays at the row that failed.
bool PlacedPage::SkipToSourceRow(int sourceRow, std::uint16_t *scratch, std::string &error) {
    // Rows cut at the top are read once and dropped: as bytes where the
    // source gives them, which costs no conversion.
    while (nextSourceRow_ < sourceRow) {
        const bool read = byteRow_.empty() ? source_->Row(nextSourceRow_, scratch, error)
                                           : source_->CmykByteRow(nextSourceRow_, error) != nullptr;
        if (!read) return false;
        ++nextSourceRow_;
    }
    // Counts sourceRow itself as read, so the caller must read it straight after.
    ++nextSourceRow_;
    return true;
}

bool PlacedPage::ReadSourceRow(int sourceRow, std::uint16_t *samples, std::string &error) {
    // Without a line buffer the rows are equally wide, so the caller's samples can take the
    // dropped rows too.
    return SkipToSourceRow(sourceRow, sourceRow_.empty() ? samples : sourceRow_.data(), error) &&
           source_->Row(sourceRow, samples, error);
}

const std::uint8_t *PlacedPage::CmykByteRow(int y, std::string &error) {
    if (byteRow_.empty()) return PageSource::CmykByteRow(y, error);
    const int sourceRow = y - placement_.top;
    if (sourceRow < 0 || sourceRow >= source_->Format().height) {
        std::fill(byteRow_.begin(), byteRow_.end(), std::uint8_t{0});
        return byteRow_.data();
    }
    // The scratch may be null, as byteRow_ is not empty here and rows are skipped as bytes.
    if (!SkipToSourceRow(sourceRow, nullptr, error)) return nullptr;
    const std::uint8_t *pixels = source_->CmykByteRow(sourceRow, error);
    // These are the source's own bytes, valid until its next row is read.
    if (pixels == nullptr || sourceRow_.empty()) return pixels;
    const Covered covered = CoveredPixels();
    std::uint8_t *placed = byteRow_.data();
    std::fill(placed, placed + 4 * covered.first, std::uint8_t{0});
    if (covered.last > covered.first) {
        // Placed pixel p comes from source pixel p - left, so a negative left skips the cut
        // columns.
        std::memcpy(placed + 4 * covered.first, pixels + 4 * (covered.first - placement_.left),
                    4 * static_cast<std::size_t>(covered.last - covered.first));
    }
    std::fill(placed + 4 * covered.last, placed + byteRow_.size(), std::uint8_t{0});
    return placed;
}

bool PlacedPage::Row(int y, std::uint16_t *samples, std::string &error) {
    const int sourceRow = y - placement_.top;
    if (sourceRow < 0 || sourceRow >= source_->Format().height) {
        FillPaper(samples, 0, format_.width);
        return true;
    }
    if (sourceRow_.empty()) return ReadSourceRow(sourceRow, samples, error);
    // The whole source row is read first, as it may be wider than the caller's buffer.
    if (!ReadSourceRow(sourceRow, sourceRow_.data(), error)) return false;
    const auto [first, last] = CoveredPixels();
    FillPaper(samples, 0, first);
    if (last > first) {
        std::memcpy(samples + static_cast<std::ptrdiff_t>(first) * channels_,
                    sourceRow_.data() + static_cast<std::ptrdiff_t>(first - placement_.left) * channels_,
                    static_cast<std::size_t>(last - first) * static_cast<std::size_t>(channels_) *
                        sizeof(std::uint16_t));
    }
    FillPaper(samples, last, format_.width);
    return true;
}

}  // namespace qzout
