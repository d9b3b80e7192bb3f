// SPDX-License-Identifier: Apache-2.0
#include "tools/io/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/io/png_errors.h"

namespace qzout {

// libpng writes the container: the signature, the header and every chunk
// with its length and CRC. The image data is deflated through zlib here and
// handed to libpng chunk by chunk, so that a kept row's compressed bytes can
// be copied into it: each kept row is a deflate segment of its own (a fresh
// compressor, ended by a full flush, so it is byte-aligned and refers to
// nothing before it), and the running compressor is fully flushed before
// one is copied in, so that nothing after refers back across it. The
// image data's checksum takes a kept row through adler32_combine.

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;  // image data per IDAT chunk
constexpr int kDeflateLevel = 6;
constexpr int kRawDeflate = -15;  // windowBits: a 32 KB window, no zlib wrapper
constexpr int kMemoryLevel = 8;
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KB window, no dictionary
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr int kKeptRun = 64;  // copies of a kept row deflated as one segment

void PutBigEndian(std::vector<std::uint8_t> &bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Where libpng's writer puts its bytes, and why it could not.
struct PngOutput {
    std::FILE *file = nullptr;
    int failure = 0;  // errno of the write that failed; 0 while none has
};

// libpng's own writer says only "Write Error"; this one keeps errno for the
// message.
void PngWriteData(png_structp png, png_bytep data, png_size_t length) {
    auto *output = static_cast<PngOutput *>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, output->file) == length) return;
    output->failure = errno != 0 ? errno : EIO;
    png_error(png, "cannot write");
}

// This writer never asks libpng to flush: the file is flushed when it is
// closed, and a failure then reported. Given in place of libpng's default
// flush, which would take the I/O pointer for a FILE *.
void PngFlushData(png_structp) {}

// The signature and the header of a picture of 8-bit samples, grey
// (1 channel) or RGB (3), not interlaced. Holds the setjmp: no local here
// has a destructor. False when libpng reports an error.
bool PngWriteHeader(png_structp png, png_infop info, int width, int height, int channels) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

// One chunk of `type` (four letters) holding `size` bytes of `data`. Holds
// the setjmp: no local here has a destructor. False when libpng reports an
// error.
bool PngWriteChunk(png_structp png, const char *type, const std::uint8_t *data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

// A run-length deflater over raw deflate; false when zlib cannot start one.
bool StartDeflater(z_stream &stream) {
    stream = z_stream{};
    return deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_RLE) == Z_OK;
}

// `input` deflated by itself and ended by a full flush into `deflated`: a
// segment that can stand anywhere between byte-aligned, unfinished
// deflate blocks.
bool DeflateSegment(std::span<const std::uint8_t> input, std::vector<std::uint8_t> &deflated,
                    std::vector<std::uint8_t> &scratch) {
    z_stream segment;
    if (!StartDeflater(segment)) return false;
    segment.next_in = const_cast<std::uint8_t *>(input.data());
    segment.avail_in = static_cast<uInt>(input.size());
    int result = Z_OK;
    do {
        segment.next_out = scratch.data();
        segment.avail_out = static_cast<uInt>(scratch.size());
        result = deflate(&segment, Z_FULL_FLUSH);
        deflated.insert(deflated.end(), scratch.data(),
                        scratch.data() + (scratch.size() - segment.avail_out));
    } while (result == Z_OK && segment.avail_out == 0);
    deflateEnd(&segment);
    return result == Z_OK;
}

}  // namespace

struct PngWriter::State {
    PngOutput output;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[kPngMessageSize] = {};  // libpng's last error, its error pointer
    z_stream deflater{};
    bool deflaterStarted = false;
    std::size_t rowBytes = 0;
    int height = 0;
    int rows = 0;                        // rows written
    std::vector<std::uint8_t> filtered;  // the filter byte, then the row
    std::vector<std::uint8_t> above;     // the row above, for the up filter
    int keptAbove = -1;                  // the kept row above, not yet copied into `above`
    bool unflushed = false;              // the deflater holds history since its last full flush
    uLong adler = 1;                     // of the image data so far
    std::vector<std::uint8_t> chunk;     // compressed bytes waiting for their IDAT chunk
    std::vector<std::uint8_t> out;       // the deflater's output
    struct Kept {
        std::vector<std::uint8_t> row;
        std::vector<std::uint8_t> deflated;  // the filter byte and the row, a segment of its own
        uLong adler;                         // of the filter byte and the row
        // kKeptRun copies of the row, one segment, made when first needed:
        // deflate takes at most 258 bytes a symbol, and a long segment's
        // own codes make those symbols a few bits each.
        std::vector<std::uint8_t> deflatedRun;
        uLong runAdler = 0;
    };
    std::vector<Kept> kept;
    int pendingKept = -1;  // the kept row of the rows not yet put out
    int pendingRows = 0;

