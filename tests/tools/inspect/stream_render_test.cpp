// SPDX-License-Identifier: Apache-2.0
// The pictures of a stream, rendered band by band: each pixel against the
// ink model written out by hand, blank lines between and after bands, a
// picture per page and the pages chosen, reduction, and the size limits.
#include "tools/inspect/stream_render.h"

#include "tests/tools/decoder/stream_bytes.h"
#include "tools/io/image_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace qzout {
namespace {

using test::Bytes;

// Only the first plane is described. The test of the limits raises the plane count alone, which is
// enough there because that format goes to the size check and never to a decoder.
DecodeFormat MonoFormat() {
    DecodeFormat format;
    format.planeCount = 1;
    format.planes[0] = {qz::ConversionKind::kPlain, 1, 2};
    return format;
}

// Page 1: one blank band skipped, then a band whose first line inks pixels
// 0 to 7. Page 2: a band whose first line inks pixels 4 to 7.
Bytes TwoPages() {
    return test::Join({test::BandHeader(8), test::Skip(1), test::PlaneList("K"),
                       test::BandWithLine(8, 0, {0x00, 0xFF}), test::BandHeader(8), test::PlaneList("K"),
                       test::BandWithLine(8, 0, {0x00, 0x0F})});
}

// The first of two passes: it decodes without a renderer, only to learn the totals that the size
// check and the renderer need beforehand.
StreamTotals Check(const Bytes &stream, const DecodeFormat &format) {
    StreamDecoder decoder(format);
    decoder.Feed(stream);
    // The message is evaluated only when the check fails, and so only when there should be a fault
    // to read.
    EXPECT_TRUE(decoder.Finish()) << decoder.Fault()->message;
    return decoder.Totals();
}

// Runs the whole sequence: totals, size check, open, decode into the renderer, close. The first
// step to refuse ends it, with its reason in the error. The renderer is declared before the
// decoder that points to it, so it also outlives it.
bool Render(const Bytes &stream, const DecodeFormat &format, const PictureRequest &request,
            std::string &error) {
    const StreamTotals totals = Check(stream, format);
    if (!CheckPictureSize(totals, format, request, error)) return false;
    PictureRenderer renderer(format, totals, request);
    if (!renderer.Open(error)) return false;
    StreamDecoder decoder(format, &renderer);
    decoder.Feed(stream);
    // The result is not looked at, since Check has already decoded the same stream with the same
    // format.
    decoder.Finish();
    return renderer.Close(error);
}

class StreamRender : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        directory_ = std::filesystem::temp_directory_path() /
                     ("qzout_render_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    // Runs after a failed ASSERT too, so the pictures of a failing test are removed as well.
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::string Path(const std::string &name) const { return (directory_ / name).string(); }

    std::filesystem::path directory_;
};

// The picture value of reflectance r, as 16-bit samples read back.
int Sample(float reflectance) {
    // Rounds to 8 bits and then widens: 255 * 257 = 65535, and a reflectance of 0.5 gives 128 *
    // 257 = 32896.
    return static_cast<int>(std::lround(reflectance * 255.0f)) * 257;
}

TEST_F(StreamRender, PreviewPixelsFollowTheInkModel) {
    const std::array<float, 3> black = InkReflectance('K');
    struct Row {
        const char *shows;
        int scale;
        int page;  // its picture, preview-PAGE.png
        int x, y;
        std::array<float, 3> expected;
    };
    const float half = (black[0] + black[0] + 2.0f) / 4.0f;  // two inked pixels of four
    const std::array<float, 3> white{1, 1, 1};
    // clang-format off
    const Row rows[] = {
        {"a blank band skipped", 1, 1, 3, 0, white},
        {"the first inked line", 1, 1, 7, 8, black},
        {"beside it", 1, 1, 8, 8, white},
        {"a blank line of a band with data", 1, 1, 0, 9, white},
        {"blank lines after the last band", 1, 1, 0, 19, white},
        {"page 2's first line, in a picture of its own", 1, 2, 4, 0, black},
        {"page 2 left of it", 1, 2, 3, 0, white},
        {"page 2 below it", 1, 2, 5, 5, white},
        {"two by two: two inked, two blank", 2, 1, 0, 4, {half, half, (black[2] + black[2] + 2.0f) / 4.0f}},
        {"two by two: all blank", 2, 1, 4, 4, white},
    };
    // clang-format on
    for (const Row &row : rows) {
        PictureRequest request;
        request.previewPath = Path("preview.png");
        request.options = {16, 20, row.scale, 0, 0, {}};
        std::string error;
        ASSERT_TRUE(Render(TwoPages(), MonoFormat(), request, error)) << error;
        EXPECT_FALSE(std::filesystem::exists(request.previewPath)) << "several pages, one picture each";
        Image preview;
        ASSERT_TRUE(LoadImage(Path("preview-" + std::to_string(row.page) + ".png"), preview, error)) << error;
        const int pageRows = 20 / row.scale;
        EXPECT_EQ(preview.width, 16 / row.scale) << row.shows;
        EXPECT_EQ(preview.height, pageRows) << row.shows;
        const std::uint16_t *pixel = preview.Pixel(row.x, row.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pixel[c], Sample(row.expected[static_cast<std::size_t>(c)]), 257) << row.shows;
        }
    }
}

