// SPDX-License-Identifier: Apache-2.0
// Rendering a page on threads gives line for line what one thread gives:
// for every thread count, print modes of one to eight planes, both dither
// methods, page heights that end inside a batch, fill the ring exactly and
// go far beyond it; a source that fails hands over every row before the
// failure and then the source's message; a page left early stops its
// threads; 8-bit CMYK separated from a CUPS raster's own bytes gives the
// lines its samples give, on one thread and on several.
#include "tools/render/threaded_raster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tools/cups_raster/raster_stream.h"
#include "tools/cups_raster/cups_raster_source.h"
#include "tools/render/page_raster.h"
#include "tools/render/raster_pack.h"
#include "tools/sources/test_page.h"

namespace qzout {
namespace {

// The test page, failing at row `failAt` (never when negative); with
// `cmyk`, as 8-bit CMYK (the form Ghostscript gives, which the reader
// thread separates itself).
class FailingPage final : public PageSource {
public:
    FailingPage(int width, int height, int failAt, bool cmyk = false)
        : page_(width, height, "THREADS"), failAt_(failAt), cmyk_(cmyk), format_(page_.Format()) {
        rgb_.resize(static_cast<std::size_t>(width) * 3);
        if (cmyk_) {
            format_.space = ColourSpace::kCmyk;
            format_.bitsPerSample = 8;
        }
    }
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        if (y == failAt_) {
            error = "pipe closed";
            return false;
        }
        if (!cmyk_) return page_.Row(y, samples, error);
        if (!page_.Row(y, rgb_.data(), error)) return false;
        const int top = page_.Format().MaxSample();
        for (int x = 0; x < format_.width; ++x) {
            const std::uint16_t *pixel = rgb_.data() + 3 * x;
            for (int c = 0; c < 3; ++c)
                samples[4 * x + c] = static_cast<std::uint16_t>(255 - pixel[c] * 255 / top);
            samples[4 * x + 3] = static_cast<std::uint16_t>(pixel[0] == 0 && pixel[1] == 0 ? 255 : 0);
        }
        return true;
    }

private:
    TestPage page_;
    int failAt_;
    bool cmyk_;
    SourceFormat format_;
    std::vector<std::uint16_t> rgb_;
};

std::vector<std::uint8_t> Bytes(const PlaneLineView &view, int bitsPerPixel) {
    if (view.data == nullptr) return {};
    return {view.data, view.data + PackedLineBytes(view.width, bitsPerPixel)};
}

TEST(ThreadedRaster, GivesTheLinesOfOneThread) {
    struct Case {
        const char *mode;
        DitherMethod method;
        int height;
        const char *shows;
    };
    const Case cases[] = {
        {"standard", DitherMethod::kErrorDiffusion, ThreadedPageRasterizer::kRingRows + 75,
         "six planes, the last batch cut short"},
        {"ink8", DitherMethod::kErrorDiffusion, 3 * ThreadedPageRasterizer::kBatchRows,
         "eight planes, whole batches"},
        {"mono", DitherMethod::kErrorDiffusion, 301, "one plane"},
        {"cmyk1", DitherMethod::kOrdered, 77, "ordered dither"},
        {"standard", DitherMethod::kErrorDiffusion, ThreadedPageRasterizer::kRingRows,
         "a page of exactly the ring's rows"},
    };
    for (const Case &row : cases) {
        const JobFormat format = *LookUpJobFormat(FindNamedMode(row.mode)->mode);
        for (const int threads : {2, 3, 4, 8, 16}) {
            for (const bool cmyk : {false, true}) {
                const std::string where = std::string(row.shows) + ", " + std::to_string(threads) +
                                          " threads" + (cmyk ? ", 8-bit CMYK" : "");
                FailingPage oneSource(173, row.height, -1, cmyk), threadedSource(173, row.height, -1, cmyk);
                PageRasterizer one(oneSource, format, row.method);
                ThreadedPageRasterizer threaded(threadedSource, format, row.method, threads);
                ASSERT_EQ(threaded.Size().height, row.height) << where;
                std::vector<PlaneLineView> expected(static_cast<std::size_t>(format.planeCount));
                std::vector<PlaneLineView> actual(expected.size());
                std::string error;
                for (int y = 0; y < row.height; ++y) {
                    ASSERT_TRUE(one.Line(y, expected, error)) << error;
                    ASSERT_TRUE(threaded.Line(y, actual, error)) << where << ": " << error;
                    for (std::size_t plane = 0; plane < expected.size(); ++plane) {
                        ASSERT_EQ(Bytes(actual[plane], format.bitsPerPixel),
                                  Bytes(expected[plane], format.bitsPerPixel))
                            << where << ", line " << y << ", plane " << plane;
                        ASSERT_EQ(actual[plane].width, expected[plane].width) << where;
                    }
                }
            }
        }
    }
}

TEST(ThreadedRaster, AFailingSourceStopsThePageAtItsRow) {
    const JobFormat format = *LookUpJobFormat(FindNamedMode("standard")->mode);
    for (const int failAt : {0, 1, 7, 8, 9, 63, 64, 65, 70}) {
        for (const bool cmyk : {false, true}) {
            FailingPage oneSource(120, 100, failAt, cmyk), threadedSource(120, 100, failAt, cmyk);
            PageRasterizer one(oneSource, format, DitherMethod::kErrorDiffusion);
            ThreadedPageRasterizer threaded(threadedSource, format, DitherMethod::kErrorDiffusion, 4);
            std::vector<PlaneLineView> expected(static_cast<std::size_t>(format.planeCount));
            std::vector<PlaneLineView> actual(expected.size());
            std::string error;
            for (int y = 0; y < failAt; ++y) {
                ASSERT_TRUE(one.Line(y, expected, error)) << error;
                ASSERT_TRUE(threaded.Line(y, actual, error))
                    << "fail at " << failAt << ", line " << y << ": " << error;
                for (std::size_t plane = 0; plane < expected.size(); ++plane) {
                    ASSERT_EQ(Bytes(actual[plane], format.bitsPerPixel),
                              Bytes(expected[plane], format.bitsPerPixel))
                        << "fail at " << failAt << ", line " << y;
                }
            }
            error.clear();
            EXPECT_FALSE(threaded.Line(failAt, actual, error)) << "fail at " << failAt;
            EXPECT_EQ(error, "pipe closed") << "fail at " << failAt;
        }
    }
}

TEST(ThreadedRaster, StopsCleanlyWhenThePageIsLeftEarly) {
    const JobFormat format = *LookUpJobFormat(FindNamedMode("standard")->mode);
    for (const int linesTaken : {0, 1, 40, 199}) {
        TestPage source(150, 400, "EARLY");
        ThreadedPageRasterizer threaded(source, format, DitherMethod::kErrorDiffusion, 8);
        std::vector<PlaneLineView> lines(static_cast<std::size_t>(format.planeCount));
        std::string error;
        for (int y = 0; y < linesTaken; ++y) ASSERT_TRUE(threaded.Line(y, lines, error)) << error;
    }
}

// Byte i of row y of a CMYK page `width` pixels wide: white rows, and rows
// inked in one channel, at the row's edges, over the whole row or at one
// pixel, with holes of 0 in the ink.
std::uint8_t CmykPageByte(int width, int y, std::size_t i) {
    const int x = static_cast<int>(i / 4);
    const int channel = static_cast<int>(i % 4);
    const auto value = static_cast<std::uint8_t>(
        (static_cast<std::uint32_t>(x * 7 + y * 13 + channel * 29) * 2654435761u) >> 24);
    switch (y % 8) {
        case 3:
            return channel == 3 && x >= y % 50 && x < y % 50 + 30 ? value : 0;
        case 4:
            return (channel == 0 && x < 20) || (channel == 1 && x >= width - 15) ? value : 0;
        case 5:
            return value;
        case 6:
            return channel == 2 && x == y % width ? 255 : 0;
        case 7:
            return x >= 50 && x < 150 ? value : 0;
        default:
            return 0;
    }
}

// A page that gives its rows as samples only, as a source without bytes.
class SamplesOnly final : public PageSource {
public:
    explicit SamplesOnly(PageSource &page) : page_(page) {}
    const SourceFormat &Format() const override { return page_.Format(); }
    bool Row(int y, std::uint16_t *samples, std::string &error) override {
        return page_.Row(y, samples, error);
    }

private:
    PageSource &page_;
};

// The first page of a CUPS raster stream, read from a descriptor of its own.
struct RasterPage {
    explicit RasterPage(const std::vector<std::uint8_t> &stream)
        : fd(testing::DescriptorOf(stream)), document(fd, RasterLimits{1000, 1000, nullptr}) {
        std::string error;
        page = document.NextRasterPage(error);
    }
    ~RasterPage() { ::close(fd); }
    RasterPage(const RasterPage &) = delete;
    RasterPage &operator=(const RasterPage &) = delete;

