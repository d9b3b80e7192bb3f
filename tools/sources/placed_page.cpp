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
    const int sourceWidth = format_.width;
    format_.width = placement.width;
    format_.height = placement.height;
    // A source row that lines up with the placed page's row is read in place.
    if (placement.left != 0 || sourceWidth != placement.width) {
        sourceRow_.resize(static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(channels_));
    }
}

void PlacedPage::FillPaper(std::uint16_t *samples, int fromPixel, int toPixel) const {
    if (toPixel <= fromPixel) return;
    std::fill(samples + static_cast<std::ptrdiff_t>(fromPixel) * channels_,
              samples + static_cast<std::ptrdiff_t>(toPixel) * channels_, paper_);
}

bool PlacedPage::ReadSourceRow(int sourceRow, std::uint16_t *samples, std::string &error) {
    // Rows cut at the top are read once and dropped.
    while (nextSourceRow_ < sourceRow) {
        if (!source_->Row(nextSourceRow_, sourceRow_.empty() ? samples : sourceRow_.data(), error))
            return false;
        ++nextSourceRow_;
    }
    ++nextSourceRow_;
    return source_->Row(sourceRow, samples, error);
}

bool PlacedPage::Row(int y, std::uint16_t *samples, std::string &error) {
    const int sourceRow = y - placement_.top;
    const int sourceWidth = source_->Format().width;
    if (sourceRow < 0 || sourceRow >= source_->Format().height) {
        FillPaper(samples, 0, format_.width);
        return true;
    }
    if (sourceRow_.empty()) return ReadSourceRow(sourceRow, samples, error);
    if (!ReadSourceRow(sourceRow, sourceRow_.data(), error)) return false;
    // Placed pixels first .. last - 1 come from source pixels from
    // first - left on; the rest is paper.
    const int first = std::clamp(placement_.left, 0, format_.width);
    const int last = std::clamp(placement_.left + sourceWidth, first, format_.width);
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
