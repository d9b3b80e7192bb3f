// SPDX-License-Identifier: Apache-2.0
#include "tools/cups_raster/cups_raster_source.h"

#include <cups/raster.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace qzout {
namespace {

constexpr unsigned kChunkedOrder = CUPS_ORDER_CHUNKED;
constexpr unsigned kBandedOrder = CUPS_ORDER_BANDED;
constexpr unsigned kPlanarOrder = CUPS_ORDER_PLANAR;
constexpr unsigned kMaxResolution = 100000;  // dots per inch; beyond it a header is hostile

// How one CUPS colour space reaches the page source: its channels in the
// stream and, per channel of the page source's space, the stream channel
// it comes from (-1: none, 0).
struct SpaceMapping {
    unsigned code;
    const char *name;
    int channels;
    ColourSpace space;
    std::array<int, 4> from;
};

// clang-format off
constexpr SpaceMapping kSpaces[] = {
    // code                 name    chan  space               C/R/W  M/G  Y/B  K
    {CUPS_CSPACE_CMYK,      "CMYK", 4,    ColourSpace::kCmyk, {0,     1,   2,   3}},
    {CUPS_CSPACE_KCMY,      "KCMY", 4,    ColourSpace::kCmyk, {1,     2,   3,   0}},
    {CUPS_CSPACE_RGB,       "RGB",  3,    ColourSpace::kRgb,  {0,     1,   2,  -1}},
    {CUPS_CSPACE_SRGB,      "sRGB", 3,    ColourSpace::kRgb,  {0,     1,   2,  -1}},
    {CUPS_CSPACE_K,         "K",    1,    ColourSpace::kCmyk, {-1,   -1,  -1,   0}},
    {CUPS_CSPACE_W,         "W",    1,    ColourSpace::kGrey, {0,    -1,  -1,  -1}},
    {CUPS_CSPACE_SW,        "sW",   1,    ColourSpace::kGrey, {0,    -1,  -1,  -1}},
};
// clang-format on

const SpaceMapping *FindSpace(unsigned code) {
    for (const SpaceMapping &mapping : kSpaces) {
        if (mapping.code == code) return &mapping;
    }
    return nullptr;
}

bool IsCompressedSync(const unsigned char *sync) {
    std::uint32_t word = 0;
    std::memcpy(&word, sync, sizeof word);
    return word == CUPS_RASTER_SYNCv2 || word == CUPS_RASTER_REVSYNCv2 || word == CUPS_RASTER_SYNCapple ||
           word == CUPS_RASTER_REVSYNCapple;
}

// The value of an enumerated header field as the stream gave it. libcups
// copies the header's bytes as they come, so such a field can hold any
// number, which reading it as its enumeration would not allow.
template <typename Enumeration>
unsigned Code(const Enumeration &field) {
    static_assert(sizeof(Enumeration) == sizeof(unsigned));
    unsigned code = 0;
    std::memcpy(&code, &field, sizeof code);
    return code;
}

template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

RasterPageFacts FactsOf(const cups_page_header2_t &header) {
    RasterPageFacts facts;
    facts.width = static_cast<int>(header.cupsWidth);
    facts.height = static_cast<int>(header.cupsHeight);
    facts.dpiX = static_cast<int>(header.HWResolution[0]);
    facts.dpiY = static_cast<int>(header.HWResolution[1]);
    facts.pageSize = {header.PageSize[0], header.PageSize[1]};
    facts.exactPageSize = {header.cupsPageSize[0], header.cupsPageSize[1]};
    for (std::size_t i = 0; i < 4; ++i) {
        facts.imagingBox[i] = header.ImagingBoundingBox[i];
        facts.exactImagingBox[i] = header.cupsImagingBBox[i];
    }
    facts.margins = {header.Margins[0], header.Margins[1]};
    facts.copies = header.NumCopies == 0 ? 1 : static_cast<int>(header.NumCopies);
    facts.collate = Code(header.Collate) != 0;
    facts.duplex = Code(header.Duplex) != 0;
    facts.tumble = Code(header.Tumble) != 0;
    facts.mediaPosition = header.MediaPosition;
    facts.mediaTypeCode = header.cupsMediaType;
    facts.compression = header.cupsCompression;
    facts.rowCount = header.cupsRowCount;
    facts.rowFeed = header.cupsRowFeed;
    facts.rowStep = header.cupsRowStep;
    for (std::size_t i = 0; i < 16; ++i) {
        facts.integers[i] = header.cupsInteger[i];
        facts.reals[i] = header.cupsReal[i];
        facts.strings[i] = Text(header.cupsString[i]);
    }
    facts.pageSizeName = Text(header.cupsPageSizeName);
    facts.mediaClass = Text(header.MediaClass);
    facts.mediaColour = Text(header.MediaColor);
    facts.mediaType = Text(header.MediaType);
    facts.outputType = Text(header.OutputType);
    facts.renderingIntent = Text(header.cupsRenderingIntent);
    facts.colourSpaceCode = Code(header.cupsColorSpace);
    facts.bitsPerColour = static_cast<int>(header.cupsBitsPerColor);
    facts.colourOrder = static_cast<int>(Code(header.cupsColorOrder));
    return facts;
}

// Why `header` cannot be read as a page within `limits`; empty when it can.
// Checked before anything is allocated for the page, in the order a reader
// of the message needs: what the page is, then how big.
std::string RefusalOf(const cups_page_header2_t &header, const RasterLimits &limits) {
    const unsigned order = Code(header.cupsColorOrder);
    if (order == kPlanarOrder) {
        return "planar colour order (each colour's whole page in turn) is not supported: it needs the whole "
               "page in memory; ask for chunked or banded order";
    }
    if (order != kChunkedOrder && order != kBandedOrder) {
        return "unknown colour order " + std::to_string(order);
    }
    const SpaceMapping *mapping = FindSpace(Code(header.cupsColorSpace));
    if (mapping == nullptr) {
        return "colour space " + std::to_string(Code(header.cupsColorSpace)) +
               " is not supported (CMYK, KCMY, RGB, sRGB, K, W or sW are)";
    }
    const unsigned bits = header.cupsBitsPerColor;
    if (bits != 8 && bits != 16) {
        return "a depth of " + std::to_string(bits) + " bits per colour is not supported (8 or 16 are)";
    }
    const unsigned channels = static_cast<unsigned>(mapping->channels);
    const unsigned bitsPerPixel = order == kChunkedOrder ? bits * channels : bits;
    if (header.cupsBitsPerPixel != bitsPerPixel) {
        return std::to_string(header.cupsBitsPerPixel) + " bits per pixel do not match " + mapping->name +
               " at " + std::to_string(bits) + " bits in " + (order == kChunkedOrder ? "chunked" : "banded") +
               " order (" + std::to_string(bitsPerPixel) + ")";
    }
    if (header.cupsNumColors != 0 && header.cupsNumColors != channels) {
        return std::to_string(header.cupsNumColors) + " colours do not match " + mapping->name;
    }
    const unsigned width = header.cupsWidth;
    const unsigned height = header.cupsHeight;
    if (width == 0) return "width 0";
    if (height == 0) return "height 0";
    if (width > static_cast<unsigned>(limits.maxWidth)) {
        return "width " + std::to_string(width) + " is beyond the " + std::to_string(limits.maxWidth) +
               " pixels a line can take";
    }
    if (height > static_cast<unsigned>(limits.maxHeight)) {
        return "height " + std::to_string(height) + " is beyond the " + std::to_string(limits.maxHeight) +
               " lines a page can take";
    }
    const std::uint64_t lineBytes = std::uint64_t{width} * channels * (bits / 8);
    if (header.cupsBytesPerLine != lineBytes) {
        return std::to_string(header.cupsBytesPerLine) + " bytes per line do not match " +
               std::to_string(width) + " pixels of " + mapping->name + " at " + std::to_string(bits) +
               " bits (" + std::to_string(lineBytes) + ")";
    }
    if (header.HWResolution[0] > kMaxResolution || header.HWResolution[1] > kMaxResolution) {
        return "resolution " + std::to_string(header.HWResolution[0]) + " x " +
               std::to_string(header.HWResolution[1]) + " dpi is beyond " + std::to_string(kMaxResolution);
    }
    if (header.NumCopies > static_cast<unsigned>(std::numeric_limits<int>::max())) {
        return std::to_string(header.NumCopies) + " copies";
    }
    return {};
}

}  // namespace