// With the paper: the printable page at least as large as asked, the
// margins around it light grey, the ink where the page puts it.
TEST_F(StreamRender, PreviewShowsThePaperAndItsMargins) {
    PictureRequest request;
    request.previewPath = Path("paper.png");
    request.options.scale = 1;
    request.options.printableWidth = 20;
    request.options.printableHeight = 24;
    request.options.margins = {2, 3, 4, 5};
    std::string error;
    ASSERT_TRUE(Render(TwoPages(), MonoFormat(), request, error)) << error;
    Image preview, second;
    ASSERT_TRUE(LoadImage(Path("paper-1.png"), preview, error)) << error;
    ASSERT_TRUE(LoadImage(Path("paper-2.png"), second, error)) << error;
    ASSERT_EQ(preview.width, 2 + 20 + 4);
    ASSERT_EQ(preview.height, 3 + 24 + 5);
    ASSERT_EQ(second.width, preview.width);
    ASSERT_EQ(second.height, preview.height);
    const std::uint16_t margin = 0xE0 * 257;
    struct Point {
        const char *shows;
        int x, y;
        bool isMargin;
    };
    const Point points[] = {
        {"the top left corner", 0, 0, true},      {"the top margin", 10, 2, true},
        {"the left margin", 1, 10, true},         {"the right margin", 22, 10, true},
        {"the bottom margin", 10, 3 + 24, true},  {"the page's first pixel", 2, 3, false},
        {"the page's last pixel", 21, 26, false},
    };
    // Both pages' pictures have the paper around them (page 2's ink lies
    // right of every point).
    for (const Image *picture : {&preview, &second}) {
        for (const Point &point : points) {
            const std::uint16_t value = picture->Pixel(point.x, point.y)[0];
            EXPECT_EQ(value, point.isMargin ? margin : 65535)
                << (picture == &preview ? "page 1: " : "page 2: ") << point.shows;
        }
    }
    // Page 1's ink on its line 8 from pixel 0, beside the margin.
    EXPECT_LT(preview.Pixel(2, 3 + 8)[0], 0x4000);
}

TEST_F(StreamRender, OnlyTheChosenPagesArePictured) {
    struct Row {
        const char *shows;
        std::function<bool(int)> chosen;
        bool first, second;  // preview-1.png, preview-2.png made
    };
    const Row rows[] = {
        {"every page", nullptr, true, true},
        {"page 2", [](int page) { return page == 1; }, false, true},
        {"page 1", [](int page) { return page == 0; }, true, false},
    };
    for (const Row &row : rows) {
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        PictureRequest request;
        request.previewPath = Path("preview.png");
        request.planesDirectory = Path("planes");
        request.options = {16, 12, 1, 0, 0, {}};
        request.pageChosen = row.chosen;
        std::string error;
        ASSERT_TRUE(Render(TwoPages(), MonoFormat(), request, error)) << row.shows << ": " << error;
        EXPECT_EQ(std::filesystem::exists(Path("preview-1.png")), row.first) << row.shows;
        EXPECT_EQ(std::filesystem::exists(Path("planes/page-1-plane-0-K.png")), row.first) << row.shows;
        EXPECT_EQ(std::filesystem::exists(Path("preview-2.png")), row.second) << row.shows;
        EXPECT_EQ(std::filesystem::exists(Path("planes/page-2-plane-0-K.png")), row.second) << row.shows;
        if (!row.second) continue;
        // Page 2 pictured alone is page 2's: its ink on its first line from pixel 4.
        Image plane;
        ASSERT_TRUE(LoadImage(Path("planes/page-2-plane-0-K.png"), plane, error)) << error;
        EXPECT_EQ(plane.Pixel(4, 0)[0], 0) << row.shows;
        EXPECT_EQ(plane.Pixel(3, 0)[0], 65535) << row.shows;
    }
}

