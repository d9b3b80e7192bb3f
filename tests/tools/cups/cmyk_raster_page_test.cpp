// SPDX-License-Identifier: Apache-2.0
// RGB and grey raster pages as CMYK: in every depth and order the reader
// takes, each row's CMYK bytes (and samples) are the conversion of the
// page's own values, 16-bit ones rounded to 8 bits first; a stream that
// ends inside the page fails the row with the reader's message.
#include "tools/cups/cmyk_raster_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/cups_raster/raster_stream.h"

namespace qzout {
namespace {

using testing::DescriptorOf;
using testing::MakeRasterHeader;
using testing::RasterPageSpec;
using testing::WriteRasterStream;

constexpr int kWidth = 37;  // not a whole number of vector steps
constexpr int kHeight = 5;

// The 8-bit value of channel `c` of pixel x in row y: white margins, and
// colours that vary in every channel between them.
int LightOf(int y, int x, int c) {
    if (x < 3 || x >= kWidth - 4 || y == 2) return 255;
    return (x * 37 + y * 91 + c * 53) % 256;
}

struct Case {
    const char *what;
    cups_cspace_t space;
    unsigned channels;
    unsigned bits;
    cups_order_t order;
};

RasterPageSpec PageOf(const Case &layout) {
    RasterPageSpec page{
        MakeRasterHeader(kWidth, kHeight, layout.space, layout.channels, layout.bits, layout.order), nullptr};
    const unsigned bytesPerSample = layout.bits / 8;
    page.byte = [layout, bytesPerSample](int y, std::size_t i) -> std::uint8_t {
        const std::size_t sample = i / bytesPerSample;
        int x = 0, c = 0;
        if (layout.order == CUPS_ORDER_BANDED) {
            c = static_cast<int>(sample / kWidth);
            x = static_cast<int>(sample % kWidth);
        } else {
            x = static_cast<int>(sample / layout.channels);
            c = static_cast<int>(sample % layout.channels);
        }
        const int value = LightOf(y, x, c);
        // 16 bits: this machine's byte order; a value a little off the
        // 8-bit one's multiple of 257, so that rounding matters.
        if (bytesPerSample == 1) return static_cast<std::uint8_t>(value);
        const int wide = std::min(value * 257 + (value % 3 == 0 ? 120 : -120), 65535);
        const int clamped = std::max(wide, 0);
        const std::uint16_t word = static_cast<std::uint16_t>(clamped);
        std::uint8_t bytes[2];
        std::memcpy(bytes, &word, 2);
        return bytes[i % 2];
    };
    return page;
}

// The 8-bit value the page gives for channel c of pixel x in row y.
int ExpectedLight(const Case &layout, int y, int x, int c) {
    const int value = LightOf(y, x, c);
    if (layout.bits == 8) return value;
    const int wide = std::max(std::min(value * 257 + (value % 3 == 0 ? 120 : -120), 65535), 0);
    return (wide * 255 + 32767) / 65535;
}

TEST(CmykRasterPage, EveryRowIsTheConversionOfThePagesValues) {
    const Case cases[] = {
        {"RGB, 8 bits, chunked (the stream's own bytes)", CUPS_CSPACE_RGB, 3, 8, CUPS_ORDER_CHUNKED},
        {"sRGB, 8 bits, chunked", CUPS_CSPACE_SRGB, 3, 8, CUPS_ORDER_CHUNKED},
        {"RGB, 8 bits, banded (samples)", CUPS_CSPACE_RGB, 3, 8, CUPS_ORDER_BANDED},
        {"RGB, 16 bits, chunked (rounded to 8)", CUPS_CSPACE_RGB, 3, 16, CUPS_ORDER_CHUNKED},
        {"grey W, 8 bits", CUPS_CSPACE_W, 1, 8, CUPS_ORDER_CHUNKED},
        {"grey sW, 16 bits", CUPS_CSPACE_SW, 1, 16, CUPS_ORDER_CHUNKED},
    };
    for (const Case &layout : cases) {
        for (const bool asSamples : {false, true}) {
            const std::vector<std::uint8_t> stream = WriteRasterStream({PageOf(layout)}, false);
            ASSERT_FALSE(stream.empty()) << layout.what;
            const int fd = DescriptorOf(stream);
            ASSERT_GE(fd, 0);
            {
                CupsRasterDocument document(fd, RasterLimits{1000, 1000});
                std::string error;
                std::unique_ptr<CupsRasterPage> raster = document.NextRasterPage(error);
                ASSERT_NE(raster, nullptr) << layout.what << ": " << error;
                CmykRasterPage page(std::move(raster));
                EXPECT_EQ(page.Format().space, ColourSpace::kCmyk);
                EXPECT_EQ(page.Format().bitsPerSample, 8);
                EXPECT_TRUE(page.HasCmykByteRows());
                std::vector<std::uint16_t> samples(static_cast<std::size_t>(kWidth) * 4);
                for (int y = 0; y < kHeight; ++y) {
                    std::vector<int> got(samples.size());
                    if (asSamples) {
                        ASSERT_TRUE(page.Row(y, samples.data(), error))
                            << layout.what << ", row " << y << ": " << error;
                        std::copy(samples.begin(), samples.end(), got.begin());
                    } else {
                        const std::uint8_t *cmyk = page.CmykByteRow(y, error);
                        ASSERT_NE(cmyk, nullptr) << layout.what << ", row " << y << ": " << error;
                        std::copy(cmyk, cmyk + got.size(), got.begin());
                    }
                    for (int x = 0; x < kWidth; ++x) {
                        const int red = ExpectedLight(layout, y, x, 0);
                        const bool grey = layout.channels == 1;
                        const std::array<std::uint8_t, 4> expected =
                            cmyk_conversion::CmykOfRgb(red, grey ? red : ExpectedLight(layout, y, x, 1),
                                                       grey ? red : ExpectedLight(layout, y, x, 2));
                        for (int ink = 0; ink < 4; ++ink) {
                            ASSERT_EQ(got[static_cast<std::size_t>(4 * x + ink)],
                                      expected[static_cast<std::size_t>(ink)])
                                << layout.what << (asSamples ? " as samples" : " as bytes") << ", row " << y
                                << ", pixel " << x << ", ink " << ink;
                        }
                    }
                }
            }
            ::close(fd);
        }
    }
}

TEST(CmykRasterPage, AStreamEndingInsideThePageFailsTheRow) {
    const Case layout{"RGB, 8 bits", CUPS_CSPACE_RGB, 3, 8, CUPS_ORDER_CHUNKED};
    std::vector<std::uint8_t> stream = WriteRasterStream({PageOf(layout)}, false);
    ASSERT_FALSE(stream.empty());
    stream.resize(stream.size() - static_cast<std::size_t>(kWidth) * 3 * 2);  // the last two rows gone
    const int fd = DescriptorOf(stream);
    ASSERT_GE(fd, 0);
    {
        CupsRasterDocument document(fd, RasterLimits{1000, 1000});
        std::string error;
        std::unique_ptr<CupsRasterPage> raster = document.NextRasterPage(error);
        ASSERT_NE(raster, nullptr) << error;
        CmykRasterPage page(std::move(raster));
        int y = 0;
        while (y < kHeight && page.CmykByteRow(y, error) != nullptr) ++y;
        EXPECT_EQ(y, kHeight - 2);
        EXPECT_NE(error.find("raster page 1"), std::string::npos) << error;
    }
    ::close(fd);
}

}  // namespace
}  // namespace qzout