// The descriptor as libcups reads it, with what the document needs to tell
// a clean end of the stream from a truncated one: libcups reports both as a
// failed header read.
struct CupsRasterDocument::Reader {
    int fd = -1;
    const volatile std::sig_atomic_t *stop = nullptr;
    cups_raster_t *raster = nullptr;
    std::uint64_t delivered = 0;  // bytes handed to libcups
    unsigned char sync[4] = {};   // the stream's first bytes
    bool compressed = false;      // libcups reads ahead into its own buffer
    bool endSeen = false;         // a read since the last Mark() found the end of the input
    bool everEnded = false;       // a read found the end of the input
    int readErrno = 0;            // a read failed with this
    bool stopped = false;         // a read was interrupted while the stop flag was set

    // Of the reads made since the last Mark(): the first one's request and
    // result.
    bool marked = false;
    std::size_t firstAsk = 0;
    ssize_t firstGot = -2;

    void Mark() {
        marked = true;
        firstAsk = 0;
        firstGot = -2;
        endSeen = false;
    }

    // The input is read in blocks of kBlockBytes (a line per read() would be
    // a system call per line) and handed to libcups as it asks.
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    static constexpr int kStopPollMilliseconds = 50;
    std::vector<unsigned char> block;
    std::size_t blockStart = 0;
    std::size_t blockEnd = 0;
    bool fdEnded = false;  // the descriptor's read found the end