TEST(PagePicturePath, NamesEachPageOfSeveralAndReadsOnlyPercentD) {
    struct Row {
        const char *path;
        int page;
        bool several;
        const char *expected;
    };
    const Row rows[] = {
        {"out.png", 3, true, "out-3.png"},          {"out.png", 1, false, "out.png"},
        {"dir.v2/out", 2, true, "dir.v2/out-2"},    {"dir/.png", 2, true, "dir/.png-2"},
        {"page%d.png", 7, true, "page7.png"},       {"page%d.png", 1, false, "page1.png"},
        {"%s%n%d-%d.png", 4, true, "%s%n4-%d.png"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(PagePicturePath(row.path, row.page, row.several), row.expected)
            << row.path << " " << row.page;
    }
}

TEST_F(StreamRender, PlanePicturesHoldEveryLevel) {
    PictureRequest request;
    request.planesDirectory = Path("planes");
    request.options = {16, 12, 0, 0, 0, {}};
    std::string error;
    ASSERT_TRUE(Render(TwoPages(), MonoFormat(), request, error)) << error;
    for (const int page : {1, 2}) {
        Image plane;
        // Pages are counted from 1 and planes from 0 in the names. The test does not create the
        // directory, so rendering has to.
        const std::string path = Path("planes/page-" + std::to_string(page) + "-plane-0-K.png");
        ASSERT_TRUE(LoadImage(path, plane, error)) << error;
        ASSERT_EQ(plane.width, 16);
        ASSERT_EQ(plane.height, 12);
        const int inkedLine = page == 1 ? 8 : 0;
        const int firstInked = page == 1 ? 0 : 4;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool inked = y == inkedLine && x >= firstInked && x < 8;
                // Ink is dark in a plane picture: the top level reads as 0 and no ink as 65535.
                EXPECT_EQ(plane.Pixel(x, y)[0], inked ? 0 : 65535)
                    << "page " << page << " x " << x << " y " << y;
            }
        }
    }
}

// The pictures take a page no larger than the largest paper at 1200 dpi
// (842 x 1224 points: 14033 x 20400 pixels), whatever size the stream
// gives or the options ask for; at the bound they are taken.
TEST_F(StreamRender, RefusesPicturesBeyondTheLimits) {
    // A page of 32767 skipped bands and one with data: 262,144 lines.
    const Bytes longPage = test::Join({test::BandHeader(8), test::Skip(32767), test::PlaneList("K"),
                                       test::BandWithLine(8, 0, {0x00, 0xFF})});
    const StreamTotals totals = Check(longPage, MonoFormat());
    ASSERT_EQ(totals.longestPage, 262144);
    ASSERT_EQ(totals.inkLines, 262137);  // the ink on the last band's first line
    ASSERT_EQ(totals.widestLine, 8);
    struct Row {
        const char *shows;
        StreamTotals totals;
        PreviewOptions options;
        int planeCount;    // of the format; plane pictures asked for when more than 1
        const char *says;  // nullptr: accepted
    };
    const auto pages = [&](int count, int widest) {
        StreamTotals many = totals;
        many.pages = count;
        many.widestLine = widest;
        many.inkWidth = widest;
        return many;
    };
    StreamTotals none;
    // clang-format off
    const Row rows[] = {
        {"a page longer than any paper", totals, {}, 1,
         "a page of 8 x 262144 pixels is larger than any the printer prints: the pictures take at most 14033 x 20400 "
         "(the largest paper at 1200 dpi"},
        {"cut to the longest paper", totals, {0, 20400, 0, 0, 0, {}}, 1, nullptr},
        {"cut a line longer", totals, {0, 20401, 0, 0, 0, {}}, 1, "a page of 8 x 20401 pixels is larger"},
        {"lines of the widest paper", pages(1, 14033), {0, 20400, 0, 0, 0, {}}, 1, nullptr},
        {"lines a pixel wider", pages(1, 14034), {0, 20400, 0, 0, 0, {}}, 1, "a page of 14034 x 20400 pixels"},
        {"asked a pixel wider", totals, {14034, 100, 0, 0, 0, {}}, 1, "a page of 14034 x 100 pixels"},
        {"the widest line the library takes", pages(1, 32767), {0, 100, 0, 0, 0, {}}, 1, "a page of 32767 x 100"},
        {"100 pages of 20400 lines: each a picture of its own", pages(100, 8), {0, 20400, 0, 0, 0, {}}, 1, nullptr},
        {"plane pictures of 7 pages of 8 planes of the largest paper", pages(7, 14033), {0, 20400, 0, 0, 0, {}}, 8,
         nullptr},
        {"of 8 such pages", pages(8, 14033), {0, 20400, 0, 0, 0, {}}, 8, "pixels, more than the 17179869184"},
        {"no page", none, {}, 1, "no page"},
    };
    // clang-format on
    for (const Row &row : rows) {
        PictureRequest request;
        request.previewPath = "unused.png";
        if (row.planeCount > 1) request.planesDirectory = "unused";
        request.options = row.options;
        DecodeFormat format = MonoFormat();
        format.planeCount = row.planeCount;
        std::string error;
        const bool accepted = CheckPictureSize(row.totals, format, request, error);
        if (row.says == nullptr) {
            EXPECT_TRUE(accepted) << row.shows << ": " << error;
            continue;
        }
        EXPECT_FALSE(accepted) << row.shows;
        EXPECT_NE(error.find(row.says), std::string::npos) << row.shows << ": " << error;
    }
}

}  // namespace
}  // namespace qzout