    ~State() {
        if (png != nullptr) png_destroy_write_struct(&png, &info);
        if (deflaterStarted) deflateEnd(&deflater);
        if (output.file != nullptr) std::fclose(output.file);
    }
};

PngWriter::PngWriter() = default;

PngWriter::~PngWriter() {
    Discard();
}

void PngWriter::Discard() {
    state_.reset();
}

bool PngWriter::Fail(const std::string &why) {
    error_ = path_ + ": " + why;
    Discard();
    return false;
}

// The writer failed with what libpng reported: the write that failed, or
// libpng's own message.
bool PngWriter::FailPng() {
    const int failure = state_->output.failure;
    if (failure != 0) return Fail(std::string("PNG: cannot write: ") + std::strerror(failure));
    return Fail(std::string("PNG: ") + state_->message);
}

bool PngWriter::WriteChunk(const char *type, const std::uint8_t *data, std::size_t size) {
    return PngWriteChunk(state_->png, type, data, size) || FailPng();
}

// Compressed bytes into the image data, an IDAT chunk whenever one is full.
bool PngWriter::Put(const std::uint8_t *bytes, std::size_t count) {
    std::vector<std::uint8_t> &chunk = state_->chunk;
    chunk.insert(chunk.end(), bytes, bytes + count);
    if (chunk.size() < kChunkBytes) return true;
    if (!WriteChunk("IDAT", chunk.data(), chunk.size())) return false;
    state_->chunk.clear();
    return true;
}

// Runs the deflater over its input with `mode` (Z_NO_FLUSH, Z_FULL_FLUSH,
// Z_FINISH) and puts out what it makes.
bool PngWriter::Flush(int mode) {
    z_stream &deflater = state_->deflater;
    std::vector<std::uint8_t> &out = state_->out;
    for (;;) {
        deflater.next_out = out.data();
        deflater.avail_out = static_cast<uInt>(out.size());
        const int result = deflate(&deflater, mode);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Fail("PNG: cannot compress");
        if (!Put(out.data(), out.size() - deflater.avail_out)) return false;
        if (mode == Z_FINISH ? result == Z_STREAM_END : deflater.avail_out != 0) return true;
    }
}

bool PngWriter::Open(const std::string &path, int width, int height, int channels) {
    Discard();
    path_ = path;
    error_.clear();
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3)) {
        error_ = path + ": bad picture size";
        return false;
    }
    state_ = std::make_unique<State>();
    State &state = *state_;
    state.output.file = std::fopen(path.c_str(), "wb");
    if (state.output.file == nullptr) return Fail(std::string("cannot create: ") + std::strerror(errno));
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.message, PngError, PngWarning);
    if (state.png != nullptr) state.info = png_create_info_struct(state.png);
    if (state.info == nullptr) return Fail("PNG: cannot start writing");
    png_set_write_fn(state.png, &state.output, PngWriteData, PngFlushData);
    state.deflaterStarted = StartDeflater(state.deflater);
    if (!state.deflaterStarted) return Fail("PNG: cannot start compressing");
    state.rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    state.height = height;
    state.filtered.resize(state.rowBytes + 1);
    state.above.assign(state.rowBytes, 0);  // the row above the first is zeros
    state.out.resize(kChunkBytes);
    if (!PngWriteHeader(state.png, state.info, width, height, channels)) return FailPng();
    return Put(kZlibHeader, sizeof kZlibHeader);
}

bool PngWriter::WriteRow(const std::uint8_t *row) {
    if (!state_) return false;
    if (state_->rows == state_->height) return Fail("PNG: a row beyond the picture's height");
    if (!PutKeptRows()) return false;
    State &state = *state_;
    if (state.keptAbove >= 0) {
        state.above = state.kept[static_cast<std::size_t>(state.keptAbove)].row;
        state.keptAbove = -1;
    }
    // Up: each byte less the byte above it, so that a picture's columns of
    // paper and of ink become runs.
    state.filtered[0] = kFilterUp;
    for (std::size_t at = 0; at < state.rowBytes; ++at)
        state.filtered[at + 1] = static_cast<std::uint8_t>(row[at] - state.above[at]);
    std::copy(row, row + state.rowBytes, state.above.begin());
    state.adler = adler32(state.adler, state.filtered.data(), static_cast<uInt>(state.filtered.size()));
    state.deflater.next_in = state.filtered.data();
    state.deflater.avail_in = static_cast<uInt>(state.filtered.size());
    state.unflushed = true;
    ++state.rows;
    return Flush(Z_NO_FLUSH);
}