    // Waits until the descriptor can be read or the stop flag is set (a
    // signal interrupts only the thread it is delivered to, which need not
    // be the one reading); false when stopped.
    bool AwaitInput() {
        if (stop == nullptr) return true;
        pollfd ready{fd, POLLIN, 0};
        while (*stop == 0) {
            if (::poll(&ready, 1, kStopPollMilliseconds) != 0) return true;
        }
        stopped = true;
        return false;
    }

    // One read() of the descriptor into the block; its result.
    ssize_t FillBlock() {
        if (block.empty()) block.resize(kBlockBytes);
        if (!AwaitInput()) return -1;
        ssize_t got = 0;
        for (;;) {
            got = ::read(fd, block.data(), block.size());
            if (got >= 0 || errno != EINTR) break;
            if (stop != nullptr && *stop != 0) {
                stopped = true;
                break;
            }
        }
        if (got < 0 && !stopped) readErrno = errno;
        if (got == 0) fdEnded = true;
        blockStart = 0;
        blockEnd = got > 0 ? static_cast<std::size_t>(got) : 0;
        return got;
    }

    ssize_t Read(unsigned char *buffer, std::size_t length) {
        ssize_t got = 0;
        if (blockStart == blockEnd && !fdEnded) got = FillBlock();
        if (blockStart < blockEnd) {
            const std::size_t handed = std::min(length, blockEnd - blockStart);
            std::memcpy(buffer, block.data() + blockStart, handed);
            blockStart += handed;
            got = static_cast<ssize_t>(handed);
        } else if (fdEnded) {
            got = 0;
        }
        if (got == 0) endSeen = everEnded = true;
        if (got > 0) {
            for (std::size_t i = 0; delivered + i < sizeof sync && i < static_cast<std::size_t>(got); ++i) {
                sync[delivered + i] = buffer[i];
            }
            delivered += static_cast<std::uint64_t>(got);
        }
        if (marked && firstGot == -2) {
            firstAsk = length;
            firstGot = got;
        }
        return got;
    }

    static ssize_t Callback(void *context, unsigned char *buffer, std::size_t length) {
        return static_cast<Reader *>(context)->Read(buffer, length);
    }

    // Whether a header read that failed found the stream at its end between
    // pages: its first read found nothing, and libcups held nothing of the
    // header already (uncompressed streams are never read ahead; compressed
    // ones ask for a whole header only when nothing of it is buffered).
    bool CleanEnd() const {
        if (firstGot != 0 || !Problem().empty()) return false;
        return !compressed || firstAsk == sizeof(cups_page_header2_t);
    }

    // Why a header read failed that was not a clean end.
    std::string HeaderProblem() const {
        if (std::string problem = Problem(); !problem.empty()) return problem;
        if (endSeen) return "the raster ends inside the page header (truncated)";
        return "libcups refused the page header (a height of 0, or bits per pixel or bytes per line that do "
               "not match the width and depth)";
    }

    std::string Problem() const {
        if (stopped) return "stopped";
        if (readErrno != 0) return std::string("cannot read the raster: ") + std::strerror(readErrno);
        return {};
    }
};

