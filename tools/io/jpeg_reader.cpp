// SPDX-License-Identifier: Apache-2.0
#include "tools/io/jpeg_reader.h"

#include <csetjmp>
#include <cstring>
#include <vector>

// libjpeg's header needs the declarations of stdio first.
#include <jpeglib.h>

namespace qzout {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr int kExifMarker = JPEG_APP0 + 1;
// A marker's length field has 16 bits, so this cap keeps an APP1 marker whole.
constexpr unsigned kExifMaxBytes = 0xFFFF;
constexpr std::uint16_t kOrientationTag = 0x0112;

// A libjpeg source that hands over the bytes already read, then the file;
// at the file's end the decoder stops with an error rather than making up
// the rest.
struct FileJpegSource {
    // Must stay the first member: libjpeg holds a pointer to it, and the callbacks cast that
    // pointer back to the whole struct.
    jpeg_source_mgr manager;
    std::FILE *file;
    std::vector<std::uint8_t> buffer;
    std::span<const std::uint8_t> first;
    bool firstGiven = false;
};

// libjpeg reports by calling error_exit, which must not return: it jumps
// back with the message kept.
struct JpegErrors {
    // First member for the same reason as in FileJpegSource: `info->err` is cast back to
    // JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Drops warnings and traces, which libjpeg's default handler would print to standard error.
void OnJpegMessage(j_common_ptr, int) {}

void InitSource(j_decompress_ptr) {}

// Gives libjpeg its next block: `first` on the first call, then up to 64 KiB from the file at each
// later one. It returns TRUE or jumps, never FALSE, so the decoder is never suspended and the
// calls in ReadJpeg need no retry.
boolean FillBuffer(j_decompress_ptr info) {
    auto *source = reinterpret_cast<FileJpegSource *>(info->src);
    if (!source->firstGiven) {
        source->firstGiven = true;
        source->buffer.assign(source->first.begin(), source->first.end());
    } else {
        source->buffer.resize(kReadChunk);
        const std::size_t got = std::fread(source->buffer.data(), 1, kReadChunk, source->file);
        // A short block is passed on at its real length; only a read that yields nothing counts as
        // the end, and a read error that yields nothing is reported the same way.
        source->buffer.resize(got);
    }
    if (source->buffer.empty()) {
        std::snprintf(reinterpret_cast<JpegErrors *>(info->err)->message, JMSG_LENGTH_MAX,
                      "the file ends before the picture does");
        std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
    }
    // Set anew for each block, since filling the vector can move its storage.
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = source->buffer.size();
    return TRUE;
}

// Skips by consuming buffered bytes and refilling, without seeking, so a pipe works. With 1000
// bytes buffered, a skip of 70000 takes 1000, then a full block of 65536, then 3464 of the next. A
// count of zero or less does nothing, and a skip past the end jumps out through FillBuffer.
void SkipData(j_decompress_ptr info, long count) {
    auto *source = reinterpret_cast<FileJpegSource *>(info->src);
    while (count > 0) {
        if (source->manager.bytes_in_buffer == 0) FillBuffer(info);
        const auto step = std::min(static_cast<std::size_t>(count), source->manager.bytes_in_buffer);
        source->manager.next_input_byte += step;
        source->manager.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void TermSource(j_decompress_ptr) {}

// Multiplying by 257 repeats the byte in both halves, so the ends map exactly: 0 stays 0, 128
// becomes 0x8080 and 255 becomes 65535.
std::uint16_t Sample8(int value) {
    return static_cast<std::uint16_t>(value * 257);
}

// Reads an unsigned number of `size` bytes, at most 4, highest byte first: 01 12 in big-endian
// order and 12 01 in little-endian both give 0x0112. It checks no bounds; the caller must have
// done so.
std::uint32_t Read(std::span<const std::uint8_t> bytes, std::size_t at, int size, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const std::uint32_t byte = bytes[at + static_cast<std::size_t>(bigEndian ? i : size - 1 - i)];
        value = (value << 8) | byte;
    }
    return value;
}

// One decoded row of `components` samples per pixel into RGB.
void RowToRgb(const std::uint8_t *row, int width, int components, J_COLOR_SPACE space, std::uint16_t *rgb) {
    for (int x = 0; x < width; ++x, rgb += 3) {
        const std::uint8_t *pixel = row + static_cast<std::ptrdiff_t>(x) * components;
        if (components == 1) {
            rgb[0] = rgb[1] = rgb[2] = Sample8(pixel[0]);
        } else if (components == 4) {
            // Adobe's CMYK JPEGs store the inks inverted: 255 is no ink.
            const bool inverted = space == JCS_CMYK;
            const int black = inverted ? pixel[3] : 255 - pixel[3];
            for (int c = 0; c < 3; ++c) {
                const int ink = inverted ? pixel[c] : 255 - pixel[c];
                // Both factors count light let through, so they multiply: a sample of 200 under a
                // black of 128 gives 200 * 128 / 255 = 100, stored as 25700.
                rgb[c] = Sample8(ink * black / 255);
            }
        } else {
            for (int c = 0; c < 3; ++c) rgb[c] = Sample8(pixel[c]);
        }
    }
}

}  // namespace

bool IsJpeg(std::span<const std::uint8_t> first) {
    return first.size() >= 3 && first[0] == 0xFF && first[1] == 0xD8 && first[2] == 0xFF;
}

int ExifOrientation(std::span<const std::uint8_t> exif) {
    constexpr std::size_t kTiffStart = 6;  // after "Exif\0\0"
    // The 8 bytes beyond the prefix are the TIFF header; having them also keeps `tiff.size() - 2`
    // below from wrapping.
    if (exif.size() < kTiffStart + 8 || std::memcmp(exif.data(), "Exif\0\0", kTiffStart) != 0) return 1;
    const std::span<const std::uint8_t> tiff = exif.subspan(kTiffStart);
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
    // Offsets count from the TIFF header, not from the start of the marker.
    const std::uint32_t directory = Read(tiff, 4, 4, bigEndian);
    if (directory > tiff.size() - 2) return 1;
    const std::uint32_t entries = Read(tiff, directory, 2, bigEndian);
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        // A directory is a 2-byte count and then 12-byte entries. With the directory at 8, the
        // first entry starts at 10 and its value field at 18.
        const std::size_t at = directory + 2 + 12 * static_cast<std::size_t>(entry);
        // The count comes from the file and may promise more entries than the data holds, so each
        // one is checked before it is read.
        if (at + 12 > tiff.size()) return 1;
        if (Read(tiff, at, 2, bigEndian) != kOrientationTag) continue;
        const std::uint32_t value = Read(tiff, at + 8, 2, bigEndian);  // a SHORT, first in its field
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

// Walks the upright picture and fetches each pixel from its stored place, so each target is
// written once. Two full pictures exist until the move at the end.
void Orient(Image &image, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const int width = image.width, height = image.height;
    // Orientations 5 to 8 swap the sides.
    const bool turned = orientation >= 5;
    Image upright;
    upright.width = turned ? height : width;
    upright.height = turned ? width : height;
    upright.rgb.resize(image.rgb.size());
    for (int y = 0; y < upright.height; ++y) {
        for (int x = 0; x < upright.width; ++x) {
            // The stored pixel shown at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = width - 1 - x;
                    break;
                case 3:
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                    break;
                case 4:
                    sy = height - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                // For a stored picture of 3 x 2, the upright one is 2 x 3 and its top left pixel
                // comes from (0, 1), the stored bottom left: a quarter turn clockwise.
                case 6:
                    sx = y;
                    sy = height - 1 - x;
                    break;
                case 7:
                    sx = width - 1 - y;
                    sy = height - 1 - x;
                    break;
                default:
                    sx = width - 1 - y;
                    sy = x;
                    break;
            }
            const std::uint16_t *from = image.Pixel(sx, sy);
            std::uint16_t *to = upright.rgb.data() + (static_cast<std::size_t>(y) * upright.width + x) * 3;
            std::copy(from, from + 3, to);
        }
    }
    image = std::move(upright);
}

bool ReadJpeg(std::FILE *file, std::span<const std::uint8_t> first, const PictureLimits &limits, Image &image,
              std::string &error) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    errors.message[0] = '\0';
    FileJpegSource source;
    source.file = file;
    source.first = first;
    // Declared before setjmp, like the other objects that own memory, so that a longjmp skips no
    // destructor.
    std::vector<std::uint8_t> row;
    std::string refusal;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        error = refusal.empty() ? std::string("JPEG: ") + errors.message : refusal;
        return false;
    }
    jpeg_create_decompress(&info);
    source.manager.init_source = InitSource;
    source.manager.fill_input_buffer = FillBuffer;
    source.manager.skip_input_data = SkipData;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = TermSource;
    // An empty buffer makes libjpeg call FillBuffer at its first read.
    source.manager.bytes_in_buffer = 0;
    source.manager.next_input_byte = nullptr;
    info.src = &source.manager;
    // Must come before jpeg_read_header, since libjpeg discards APP1 markers it was not told to
    // keep.
    jpeg_save_markers(&info, kExifMarker, kExifMaxBytes);
    jpeg_read_header(&info, TRUE);
    // Checked while only the header is read, before the image is allocated or the sides are cast
    // to int. A refusal takes the same jump as a libjpeg error, and its text goes out without the
    // "JPEG: " prefix.
    if (!WithinLimits(info.image_width, info.image_height, limits, refusal)) {
        std::strcpy(errors.message, "");
        std::longjmp(errors.jump, 1);
    }
    int orientation = 1;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == kExifMarker)
            orientation = ExifOrientation(std::span<const std::uint8_t>(marker->data, marker->data_length));
    }
    // CMYK and YCCK keep libjpeg's CMYK output, as it has no conversion from them to RGB, and
    // single-component pictures stay at one sample per pixel. RowToRgb handles both.
    if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK && info.num_components != 1)
        info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int components = info.output_components;
    image.width = width;
    image.height = static_cast<int>(info.output_height);
    image.rgb.assign(static_cast<std::size_t>(width) * image.height * 3, 0);
    row.resize(static_cast<std::size_t>(width) * components);
    // jpeg_read_scanlines advances `output_scanline`, so the row number is taken before the call.
    // An error here leaves `image` sized but only partly filled.
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        RowToRgb(row.data(), width, components, info.out_color_space,
                 image.rgb.data() + static_cast<std::size_t>(y) * width * 3);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Reached only once all rows are in, since a turned picture needs rows from the whole image.
    Orient(image, orientation);
    return true;
}

}  // namespace qzout
