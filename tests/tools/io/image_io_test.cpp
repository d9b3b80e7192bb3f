// SPDX-License-Identifier: Apache-2.0
// Picture input through its one entry, LoadImage: every PNG colour type
// and depth through libpng, and the netpbm formats, each compared with the
// samples it was written from; broken and hostile files refused.
#include "tools/io/image_io.h"
#include "tools/io/netpbm_reader.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/tools/io/picture_checks.h"
#include "tools/sources/paper.h"

namespace qzout {
namespace {

std::string TempPath(const std::string &name) {
    return testing::TempPicturePath("image_io", name);
}

// Writes a PNG of any colour type with libpng's own writer (no tool code),
// rows given as raw PNG samples (16-bit samples high byte first).
void WriteRawPng(const std::string &path, int width, int height, int colourType, int bitDepth,
                 const std::vector<std::uint8_t> &rows, const std::vector<png_color> &palette = {},
                 const std::vector<png_byte> &transparency = {}, bool interlaced = false) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    // ASSERT_ macros leave the function they stand in with a plain return, which is why this
    // helper and ExpectPixels return void.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
                 colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes the chunks that
    // come ahead of the image data. For a palette picture the transparency list holds one alpha
    // per entry from entry 0 on, and entries past its end are opaque.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    png_write_info(png, info);
    // The length of a row is taken from the data, so packed and wide samples need no case of their
    // own: two 1-bit pixels come as 1 byte, two 16-bit RGB pixels as 12. The height must not be
    // zero, and the rows must all be of one length.
    const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
    std::vector<png_bytep> pointers;
    // libpng's row pointers are not const even for writing, hence the cast; the samples are only
    // read.
    for (int y = 0; y < height; ++y)
        pointers.push_back(const_cast<png_bytep>(rows.data() + rowBytes * static_cast<std::size_t>(y)));
    // The whole picture is handed over at once because Adam7 goes over the rows in seven passes;
    // png_write_image makes those passes itself from the same pointers.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

using testing::ExpectPixels;
using testing::Rgb;

// Whatever the colour type, the loaded picture is 16-bit RGB: grey is repeated in three channels,
// 8-bit samples are multiplied by 257 (0x80 becomes 0x8080, 0xFF becomes 0xFFFF), and alpha is
// blended over white.
TEST(ImageIo, ReadsEveryPngColourType) {
    struct Row {
        const char *shows;
        int colourType;
        int bitDepth;
        std::vector<std::uint8_t> rows;  // 2 x 1 pixels
        Rgb expected;
        std::vector<png_color> palette;
        std::vector<png_byte> transparency;
    };
    // Some rows worked out. Grey 1 bit: 0x40 is 01 followed by unused bits, so black then white.
    // Half alpha: black at 0x80 leaves 127/255 of the white, 127 * 257 = 0x7F7F. Palette with
    // transparency: index 1 is blue and has no alpha given, so it stays opaque; index 0 is red
    // with alpha 0 and turns white. Palette of 4 bits: 0x10 holds index 1 in the high half and 0
    // in the low, so green then magenta.
    const Row rows[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {0x00, 0x80}, {0, 0, 0, 0x8080, 0x8080, 0x8080}, {}, {}},
        {"grey 16 keeps its precision",
         PNG_COLOR_TYPE_GRAY,
         16,
         {0x12, 0x34, 0xFF, 0xFE},
         {0x1234, 0x1234, 0x1234, 0xFFFE, 0xFFFE, 0xFFFE},
         {},
         {}},
        {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {0, 0, 0, 65535, 65535, 65535}, {}, {}},
        {"grey + alpha: transparent is paper",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         {0x00, 0x00, 0x00, 0xFF},
         {65535, 65535, 65535, 0, 0, 0},
         {},
         {}},
        {"RGB 8",
         PNG_COLOR_TYPE_RGB,
         8,
         {0xFF, 0x00, 0x00, 0x00, 0x40, 0xFF},
         {65535, 0, 0, 0, 0x4040, 65535},
         {},
         {}},
        {"RGB 16",
         PNG_COLOR_TYPE_RGB,
         16,
         {0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF, 0xAB, 0xCD, 0x00, 0x00, 0x12, 0x34},
         {0x0001, 0x8000, 0xFFFF, 0xABCD, 0x0000, 0x1234},
         {},
         {}},
        {"RGBA half alpha over white",
         PNG_COLOR_TYPE_RGB_ALPHA,
         8,
         {0x00, 0x00, 0x00, 0x80, 0xFF, 0x00, 0x00, 0xFF},
         {0x7F7F, 0x7F7F, 0x7F7F, 65535, 0, 0},
         {},
         {}},
        {"RGBA 16",
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x00, 0x00},
         {0, 65535, 0, 65535, 65535, 65535},
         {},
         {}},
        {"palette with transparency",
         PNG_COLOR_TYPE_PALETTE,
         8,
         {0x01, 0x00},
         {0, 0, 65535, 65535, 65535, 65535},
         {{255, 0, 0}, {0, 0, 255}},
         {0x00}},
        {"palette of 4 bits",
         PNG_COLOR_TYPE_PALETTE,
         4,
         {0x10},
         {0, 65535, 0, 65535, 0, 65535},
         {{255, 0, 255}, {0, 255, 0}},
         {}},
    };
    for (const Row &row : rows) {
        const std::string path = TempPath("colour.png");
        WriteRawPng(path, 2, 1, row.colourType, row.bitDepth, row.rows, row.palette, row.transparency);
        // A fresh image and message for each row, so nothing left by the row before can satisfy
        // the checks.
        Image image;
        std::string error;
        ASSERT_TRUE(LoadImage(path, image, error)) << row.shows << ": " << error;
        ExpectPixels(image, 2, 1, row.expected, row.shows);
        std::filesystem::remove(path);
    }
}

