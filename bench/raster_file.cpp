// SPDX-License-Identifier: Apache-2.0
#include "bench/raster_file.h"

#include <array>
#include <cstring>
#include <memory>

namespace qzbench {
namespace {

constexpr char kMagic[8] = {'Q', 'Z', 'R', 'A', 'S', 'T', 'E', 'R'};
// ReadRasterPage accepts exactly this number, so a change to the layout needs a new one, or files
// already stored would be misread.
constexpr std::uint32_t kVersion = 1;
constexpr int kHeaderFields = 9;  // version, four codes, planes, bits, width, height
constexpr std::uint8_t kBlankLine = 0;
constexpr std::uint8_t kStoredLine = 1;
// Bounds a page must keep to be taken as one: what a line of the library
// can be, and what fits the benchmark's memory.
constexpr int kMaxPlanes = 8;
constexpr int kMaxWidth = 32767;
constexpr int kMaxHeight = 100000;

// Rounds up to whole bytes: 4960 pixels at 1 bit give 620 bytes, 4961 give 621.
int LineBytesOf(int width, int bitsPerPixel) {
    return (width * bitsPerPixel + 7) / 8;
}

// Shifting makes the byte order independent of the machine: 4960 (0x1360) is stored as 60 13 00
// 00.
void PutField(std::uint8_t *at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetField(const std::uint8_t *at) {
    std::uint32_t value = 0;
    // The cast comes before the shift because a byte would otherwise be promoted to signed int,
    // where a shift by 24 can reach the sign bit.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

bool IsSupportedBits(int bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

}  // namespace

// lineBytes is declared before bytes, so it is set when the buffer's size is computed. The buffer
// starts zeroed, which ReadRasterPage relies on for blank lines.
RasterPage::RasterPage(const RasterMode &pageMode, int pageWidth, int pageHeight)
    : mode(pageMode),
      width(pageWidth),
      height(pageHeight),
      lineBytes(LineBytesOf(pageWidth, pageMode.bitsPerPixel)),
      bytes(static_cast<std::size_t>(pageHeight) * static_cast<std::size_t>(pageMode.planeCount) *
            static_cast<std::size_t>(lineBytes)) {}

RasterPageWriter::~RasterPageWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

// Keeps only the first message: later calls find file_ null and fail with "not open", which must
// not hide the cause. The constant false lets callers write return Fail(...).
bool RasterPageWriter::Fail(const std::string &message) {
    if (error_.empty()) error_ = path_ + ": " + message;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    return false;
}

// One object writes one page, as linesWritten_ and error_ are not reset here.
bool RasterPageWriter::Open(const std::string &path, const RasterMode &mode, int width, int height) {
    path_ = path;
    mode_ = mode;
    height_ = height;
    lineBytes_ = LineBytesOf(width, mode.bitsPerPixel);
    // Checked before fopen, so a refused page neither creates a file nor truncates an existing
    // one.
    if (mode.planeCount < 1 || mode.planeCount > kMaxPlanes || !IsSupportedBits(mode.bitsPerPixel) ||
        width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) {
        return Fail("not a page the library takes");
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return Fail("cannot create");
    std::array<std::uint8_t, sizeof kMagic + 4 * kHeaderFields> header{};
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    // ReadRasterPage picks these up by index, so the order must match there. A negative code is
    // sign-extended: -1 becomes 0xFFFFFFFF, and narrowing to 16 bits on reading gives -1 again.
    const std::uint32_t fields[kHeaderFields] = {kVersion,
                                                 static_cast<std::uint32_t>(mode.variantCode),
                                                 static_cast<std::uint32_t>(mode.groupCode),
                                                 static_cast<std::uint32_t>(mode.optionCode),
                                                 static_cast<std::uint32_t>(mode.gradeCode),
                                                 static_cast<std::uint32_t>(mode.planeCount),
                                                 static_cast<std::uint32_t>(mode.bitsPerPixel),
                                                 static_cast<std::uint32_t>(width),
                                                 static_cast<std::uint32_t>(height)};
    for (int i = 0; i < kHeaderFields; ++i) PutField(header.data() + sizeof kMagic + 4 * i, fields[i]);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) return Fail("cannot write");
    return true;
}

bool RasterPageWriter::WriteLine(const std::uint8_t *const *planes) {
    if (file_ == nullptr) return Fail("not open");
    if (linesWritten_ == height_) return Fail("more lines than the page's height");
    for (int plane = 0; plane < mode_.planeCount; ++plane) {
        const std::uint8_t *line = planes[plane];
        bool stored = false;
        // Stops at the first nonzero byte. A null plane skips the scan and is stored as blank.
        for (int i = 0; line != nullptr && i < lineBytes_ && !stored; ++i) stored = line[i] != 0;
        const std::uint8_t kind = stored ? kStoredLine : kBlankLine;
        if (std::fputc(kind, file_) == EOF) return Fail("cannot write");
        if (stored && std::fwrite(line, 1, static_cast<std::size_t>(lineBytes_), file_) !=
                          static_cast<std::size_t>(lineBytes_)) {
            return Fail("cannot write");
        }
    }
    // Counted only when all planes are out, so Close compares whole lines.
    ++linesWritten_;
    return true;
}

bool RasterPageWriter::Close() {
    if (file_ == nullptr) return Fail("not open");
    if (linesWritten_ != height_) return Fail("fewer lines than the page's height");
    // fclose flushes what is still buffered, so a write error such as a full disk may show only
    // here. Clearing file_ straight after keeps Fail and the destructor from closing it twice.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed || Fail("cannot write");
}

bool ReadRasterPage(const std::string &path, RasterPage &page, std::string &error) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    std::array<std::uint8_t, sizeof kMagic + 4 * kHeaderFields> header{};
    // The tests run in order: the magic and version are compared only once all 44 header bytes
    // have arrived.
    if (std::fread(header.data(), 1, header.size(), file.get()) != header.size() ||
        std::memcmp(header.data(), kMagic, sizeof kMagic) != 0 ||
        GetField(header.data() + sizeof kMagic) != kVersion) {
        error = path + ": not a prepared raster page";
        return false;
    }
    std::uint32_t fields[kHeaderFields];
    for (int i = 0; i < kHeaderFields; ++i) fields[i] = GetField(header.data() + sizeof kMagic + 4 * i);
    const RasterMode mode{static_cast<std::int16_t>(fields[1]), static_cast<std::int16_t>(fields[2]),
                          static_cast<std::int16_t>(fields[3]), static_cast<std::int16_t>(fields[4]),
                          static_cast<int>(fields[5]),          static_cast<int>(fields[6])};
    // A stored value too large for int turns negative here and is caught by the tests for less
    // than 1 below.
    const auto width = static_cast<int>(fields[7]);
    const auto height = static_cast<int>(fields[8]);
    if (mode.planeCount < 1 || mode.planeCount > kMaxPlanes || !IsSupportedBits(mode.bitsPerPixel) ||
        width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) {
        error = path + ": the page's mode or size is out of range";
        return false;
    }
    // Until this point the caller's page is untouched; a failure further down leaves it partly
    // filled.
    page = RasterPage(mode, width, height);
    for (int line = 0; line < height; ++line) {
        for (int plane = 0; plane < mode.planeCount; ++plane) {
            // At the end of the file fgetc gives EOF, which matches neither marker and so counts
            // as malformed. A blank marker needs no work, since the line is already zero.
            const int kind = std::fgetc(file.get());
            const bool stored = kind == kStoredLine;
            if ((kind != kBlankLine && !stored) ||
                (stored && std::fread(page.Line(line, plane), 1, static_cast<std::size_t>(page.lineBytes),
                                      file.get()) != static_cast<std::size_t>(page.lineBytes))) {
                error = path + ": line " + std::to_string(line) + " is cut short or malformed";
                return false;
            }
        }
    }
    if (std::fgetc(file.get()) != EOF) {
        error = path + ": bytes after the last line";
        return false;
    }
    return true;
}

}  // namespace qzbench
