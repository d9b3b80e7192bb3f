// SPDX-License-Identifier: Apache-2.0
#include "tools/render/packed_page.h"

namespace qzout {

void PackedPage::Fit(int height, int planes, int lineBytes) {
    planes_ = static_cast<std::size_t>(planes);
    lineBytes_ = static_cast<std::size_t>(lineBytes);
    const std::size_t lines = static_cast<std::size_t>(height) * planes_;
    // Only ever grown: a smaller page leaves the rest in place, so that the
    // next larger one does not allocate it again.
    if (bytesHeld_ < lines * lineBytes_) {
        bytes_.reset();
        bytesHeld_ = 0;
        bytes_.reset(new std::uint8_t[lines * lineBytes_]);
        bytesHeld_ = lines * lineBytes_;
    }
    if (linesHeld_ < lines) {
        inked_.reset();
        linesHeld_ = 0;
        inked_.reset(new std::uint8_t[lines]);
        linesHeld_ = lines;
    }
}

}  // namespace qzout