// Neither 7 nor 9 is a multiple of Adam7's 8 x 8 pattern, so the passes end in partly filled
// blocks at the right and bottom edges.
TEST(ImageIo, ReadsInterlacedPng) {
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < 9; ++y) {
        // Each pixel gets a value of its own, as y stays below the step of 30, so a pixel put in
        // the wrong place shows up. The largest is 6 * 30 + 8 = 188, which fits a byte.
        for (int x = 0; x < 7; ++x) samples.push_back(static_cast<std::uint8_t>(x * 30 + y));
    }
    const std::string path = TempPath("interlaced.png");
    WriteRawPng(path, 7, 9, PNG_COLOR_TYPE_GRAY, 8, samples, {}, {}, true);
    Image image;
    std::string error;
    ASSERT_TRUE(LoadImage(path, image, error)) << error;
    Rgb expected;
    // One grey sample becomes three equal ones, the order in which the image holds a pixel's red,
    // green and blue.
    for (const std::uint8_t sample : samples)
        expected.insert(expected.end(), 3, static_cast<std::uint16_t>(sample * 257));
    ExpectPixels(image, 7, 9, expected, "interlaced grey");
    std::filesystem::remove(path);
}

TEST(ImageIo, RefusesBrokenPictures) {
    const auto bytes = [](const std::string &text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // Each file breaks one rule. P6 of 2 x 1 needs 6 raster bytes and has 3; P2 of 2 x 2 needs
    // four numbers and has three; a P1 pixel may only be 0 or 1.
    const struct {
        const char *shows;
        std::vector<std::uint8_t> file;
    } rows[] = {
        {"not netpbm", bytes("P7 1 1")},
        {"P6 raster truncated", {'P', '6', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 0x00, 0x80, 0xFF}},
        {"P2 raster truncated", bytes("P2 2 2 255 1 2 3")},
        {"zero width", bytes("P5 0 1 255\n")},
        {"maxval 0", bytes("P2 1 1 0 0")},
        {"P1 with a stray digit", bytes("P1 2 1 1 2")},
    };
    for (const auto &row : rows) {
        Image image;
        std::string error;
        EXPECT_FALSE(DecodePnm(row.file, image, error)) << row.shows;
        // A refusal must also say why. The message starts out empty for each row, so text found
        // here belongs to this file.
        EXPECT_FALSE(error.empty()) << row.shows;
    }
    // A damaged PNG file: cut after its header.
    const std::string path = TempPath("cut.png");
    WriteRawPng(path, 4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::uint8_t>(16, 7));
    // The signature takes 8 bytes and the header chunk 25, so byte 40 falls 7 bytes into the next
    // chunk, before its length and type are complete.
    std::filesystem::resize_file(path, 40);
    Image image;
    std::string error;
    EXPECT_FALSE(LoadImage(path, image, error));
    // The test's own file name has only a small "png", so the capitals are looked for in the
    // reader's message.
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;
    std::filesystem::remove(path);
    EXPECT_FALSE(LoadImage(TempPath("missing.png"), image, error));
}

// A file that declares a picture larger than its bytes can hold costs no
// memory for what it lacks, and a declared size beyond any page is refused
// before the raster is looked at. `capacity` bounds the samples the image
// may have reserved before the refusal.
TEST(ImageIo, RefusesHostileSizesBeforeAllocating) {
    const auto bytes = [](const std::string &text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // A grey PNG of 9000 x 9000 declared, cut inside its image data.
    const std::string bigPng = TempPath("big.png");
    // 81,000,000 equal samples compress well but still to far more than 2000 bytes, so the cut
    // below falls inside the image data.
    WriteRawPng(bigPng, 9000, 9000, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::uint8_t>(9000u * 9000u, 0x55));
    std::filesystem::resize_file(bigPng, 2000);
    const std::string headerOnly = TempPath("header.png");
    WriteRawPng(headerOnly, 4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::uint8_t>(16, 7));
    std::filesystem::resize_file(headerOnly, 40);
    struct Row {
        const char *shows;
        std::vector<std::uint8_t> file;  // empty: read `path` instead
        std::string path;
        const char *says;
        std::size_t capacity;
    };
    // A row of the image holds 27000 samples, three to a pixel, whereas a row in the PNG is 9001
    // bytes: one filter byte and 9000 grey samples. The 230 rows allowed below are 6,210,000
    // samples, against 243,000,000 for the whole picture.
    const std::size_t rowSamples = 9000u * 3u;
    // The limits apply to the sides as well as the area: 32768 x 1 is refused although it has far
    // fewer pixels than 9000 x 9000, which passes the limits and fails only for its missing
    // raster. A capacity of 0 means that nothing may have been reserved at all.
    const Row rows[] = {
        {"a 20-byte PPM declaring 20000 x 20000", bytes("P6 20000 20000 255\n"), "",
         "beyond what a page holds", 0},
        {"65536 x 65536", bytes("P5 65536 65536 255\n\x01"), "", "beyond what a page holds", 0},
        {"a line wider than a printer takes", bytes("P4 32768 1\n\xFF"), "", "beyond what a page holds", 0},
        {"9000 x 9000 declared, 3 bytes there", bytes("P5 9000 9000 255\nabc"), "", "raster truncated", 0},
        {"plain 9000 x 9000 declared, 3 numbers there", bytes("P2 9000 9000 255 1 2 3"), "",
         "raster truncated", 0},
        {"PNG cut after its header",
         {},
         headerOnly,
         "the file ends before the image data (inside the header",
         0},
        // Deflate cannot code 2000 bytes as more than 2000 x 1032 bytes:
        // about 229 rows of 9001.
        {"PNG cut in its image data",
         {},
         bigPng,
         "the file ends before the image data is complete (row",
         230 * rowSamples},
    };
    for (const Row &row : rows) {
        Image image;
        std::string error;
        const std::string path = row.path.empty() ? TempPath("hostile.pnm") : row.path;
        if (row.path.empty()) {
            // The stream is a temporary, closed at the end of this statement, so the bytes are in
            // the file before LoadImage opens it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char *>(row.file.data()),
                       static_cast<std::streamsize>(row.file.size()));
        }
        EXPECT_FALSE(LoadImage(path, image, error)) << row.shows;
        EXPECT_NE(error.find(row.says), std::string::npos) << row.shows << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos)
            << row.shows << ": the message names the file: " << error;
        // The capacity is checked and not the size, because a vector that was reserved and then
        // cleared has size 0 and still holds its memory.
        EXPECT_LE(image.rgb.capacity(), row.capacity) << row.shows;
        // The same bytes go through the in-memory decoder too, which has to keep the same bound
        // without a file size to go by.
        if (!row.file.empty()) {
            EXPECT_FALSE(DecodePnm(row.file, image, error)) << row.shows;
            EXPECT_LE(image.rgb.capacity(), row.capacity) << row.shows;
        }
    }
    std::filesystem::remove(bigPng);
    std::filesystem::remove(headerOnly);
    std::filesystem::remove(TempPath("hostile.pnm"));
}

