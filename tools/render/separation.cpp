#include "tools/render/separation.h"

#include <algorithm>

namespace qzout {
namespace {

constexpr float kBlackStart = 0.25f;     // grey component where black ink begins
constexpr float kLightStrength = 0.40f;  // light ink's density relative to the dark ink
// The share of red, green and blue in a colour's lightness (luma).
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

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

float UnderBlack(float ink, float black) {
    return black >= 1.0f ? 0.0f : std::max(0.0f, (ink - black) / (1.0f - black));
}

// The planes of a job of four or more planes from cyan, magenta, yellow and
// black: red and green ink where the job has them, then the light inks.
InkAmounts ColourInks(float cyan, float magenta, float yellow, float black, int planeCount) {
    InkAmounts inks{};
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

}  // namespace

InkAmounts SeparatePixel(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int planeCount) {
    return SeparateRgb(red / 65535.0f, green / 65535.0f, blue / 65535.0f, planeCount);
}

InkAmounts SeparateRgb(float r, float g, float b, int planeCount) {
    InkAmounts inks{};
    if (planeCount < 4) {
        inks[0] = std::clamp(1.0f - (kLumaRed * r + kLumaGreen * g + kLumaBlue * b), 0.0f, 1.0f);
        return inks;
    }
    const float cyan = 1.0f - r, magenta = 1.0f - g, yellow = 1.0f - b;
    const float grey = std::min({cyan, magenta, yellow});
    const float black = grey <= kBlackStart ? 0.0f : (grey - kBlackStart) / (1.0f - kBlackStart);
    return ColourInks(UnderBlack(cyan, black), UnderBlack(magenta, black), UnderBlack(yellow, black), black,
                      planeCount);
}

InkAmounts SeparateCmyk(float cyan, float magenta, float yellow, float black, int planeCount) {
    if (planeCount >= 4) return ColourInks(cyan, magenta, yellow, black, planeCount);
    // One plane: the darkness the four inks make together.
    InkAmounts inks{};
    const float colourLight = 1.0f - (kLumaRed * cyan + kLumaGreen * magenta + kLumaBlue * yellow);
    inks[0] = std::clamp(1.0f - (1.0f - black) * colourLight, 0.0f, 1.0f);
    return inks;
}

InkAmounts SeparateGrey(float grey, int planeCount) {
    if (planeCount >= 4) return SeparateRgb(grey, grey, grey, planeCount);
    InkAmounts inks{};
    inks[0] = std::clamp(1.0f - grey, 0.0f, 1.0f);
    return inks;
}

void SeparateRow(const std::uint16_t *samples, ColourSpace space, int maxSample, int width, int planeCount,
                 float *const *amounts) {
    const auto top = static_cast<float>(maxSample);
    const int channels = ChannelsOf(space);
    for (int x = 0; x < width; ++x) {
        const std::uint16_t *pixel = samples + static_cast<std::ptrdiff_t>(x) * channels;
        InkAmounts inks;
        switch (space) {
            case ColourSpace::kRgb:
                inks = SeparateRgb(pixel[0] / top, pixel[1] / top, pixel[2] / top, planeCount);
                break;
            case ColourSpace::kCmyk:
                inks =
                    SeparateCmyk(pixel[0] / top, pixel[1] / top, pixel[2] / top, pixel[3] / top, planeCount);
                break;
            default:
                inks = SeparateGrey(pixel[0] / top, planeCount);
                break;
        }
        for (int plane = 0; plane < planeCount; ++plane)
            amounts[plane][x] = inks[static_cast<std::size_t>(plane)];
    }
}

}  // namespace qzout
