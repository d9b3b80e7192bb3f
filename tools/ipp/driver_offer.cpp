#include "tools/ipp/driver_offer.h"

#include <optional>

#include "tools/modes/line_limits.h"

namespace qzout {
namespace {

bool Prints(int widest, const MediaSize &size, int dpi) {
    return PrintableAreaOf(size, dpi).width <= widest;
}

}  // namespace

DriverOffer OfferOf(const PrintMode &mode, int bandHeight) {
    DriverOffer offer;
    const std::optional<JobFormat> format = LookUpJobFormat(mode);
    if (!format) return offer;
    offer.format = *format;
    offer.oneBit = format->bitsPerPixel == 1;
    offer.colour = format->planeCount > 1;
    const int widest = WidestLine(*format, bandHeight);
    for (const MediaSize &size : MediaSizes())
        if (Prints(widest, size, kResolutions[0])) offer.sizes.push_back(&size);
    for (const int dpi : kResolutions) {
        bool every = !offer.sizes.empty();
        for (const MediaSize *size : offer.sizes) every = every && Prints(widest, *size, dpi);
        if (every) offer.resolutions.push_back(dpi);
    }
    return offer;
}

}  // namespace qzout