CupsRasterPage::CupsRasterPage(CupsRasterDocument &document, int number, const RasterPageFacts &facts,
                               const SourceFormat &format, bool cmykByteRows, bool lightByteRows)
    : document_(document),
      number_(number),
      facts_(facts),
      format_(format),
      cmykByteRows_(cmykByteRows),
      lightByteRows_(lightByteRows) {}

bool CupsRasterPage::ReadRow(int y, std::string &error) {
    CupsRasterDocument &document = document_;
    if (!document.failure_.empty()) {
        error = document.failure_;
        return false;
    }
    if (y != document.nextRow_ || document.pagesRead_ != number_) {
        error = "raster page " + std::to_string(number_) + ": row " + std::to_string(y) +
                " asked for out of order";
        return false;
    }
    return document.ReadLine(error);
}

bool CupsRasterPage::Row(int y, std::uint16_t *samples, std::string &error) {
    if (!ReadRow(y, error)) return false;
    document_.ConvertLine(samples);
    return true;
}

const std::uint8_t *CupsRasterPage::CmykByteRow(int y, std::string &error) {
    if (!cmykByteRows_) return PageSource::CmykByteRow(y, error);
    if (!ReadRow(y, error)) return nullptr;
    return document_.line_.data();
}

const std::uint8_t *CupsRasterPage::LightByteRow(int y, std::string &error) {
    if (!lightByteRows_) {
        error = "row " + std::to_string(y) + ": the page has no 8-bit RGB or grey rows";
        return nullptr;
    }
    if (!ReadRow(y, error)) return nullptr;
    return document_.line_.data();
}

CupsRasterDocument::CupsRasterDocument(int fd, const RasterLimits &limits)
    : reader_(std::make_unique<Reader>()), limits_(limits) {
    reader_->fd = fd;
    reader_->stop = limits.stop;
}

bool CupsRasterDocument::InputEnded() const {
    return reader_->everEnded;
}

CupsRasterDocument::~CupsRasterDocument() {
    if (reader_->raster != nullptr) cupsRasterClose(reader_->raster);
}

bool CupsRasterDocument::Fail(std::string message, std::string &error) {
    failure_ = std::move(message);
    error = failure_;
    return false;
}

bool CupsRasterDocument::Open(std::string &error) {
    opened_ = true;
    reader_->raster = cupsRasterOpenIO(&Reader::Callback, reader_.get(), CUPS_RASTER_READ);
    if (reader_->raster != nullptr) {
        reader_->compressed = IsCompressedSync(reader_->sync);
        return true;
    }
    if (const std::string problem = reader_->Problem(); !problem.empty()) return Fail(problem, error);
    if (reader_->delivered == 0) return Fail("no raster data: the input is empty", error);
    return Fail("not a CUPS raster stream (no raster sync word at its start)", error);
}

bool CupsRasterDocument::ReadLine(std::string &error) {
    const std::size_t bytes = line_.size();
    if (cupsRasterReadPixels(reader_->raster, line_.data(), static_cast<unsigned>(bytes)) == bytes) {
        ++nextRow_;
        return true;
    }
    std::string problem = reader_->Problem();
    if (problem.empty()) problem = "the raster ends inside the page (truncated)";
    return Fail("raster page " + std::to_string(pagesRead_) + ", row " + std::to_string(nextRow_ + 1) +
                    " of " + std::to_string(layout_.height) + ": " + problem,
                error);
}

bool CupsRasterDocument::SkipRestOfPage(std::string &error) {
    while (nextRow_ < layout_.height) {
        if (!ReadLine(error)) return false;
    }
    return true;
}

