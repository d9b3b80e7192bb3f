#include "tools/render/raster_pack.h"

#include <cstring>

namespace qzout {

bool PackLevels(const std::uint8_t *levels, int width, int bitsPerPixel, std::uint8_t *out) {
    const int bytes = PackedLineBytes(width, bitsPerPixel);
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    const int pixelsPerByte = 8 / bitsPerPixel;
    const unsigned mask = (1u << bitsPerPixel) - 1u;
    bool inked = false;
    for (int x = 0; x < width; ++x) {
        const unsigned level = levels[x] & mask;
        if (level == 0) continue;
        inked = true;
        const int shift = 8 - bitsPerPixel * (x % pixelsPerByte + 1);
        out[x / pixelsPerByte] = static_cast<std::uint8_t>(out[x / pixelsPerByte] | (level << shift));
    }
    return inked;
}

}  // namespace qzout