int PngWriter::KeepRow(const std::uint8_t *row) {
    if (!state_) return -1;
    State &state = *state_;
    State::Kept kept;
    kept.row.assign(row, row + state.rowBytes);
    std::vector<std::uint8_t> input(1, kFilterNone);  // filtered by nothing: whatever the row above
    input.insert(input.end(), row, row + state.rowBytes);
    kept.adler = adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size()));
    if (!DeflateSegment(input, kept.deflated, state.out)) return -1;
    state.kept.push_back(std::move(kept));
    return static_cast<int>(state.kept.size()) - 1;
}

bool PngWriter::WriteKeptRow(int kept) {
    if (!state_) return false;
    if (state_->rows == state_->height) return Fail("PNG: a row beyond the picture's height");
    if (kept < 0 || kept >= static_cast<int>(state_->kept.size())) return Fail("PNG: no such kept row");
    if (state_->pendingKept != kept && !PutKeptRows()) return false;
    state_->pendingKept = kept;
    ++state_->pendingRows;
    ++state_->rows;
    return true;
}

// Puts out the kept rows written since the last row of another kind: runs
// of kKeptRun rows as one segment, the rest one by one.
bool PngWriter::PutKeptRows() {
    State &state = *state_;
    if (state.pendingRows == 0) return true;
    if (state.unflushed && !Flush(Z_FULL_FLUSH)) return false;
    state.unflushed = false;
    State::Kept &row = state.kept[static_cast<std::size_t>(state.pendingKept)];
    const std::size_t filteredBytes = state.rowBytes + 1;
    if (state.pendingRows >= kKeptRun && row.deflatedRun.empty()) {
        std::vector<std::uint8_t> input;
        input.reserve(filteredBytes * kKeptRun);
        for (int copy = 0; copy < kKeptRun; ++copy) {
            input.push_back(kFilterNone);
            input.insert(input.end(), row.row.begin(), row.row.end());
        }
        row.runAdler = adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size()));
        if (!DeflateSegment(input, row.deflatedRun, state.out)) return Fail("PNG: cannot compress");
    }
    for (; state.pendingRows >= kKeptRun; state.pendingRows -= kKeptRun) {
        state.adler =
            adler32_combine(state.adler, row.runAdler, static_cast<z_off_t>(filteredBytes * kKeptRun));
        if (!Put(row.deflatedRun.data(), row.deflatedRun.size())) return false;
    }
    for (; state.pendingRows > 0; --state.pendingRows) {
        state.adler = adler32_combine(state.adler, row.adler, static_cast<z_off_t>(filteredBytes));
        if (!Put(row.deflated.data(), row.deflated.size())) return false;
    }
    state.keptAbove = state.pendingKept;
    state.pendingKept = -1;
    return true;
}

bool PngWriter::Close() {
    if (!state_) return false;
    if (state_->rows != state_->height) return Fail("PNG: closed before its last row");
    if (!PutKeptRows() || !Flush(Z_FINISH)) return false;
    std::vector<std::uint8_t> checksum;
    PutBigEndian(checksum, static_cast<std::uint32_t>(state_->adler));
    if (!Put(checksum.data(), checksum.size())) return false;
    if (!state_->chunk.empty() && !WriteChunk("IDAT", state_->chunk.data(), state_->chunk.size()))
        return false;
    if (!WriteChunk("IEND", nullptr, 0)) return false;
    std::FILE *file = state_->output.file;
    state_->output.file = nullptr;
    const bool closed = std::fclose(file) == 0;
    if (!closed) return Fail(std::string("PNG: cannot write: ") + std::strerror(errno));
    Discard();
    return true;
}

bool WritePng(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    if (samples.size() < rowBytes * static_cast<std::size_t>(height)) {
        error = path + ": too few samples for the picture size";
        return false;
    }
    PngWriter writer;
    bool ok = writer.Open(path, width, height, channels);
    for (int y = 0; ok && y < height; ++y)
        ok = writer.WriteRow(samples.data() + rowBytes * static_cast<std::size_t>(y));
    if (ok) ok = writer.Close();
    if (!ok) error = writer.Error();
    return ok;
}

}  // namespace qzout
