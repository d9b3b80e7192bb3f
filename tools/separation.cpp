#include "tools/separation.h"

#include <algorithm>

namespace qzout {
namespace {

constexpr float kBlackStart = 0.25f;      // grey component where black ink begins
constexpr float kLightStrength = 0.40f;  // light ink's density relative to the dark ink

struct DarkLight {
    float dark;
    float light;
};

// Up to kLightStrength the light ink prints alone; above it the light ink
// fades out linearly and the dark ink takes exactly the rest, so that
// (1 - dark) x (1 - kLightStrength x light) = 1 - amount throughout.
DarkLight SplitLightInk(float amount) {
    if (amount <= kLightStrength) return {0.0f, amount / kLightStrength};
    const float light = 1.0f - (amount - kLightStrength) / (1.0f - kLightStrength);
    const float dark = 1.0f - (1.0f - amount) / (1.0f - kLightStrength * light);
    return {dark, light};
}

float UnderBlack(float ink, float black) { return black >= 1.0f ? 0.0f : std::max(0.0f, (ink - black) / (1.0f - black)); }

}  // namespace

InkAmounts SeparatePixel(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int planeCount) {
    InkAmounts inks{};
    const float r = red / 65535.0f, g = green / 65535.0f, b = blue / 65535.0f;
    if (planeCount < 4) {
        inks[0] = std::clamp(1.0f - (0.299f * r + 0.587f * g + 0.114f * b), 0.0f, 1.0f);
        return inks;
    }
    float cyan = 1.0f - r, magenta = 1.0f - g, yellow = 1.0f - b;
    const float grey = std::min({cyan, magenta, yellow});
    const float black = grey <= kBlackStart ? 0.0f : (grey - kBlackStart) / (1.0f - kBlackStart);
    cyan = UnderBlack(cyan, black);
    magenta = UnderBlack(magenta, black);
    yellow = UnderBlack(yellow, black);

    float redInk = 0.0f, greenInk = 0.0f;
    if (planeCount >= 7) {
        redInk = std::max(0.0f, std::min(magenta, yellow) - cyan);
        magenta -= redInk;
        yellow -= redInk;
    }
    if (planeCount >= 8) {
        greenInk = std::max(0.0f, std::min(cyan, yellow) - magenta);
        cyan -= greenInk;
        yellow -= greenInk;
    }
    inks[2] = yellow;
    inks[3] = black;
    if (planeCount < 6) {
        inks[0] = cyan;
        inks[1] = magenta;
        return inks;
    }
    const DarkLight cyanSplit = SplitLightInk(cyan);
    const DarkLight magentaSplit = SplitLightInk(magenta);
    inks[0] = cyanSplit.dark;
    inks[1] = magentaSplit.dark;
    inks[4] = cyanSplit.light;
    inks[5] = magentaSplit.light;
    if (planeCount >= 7) inks[6] = redInk;
    if (planeCount >= 8) inks[7] = greenInk;
    for (float &ink : inks) ink = std::clamp(ink, 0.0f, 1.0f);
    return inks;
}

}  // namespace qzout
