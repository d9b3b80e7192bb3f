// SPDX-License-Identifier: Apache-2.0
#include "tools/cups/cmyk_raster_page.h"

#include <algorithm>

namespace qzout {
namespace {

SourceFormat CmykFormatOf(const SourceFormat &light) {
    SourceFormat format = light;
    format.space = ColourSpace::kCmyk;
    format.bitsPerSample = 8;
    return format;
}

}  // namespace

CmykRasterPage::CmykRasterPage(std::unique_ptr<CupsRasterPage> page)
    : page_(std::move(page)),
      format_(CmykFormatOf(page_->Format())),
      converter_(page_->Format().space, page_->Format().width) {
    if (page_->HasLightByteRows()) return;
    const auto values =
        static_cast<std::size_t>(format_.width) * static_cast<std::size_t>(ChannelsOf(page_->Format().space));
    samples_.resize(values);
    light_.resize(values);
}

const std::uint8_t *CmykRasterPage::LightRow(int y, std::string &error) {
    if (page_->HasLightByteRows()) return page_->LightByteRow(y, error);
    if (!page_->Row(y, samples_.data(), error)) return nullptr;
    const int top = page_->Format().MaxSample();
    std::transform(samples_.begin(), samples_.end(), light_.begin(), [top](std::uint16_t sample) {
        return static_cast<std::uint8_t>((sample * 255 + top / 2) / top);
    });
    return light_.data();
}

const std::uint8_t *CmykRasterPage::CmykByteRow(int y, std::string &error) {
    const std::uint8_t *light = LightRow(y, error);
    return light == nullptr ? nullptr : converter_.Convert(light);
}

bool CmykRasterPage::Row(int y, std::uint16_t *samples, std::string &error) {
    const std::uint8_t *cmyk = CmykByteRow(y, error);
    if (cmyk == nullptr) return false;
    std::copy(cmyk, cmyk + static_cast<std::ptrdiff_t>(format_.width) * 4, samples);
    return true;
}

}  // namespace qzout
