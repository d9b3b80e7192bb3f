// Rendering a page on threads gives line for line what one thread gives:
// for every thread count, print modes of one to eight planes, both dither
// methods, page heights that end inside a batch, fill the ring exactly and
// go far beyond it; a source that fails hands over every row before the
// failure and then the source's message; a page left early stops its
// threads.
#include "tools/render/threaded_raster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace qzout
