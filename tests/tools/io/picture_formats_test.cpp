// SPDX-License-Identifier: Apache-2.0
// JPEG and TIFF pictures, made here by libjpeg's and libtiff's own
// writers: read back to the colours written, turned upright by the EXIF
// orientation, and refused with a message when cut short or too large.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tools/io/image_io.h"
#include "tools/io/jpeg_reader.h"

namespace qzout {
namespace {

// The prefix differs from the one in the image_io tests, so both sets can run in one process
// without sharing files.
std::string TempPath(const std::string &name) {
    return (std::filesystem::temp_directory_path() /
            ("qzout_pictures_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// Four quadrants of 16 x 16: red top left, green top right, blue bottom
// left, white bottom right; big enough for JPEG's 8 x 8 blocks to keep
// each colour.
constexpr int kSide = 32;
// Takes coordinates on the kSide grid; a picture of another size has to be scaled to it first. The
// middle belongs to the right and bottom halves: (16, 15) is green.
std::array<std::uint8_t, 3> QuadrantColour(int x, int y) {
    const bool right = x >= kSide / 2, bottom = y >= kSide / 2;
    if (!right && !bottom) return {255, 0, 0};
    if (right && !bottom) return {0, 255, 0};
    if (!right) return {0, 0, 255};
    return {255, 255, 255};
}

// An EXIF APP1 block (little-endian TIFF) holding only the orientation.
std::vector<std::uint8_t> ExifBlock(int orientation) {
    // Offsets in the block count from the "II" at byte 6, so the directory at 8 starts at byte 14.
    // The entry's tag 0x0112 is stored low byte first, and the orientation itself is byte 24 of
    // 32. The damage tests below rely on these positions.
    return {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42,
            0,    8,    0,   0,   0,  // header, IFD at 8
            1,    0,                  // one entry
            0x12, 0x01, 3,   0,   1, 0, 0,   0,   static_cast<std::uint8_t>(orientation),
            0,    0,    0,        // SHORT
            0,    0,    0,   0};  // no next IFD
}

// Writes the four quadrants stretched to the given size. Orientation 0 means no EXIF block at all,
// which is not the same file as orientation 1.
void WriteJpeg(const std::string &path, int width, int height, int orientation) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call and the
    // quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (orientation != 0) {
        const std::vector<std::uint8_t> exif = ExifBlock(orientation);
        // libjpeg takes extra markers only between jpeg_start_compress and the first row of
        // pixels.
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Scales to the kSide grid: in a 48 x 16 picture, column 24 maps to 16 and row 8 to
            // 16, so the quadrants still meet in the middle.
            const auto colour = QuadrantColour(x * kSide / width, y * kSide / height);
            std::copy(colour.begin(), colour.end(), row.begin() + x * 3);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// Dividing by 257 brings a sample back to 8 bits. The tolerance of 24 leaves room for JPEG's loss;
// the quadrant colours differ by 255 in at least one channel, so it cannot confuse them.
void ExpectColour(const Image &image, int x, int y, std::array<std::uint8_t, 3> colour,
                  const std::string &what) {
    const std::uint16_t *pixel = image.Pixel(x, y);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c] / 257, colour[static_cast<std::size_t>(c)], 24) << what << " channel " << c;
}

std::string Contents(const std::string &path) {
    // Binary mode keeps the bytes as they are; the empty second iterator below stands for the end
    // of the stream.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PictureFormats, JpegUprightByItsExifOrientation) {
    // Where the red quadrant (top left as stored) shows for each orientation.
    struct Row {
        int orientation;
        bool turned;     // width and height swapped
        int redX, redY;  // a pixel inside the red quadrant as shown
    };
    // 4 and 27 mirror each other across the 32 pixels and lie well inside their quadrants, away
    // from the edges where JPEG mixes colours.
    constexpr int kNear = 4, kFar = kSide - 5;
    // Orientation 6, for example, is shown turned a quarter clockwise, which takes the red
    // quadrant from top left to top right. A file without EXIF (0) shows as stored, like 1.
    const Row rows[] = {
        {0, false, kNear, kNear}, {1, false, kNear, kNear}, {2, false, kFar, kNear},
        {3, false, kFar, kFar},   {4, false, kNear, kFar},  {5, true, kNear, kNear},
        {6, true, kFar, kNear},   {7, true, kFar, kFar},    {8, true, kNear, kFar},
    };
    for (const Row &row : rows) {
        const std::string path = TempPath(std::to_string(row.orientation).append("-oriented.jpg"));
        WriteJpeg(path, kSide, kSide, row.orientation);
        Image image;
        std::string error;
        ASSERT_TRUE(LoadImage(path, image, error)) << error;
        EXPECT_EQ(image.width, kSide);
        const std::string what = "orientation " + std::to_string(row.orientation);
        ExpectColour(image, row.redX, row.redY, {255, 0, 0}, what);
        // The white quadrant is opposite the red one.
        ExpectColour(image, kSide - 1 - row.redX, kSide - 1 - row.redY, {255, 255, 255}, what);
        std::filesystem::remove(path);
    }
    // A wide picture turned: its sides swap.
    const std::string wide = TempPath("wide.jpg");
    // The square pictures above cannot show swapped sides; 48 x 16 with orientation 6 has to come
    // out as 16 x 48.
    WriteJpeg(wide, 48, 16, 6);
    Image image;
    std::string error;
    ASSERT_TRUE(LoadImage(wide, image, error)) << error;
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 48);
    std::filesystem::remove(wide);
}

TEST(PictureFormats, JpegErrors) {
    const std::string good = TempPath("good.jpg");
    WriteJpeg(good, kSide, kSide, 0);
    const std::string bytes = Contents(good);
    const std::string cut = TempPath("cut.jpg");
    // Half the bytes keep the headers and lose the end of the compressed picture.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The frame header (FF C0) with its height and width made 40000.
    std::string vast = bytes;
    const std::size_t frame = vast.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the marker's two bytes come a length of two and a precision of one, so the height is
    // at 5 and the width at 7, each high byte first. 40000 is 0x9C40, written as 0x9C then 0x40.
    for (const std::size_t at : {frame + 5, frame + 7}) {
        vast[at] = static_cast<char>(40000 >> 8);
        vast[at + 1] = static_cast<char>(40000 & 0xFF);
    }
    const std::string large = TempPath("vast.jpg");
    std::ofstream(large, std::ios::binary) << vast;
    struct Row {
        std::string path;
        std::string says;
    };
    const Row rows[] = {
        {cut, cut + ": JPEG: the file ends before the picture does"},
        {large, large + ": picture of 40000 x 40000 pixels is beyond what a page holds"},
    };
    for (const Row &row : rows) {
        Image image;
        std::string error;
        EXPECT_FALSE(LoadImage(row.path, image, error)) << row.path;
        // Only the start of the message is compared, so further detail may follow it.
        EXPECT_EQ(error.substr(0, row.says.size()), row.says);
    }
    for (const std::string &path : {good, cut, large}) std::filesystem::remove(path);
}

TEST(PictureFormats, ExifOrientationOfDamagedBlocks) {
    EXPECT_EQ(ExifOrientation(ExifBlock(6)), 6);
    // The same block in the other byte order. The value is a SHORT in a four-byte field, so in
    // big-endian order it fills the first two bytes, 0 and 8, and the rest is padding.
    std::vector<std::uint8_t> bigEndian = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                           0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 8,  0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ExifOrientation(bigEndian), 8);
    std::vector<std::uint8_t> cut = ExifBlock(6);
    // 20 bytes end after the entry's tag and type, before its count and value. Damage of any kind
    // here must give 1, the orientation that changes nothing.
    cut.resize(20);
    EXPECT_EQ(ExifOrientation(cut), 1);
    // Valid orientations are 1 to 8, so a well-formed block holding 9 counts as damaged.
    EXPECT_EQ(ExifOrientation(ExifBlock(9)), 1);
    std::vector<std::uint8_t> farDirectory = ExifBlock(6);
    // Bytes 10 to 13 hold the directory's offset, low byte first. They now read 0x7F0000FF, far
    // past the 32 bytes of the block and close to the top of a signed 32-bit number.
    farDirectory[10] = 0xFF;
    farDirectory[13] = 0x7F;
    EXPECT_EQ(ExifOrientation(farDirectory), 1);
    EXPECT_EQ(ExifOrientation({}), 1);
}

// Red follows x, green follows y and blue falls with both, so swapped axes or channels show. Sides
// of up to 32 keep x * 8 and y * 8 within a byte.
void WriteTiff(const std::string &path, int width, int height) {
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Four rows to a strip, so the 12 rows of the test span three strips and the reader has to
    // cross from one to the next.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<std::uint8_t>(x * 8);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(y * 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(255 - x - y);
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // TIFFClose also writes the directory that describes the picture; without it the file could
    // not be read.
    TIFFClose(tiff);
}

TEST(PictureFormats, TiffExactlyAndItsErrors) {
    const std::string path = TempPath("rgb.tif");
    WriteTiff(path, 20, 12);
    Image image;
    std::string error;
    ASSERT_TRUE(LoadImage(path, image, error)) << error;
    ASSERT_EQ(image.width, 20);
    ASSERT_EQ(image.height, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const std::uint16_t *pixel = image.Pixel(x, y);
            // TIFF is stored here without loss, so the samples are compared exactly, unlike the
            // JPEG colours.
            ASSERT_EQ(pixel[0], x * 8 * 257) << x << "," << y;
            ASSERT_EQ(pixel[1], y * 8 * 257) << x << "," << y;
            ASSERT_EQ(pixel[2], (255 - x - y) * 257) << x << "," << y;
        }
    }
    const std::string bytes = Contents(path);
    const std::string cut = TempPath("cut.tif");
    // The raster alone is 20 * 12 * 3 = 720 bytes, so 200 cannot hold the picture.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 200);
    EXPECT_FALSE(LoadImage(cut, image, error));
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the message begins with the path and the format.
    EXPECT_EQ(error.rfind(cut + ": TIFF: ", 0), 0u) << error;
    for (const std::string &file : {path, cut}) std::filesystem::remove(file);
}

}  // namespace
}  // namespace qzout