    int fd;
    CupsRasterDocument document;
    std::unique_ptr<CupsRasterPage> page;
};

TEST(ThreadedRaster, CmykBytesOfARasterGiveTheLinesOfItsSamples) {
    // The page through its samples on one thread is the reference; the same
    // page separated from its bytes on one thread and on several gives the
    // same lines, for every plane count (the byte path serves four to six
    // planes; one and eight take the samples), both dithers, and a stream
    // cut short (the same lines, then the same error at the same row).
    constexpr int kWidth = 203;
    constexpr int kHeight = 2 * ThreadedPageRasterizer::kRingRows + 37;
    testing::RasterPageSpec cmykPage{
        testing::MakeRasterHeader(kWidth, kHeight, CUPS_CSPACE_CMYK, 4, 8, CUPS_ORDER_CHUNKED),
        [](int y, std::size_t i) { return CmykPageByte(kWidth, y, i); }};
    const std::vector<std::uint8_t> whole = testing::WriteRasterStream({cmykPage}, true);
    ASSERT_FALSE(whole.empty());
    const std::vector<std::uint8_t> cut(whole.begin(),
                                        whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    for (const std::vector<std::uint8_t> *stream : {&whole, &cut}) {
        for (const char *mode : {"standard", "cmyk6", "cmyk1", "mono", "ink8"}) {
            for (const DitherMethod method : {DitherMethod::kErrorDiffusion, DitherMethod::kOrdered}) {
                const std::string where = std::string(mode) + (stream == &cut ? ", cut short" : "") +
                                          (method == DitherMethod::kOrdered ? ", ordered" : ", diffusion");
                const JobFormat format = *LookUpJobFormat(FindNamedMode(mode)->mode);
                RasterPage referencePage(*stream), onePage(*stream), twoPage(*stream), fivePage(*stream);
                ASSERT_NE(referencePage.page, nullptr) << where;
                ASSERT_TRUE(onePage.page->HasCmykByteRows()) << where;
                SamplesOnly samples(*referencePage.page);
                PageRasterizer reference(samples, format, method);
                PageRasterizer one(*onePage.page, format, method);
                ThreadedPageRasterizer two(*twoPage.page, format, method, 2);
                ThreadedPageRasterizer five(*fivePage.page, format, method, 5);
                PageLines *const candidates[] = {&one, &two, &five};
                const char *const names[] = {"one thread", "two threads", "five threads"};
                std::vector<PlaneLineView> expected(static_cast<std::size_t>(format.planeCount));
                std::vector<PlaneLineView> actual(expected.size());
                int y = 0;
                for (; y < kHeight; ++y) {
                    std::string expectedError;
                    const bool read = reference.Line(y, expected, expectedError);
                    for (std::size_t candidate = 0; candidate < std::size(candidates); ++candidate) {
                        std::string error;
                        ASSERT_EQ(candidates[candidate]->Line(y, actual, error), read)
                            << where << ", " << names[candidate] << ", line " << y << ": " << error;
                        EXPECT_EQ(error, expectedError) << where << ", " << names[candidate];
                        if (!read) continue;
                        for (std::size_t plane = 0; plane < expected.size(); ++plane) {
                            ASSERT_EQ(Bytes(actual[plane], format.bitsPerPixel),
                                      Bytes(expected[plane], format.bitsPerPixel))
                                << where << ", " << names[candidate] << ", line " << y << ", plane " << plane;
                        }
                    }
                    if (!read) break;
                }
                EXPECT_EQ(y < kHeight, stream == &cut) << where << ": lines read " << y;
            }
        }
    }
}

}  // namespace
}  // namespace qzout