TEST(ImageIo, LimitsHoldEveryPageAtTheHighestResolution) {
    // The default limits are the ones under test; a page exactly at a limit still passes.
    const PictureLimits limits;
    for (const PaperSize &paper : PaperSizes()) {
        if (paper.widthPoints > DefaultPaper().widthPoints) continue;  // larger than A4: not a page's picture
        const PageGeometry page = MakeGeometry(paper, 1200);
        EXPECT_LE(page.width, limits.maxSide);
        EXPECT_LE(page.height, limits.maxSide);
        // One side is widened first, so the product is computed in 64 bits and not in int.
        EXPECT_LE(std::int64_t{page.width} * page.height, limits.maxPixels);
    }
}

// Through a pipe the size is not known: rows are read as they come, and a
// pipe that stops early ends the picture with a message.
TEST(ImageIo, ReadsNetpbmFromAPipe) {
    const std::string fifo = TempPath("pipe.ppm");
    // mkfifo fails if the path exists, so both rounds below share one pipe, which is removed after
    // the loop.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool complete : {true, false}) {
        std::string file = "P6 3 2 255\n";
        // 3 x 2 pixels need 18 bytes. The short round sends 10, the first row of 9 and one byte of
        // the second, hence "row 2 of 2" in the message.
        for (int i = 0; i < (complete ? 18 : 10); ++i) file += static_cast<char>(i * 10);
        // Opening a pipe waits for the other end, so the writer needs a thread of its own. Its
        // stream closes at the end of the statement, and that is how the reader sees the end of
        // the data.
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << file; });
        Image image;
        std::string error;
        const bool read = LoadImage(fifo, image, error);
        // Joined before any check that can leave the test: destroying a thread that is still
        // joinable ends the whole program. The thread also uses `file` and `fifo` by reference, so
        // it must be done before they go.
        writer.join();
        if (!complete) {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find("truncated or damaged at row 2 of 2"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(read) << error;
        Rgb expected;
        for (int i = 0; i < 18; ++i) expected.push_back(static_cast<std::uint16_t>(i * 10 * 257));
        ExpectPixels(image, 3, 2, expected, "P6 through a pipe");
    }
    std::filesystem::remove(fifo);
}

// The two messages differ in the step that failed: a directory is reported at reading, a missing
// file at opening. Both start with the path and end with the system's reason.
TEST(ImageIo, ReportsWhatCannotBeRead) {
    Image image;
    std::string error;
    const std::string directory = TempPath("folder");
    std::filesystem::create_directories(directory);
    EXPECT_FALSE(LoadImage(directory, image, error));
    EXPECT_NE(error.find(directory + ": cannot read: Is a directory"), std::string::npos) << error;
    std::filesystem::remove(directory);
    const std::string missing = TempPath("missing.png");
    EXPECT_FALSE(LoadImage(missing, image, error));
    EXPECT_NE(error.find(missing + ": cannot open: No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace qzout