void CupsRasterDocument::ConvertLine(std::uint16_t *samples) const {
    const PageLayout &layout = layout_;
    if (!layout.banded && layout.bytesPerSample == 1) {
        ConvertChunkedLine(samples);
        return;
    }
    // Each output channel is gathered from its stream channel with a fixed
    // stride: the pixel's samples side by side (chunked) or each colour's
    // line in turn (banded).
    const std::size_t width = static_cast<std::size_t>(layout.width);
    const std::size_t outputStride = static_cast<std::size_t>(layout.outputChannels);
    const std::size_t sourceStride = layout.banded ? 1 : static_cast<std::size_t>(layout.channels);
    for (int out = 0; out < layout.outputChannels; ++out) {
        std::uint16_t *target = samples + out;
        const int from = layout.from[static_cast<std::size_t>(out)];
        if (from < 0) {
            for (std::size_t x = 0; x < width; ++x) target[x * outputStride] = 0;
            continue;
        }
        const std::size_t first =
            layout.banded ? static_cast<std::size_t>(from) * width : static_cast<std::size_t>(from);
        if (layout.bytesPerSample == 1) {
            const std::uint8_t *source = line_.data() + first;
            for (std::size_t x = 0; x < width; ++x) target[x * outputStride] = source[x * sourceStride];
        } else {
            // libcups has put 16-bit samples in this machine's byte order.
            const std::uint8_t *source = line_.data() + first * 2;
            for (std::size_t x = 0; x < width; ++x) {
                std::uint16_t sample = 0;
                std::memcpy(&sample, source + x * sourceStride * 2, sizeof sample);
                target[x * outputStride] = sample;
            }
        }
    }
}

void CupsRasterDocument::ConvertChunkedLine(std::uint16_t *samples) const {
    // Chunked 8-bit, the form Ghostscript writes for qzout: one pass over
    // the line; samples in the page source's order widen as they are.
    const PageLayout &layout = layout_;
    const std::uint8_t *source = line_.data();
    const std::size_t width = static_cast<std::size_t>(layout.width);
    if (layout.inOrder) {
        const std::size_t count = width * static_cast<std::size_t>(layout.channels);
        for (std::size_t i = 0; i < count; ++i) samples[i] = source[i];
        return;
    }
    const auto channels = static_cast<std::size_t>(layout.channels);
    const auto outputs = static_cast<std::size_t>(layout.outputChannels);
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t *pixel = source + x * channels;
        std::uint16_t *target = samples + x * outputs;
        for (std::size_t out = 0; out < outputs; ++out) {
            const int from = layout.from[out];
            target[out] = from < 0 ? std::uint16_t{0} : pixel[from];
        }
    }
}

std::unique_ptr<CupsRasterPage> CupsRasterDocument::NextRasterPage(std::string &error) {
    if (!failure_.empty()) {
        error = failure_;
        return nullptr;
    }
    if (!opened_ && !Open(error)) return nullptr;
    if (pagesRead_ > 0 && !SkipRestOfPage(error)) return nullptr;

    const int number = pagesRead_ + 1;
    const std::string page = "raster page " + std::to_string(number) + ": ";
    cups_page_header2_t header;
    reader_->Mark();
    if (cupsRasterReadHeader2(reader_->raster, &header) == 0) {
        if (reader_->CleanEnd()) {
            if (number == 1) Fail("no page in the raster stream", error);
            return nullptr;
        }
        Fail(page + reader_->HeaderProblem(), error);
        return nullptr;
    }
    if (const std::string refusal = RefusalOf(header, limits_); !refusal.empty()) {
        Fail(page + refusal, error);
        return nullptr;
    }

    const SpaceMapping &mapping = *FindSpace(Code(header.cupsColorSpace));
    PageLayout layout;
    layout.width = static_cast<int>(header.cupsWidth);
    layout.height = static_cast<int>(header.cupsHeight);
    layout.channels = mapping.channels;
    layout.bytesPerSample = static_cast<int>(header.cupsBitsPerColor / 8);
    layout.banded = Code(header.cupsColorOrder) == kBandedOrder;
    layout.from = mapping.from;
    layout.outputChannels = ChannelsOf(mapping.space);
    layout.inOrder = layout.outputChannels == layout.channels;
    for (int channel = 0; channel < layout.outputChannels; ++channel) {
        layout.inOrder = layout.inOrder && layout.from[static_cast<std::size_t>(channel)] == channel;
    }
    layout_ = layout;
    line_.assign(header.cupsBytesPerLine, 0);
    line_.shrink_to_fit();
    nextRow_ = 0;
    pagesRead_ = number;

    const RasterPageFacts facts = FactsOf(header);
    const SourceFormat format{facts.width, facts.height,  facts.dpiX,
                              facts.dpiY,  mapping.space, facts.bitsPerColour};
    return std::unique_ptr<CupsRasterPage>(
        new CupsRasterPage(*this, number, facts, format, layout.CmykBytes(), layout.LightBytes()));
}

}  // namespace qzout
