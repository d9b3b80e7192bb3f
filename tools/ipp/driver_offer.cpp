// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/driver_offer.h"

#include <optional>

namespace qzout {

DriverOffer OfferOf(const PrintMode &mode, int bandHeight) {
    DriverOffer offer;
    const std::optional<JobFormat> format = LookUpJobFormat(mode);
    if (!format) return offer;
    offer.format = *format;
    offer.oneBit = format->bitsPerPixel == 1;
    offer.colour = format->planeCount > 1;
    const auto prints = [&](const MediaSize &size, int dpi) {
        return ModePrintsPaper(*format, bandHeight, dpi, size.paper->PrintableWidthInch());
    };
    for (const MediaSize &size : MediaSizes())
        if (prints(size, kPrintResolutions.front())) offer.sizes.push_back(&size);
    for (const int dpi : kPrintResolutions) {
        // Starts false without sizes, so an offer never has resolutions but no sizes; one size
        // that fails drops the resolution for the rest too.
        bool every = !offer.sizes.empty();
        for (const MediaSize *size : offer.sizes) every = every && prints(*size, dpi);
        if (every) offer.resolutions.push_back(dpi);
    }
    return offer;
}

}  // namespace qzout
