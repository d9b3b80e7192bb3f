// SPDX-License-Identifier: Apache-2.0
// A CUPS raster stream as a document source: pages read one at a time
// through libcups from a file descriptor (standard input of a CUPS filter,
// or the pipe from a Ghostscript run), each page's rows read as they are
// asked for.
//
// Every page header is checked before anything is allocated for it (libcups
// itself only reserves, untouched, a line's worth when it reads a header): the
// size against the caller's limits, the colour space, depth and colour
// order against what the host renders, the bytes per line against the
// width and depth. Memory is one line of the stream and one line of
// samples, whatever the page size; the stream's lines are never gathered.
//
// Accepted: colour spaces CMYK, KCMY, RGB, sRGB, K (black), W and sW
// (grey), 8 or 16 bits per colour, chunked (pixel by pixel) or banded (each
// line colour by colour) order, compressed or not (libcups decompresses and
// hands 16-bit samples over in this machine's byte order).
// Planar order (each colour's whole page in turn) is refused: it would need
// the whole page in memory.
//
// How the colour spaces reach the page source's: CMYK and KCMY become
// kCmyk (KCMY reordered); RGB and sRGB kRgb; W and sW kGrey; K, which asks
// for black ink alone, becomes kCmyk with no cyan, magenta or yellow, so
// that a job with a black plane prints it in black ink only, never as a
// composite grey.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/sources/page_source.h"

namespace qzout {

struct RasterLimits {
    int maxWidth = 0;   // pixels; a wider page is refused
    int maxHeight = 0;  // lines; a taller page is refused
    // When set and the flag becomes non-zero (a signal handler's), a read
    // that a signal interrupts fails ("stopped") instead of going on.
    const volatile std::sig_atomic_t *stop = nullptr;
};

// What a page header says, in the units CUPS gives: everything a filter
// takes from the page besides its pixels.
struct RasterPageFacts {
    int width = 0;   // cupsWidth, pixels
    int height = 0;  // cupsHeight, lines
    int dpiX = 0;    // HWResolution
    int dpiY = 0;
    std::array<unsigned, 2> pageSize{};      // PageSize, points (width, length)
    std::array<float, 2> exactPageSize{};    // cupsPageSize, points
    std::array<unsigned, 4> imagingBox{};    // ImagingBoundingBox: left, bottom, right, top, points
    std::array<float, 4> exactImagingBox{};  // cupsImagingBBox, points
    std::array<unsigned, 2> margins{};       // Margins: left, bottom, points
    int copies = 1;                          // NumCopies (0 in the header: 1)
    bool collate = false;                    // Collate
    bool duplex = false;                     // Duplex
    bool tumble = false;                     // Tumble
    unsigned mediaPosition = 0;              // MediaPosition
    unsigned mediaTypeCode = 0;              // cupsMediaType
    unsigned compression = 0;                // cupsCompression
    unsigned rowCount = 0;                   // cupsRowCount, cupsRowFeed, cupsRowStep
    unsigned rowFeed = 0;
    unsigned rowStep = 0;
    std::array<unsigned, 16> integers{};  // cupsInteger[0 .. 15]
    std::array<float, 16> reals{};        // cupsReal[0 .. 15]
    std::array<std::string, 16> strings;  // cupsString[0 .. 15]
    std::string pageSizeName;             // cupsPageSizeName
    std::string mediaClass;               // MediaClass
    std::string mediaColour;              // MediaColor
    std::string mediaType;                // MediaType
    std::string outputType;               // OutputType
    std::string renderingIntent;          // cupsRenderingIntent
    unsigned colourSpaceCode = 0;         // cupsColorSpace as CUPS numbers it
    int bitsPerColour = 0;                // cupsBitsPerColor: 8 or 16
    int colourOrder = 0;                  // cupsColorOrder: 0 chunked, 1 banded
};

class CupsRasterDocument;

// One page of the stream. It reads from its document's stream, so it must
// be released before the document; a page released before its last row is
// skipped over when the next page is asked for.
class CupsRasterPage final : public PageSource {
public:
    const SourceFormat &Format() const override { return format_; }
    const RasterPageFacts &Facts() const { return facts_; }
    // The page's number in the stream, from 1.
    int Number() const { return number_; }

    // Row y (rows in order 0, 1, 2, ...) as width x channels samples of the
    // page's colour space, at its depth (0 .. 255 or 0 .. 65535). False with
    // a message naming the page and row when the stream ends or fails
    // before the row is whole, or when rows are asked for out of order.
    bool Row(int y, std::uint16_t *samples, std::string &error) override;

    // CMYK at 8 bits in chunked order (the form Ghostscript writes) gives
    // its rows as the stream's own bytes, the line libcups has just read.
    bool HasCmykByteRows() const override { return cmykByteRows_; }
    const std::uint8_t *CmykByteRow(int y, std::string &error) override;

    // RGB and grey at 8 bits in chunked order give their rows the same way:
    // the stream's own line, width x 3 (red, green, blue) or width bytes
    // (grey), 0 black and 255 white, valid until the next row is read. Null
    // with a message as Row, or when the page has no such rows.
    bool HasLightByteRows() const { return lightByteRows_; }
    const std::uint8_t *LightByteRow(int y, std::string &error);

private:
    friend class CupsRasterDocument;
    CupsRasterPage(CupsRasterDocument &document, int number, const RasterPageFacts &facts,
                   const SourceFormat &format, bool cmykByteRows, bool lightByteRows);
    // Reads row y's line into the document; false with a message as Row.
    bool ReadRow(int y, std::string &error);

    CupsRasterDocument &document_;
    int number_;
    RasterPageFacts facts_;
    SourceFormat format_;
    bool cmykByteRows_;
    bool lightByteRows_;
};

class CupsRasterDocument final : public DocumentSource {
public:
    // Reads the stream from `fd`, which stays the caller's (it is not
    // closed) and must stay open while the document lives.
    CupsRasterDocument(int fd, const RasterLimits &limits);
    ~CupsRasterDocument() override;
    CupsRasterDocument(const CupsRasterDocument &) = delete;
    CupsRasterDocument &operator=(const CupsRasterDocument &) = delete;

    // The next page; null at the stream's clean end (error left empty), or
    // null with a message when the stream is not CUPS raster, ends inside a
    // header or a page, or a header is refused ("raster page 2: width 0").
    // After a failure every later call fails the same way.
    std::unique_ptr<CupsRasterPage> NextRasterPage(std::string &error);
    std::unique_ptr<PageSource> NextPage(std::string &error) override { return NextRasterPage(error); }

    // The pages read so far (headers accepted).
    int PagesRead() const { return pagesRead_; }

    // Whether a read has found the end of the input (the writer closed its
    // end, or the file ended): a failure then is the writer's, not a
    // refusal of what it wrote.
    bool InputEnded() const;

    struct Reader;  // the descriptor as libcups reads it

private:
    friend class CupsRasterPage;
    bool Open(std::string &error);
    bool SkipRestOfPage(std::string &error);
    bool ReadLine(std::string &error);
    void ConvertLine(std::uint16_t *samples) const;
    void ConvertChunkedLine(std::uint16_t *samples) const;
    bool Fail(std::string message, std::string &error);

    std::unique_ptr<Reader> reader_;
    RasterLimits limits_;
    int pagesRead_ = 0;
    bool opened_ = false;
    std::string failure_;  // once set, every later call fails with it

    // The page being read: its geometry as the conversion needs it.
    struct PageLayout {
        int width = 0;
        int height = 0;
        int channels = 0;           // of the stream's colour space
        int bytesPerSample = 1;     // 1 or 2
        bool banded = false;        // each line colour by colour
        std::array<int, 4> from{};  // stream channel of each output channel; -1: zero
        int outputChannels = 0;     // of the page source's colour space
        bool inOrder = false;       // each output channel is the stream's channel of its index

        // The stream's lines are the page source's 8-bit CMYK rows as they are.
        bool CmykBytes() const { return inOrder && !banded && bytesPerSample == 1 && outputChannels == 4; }
        // They are the page source's 8-bit RGB or grey rows as they are.
        bool LightBytes() const { return inOrder && !banded && bytesPerSample == 1 && outputChannels != 4; }
    };
    PageLayout layout_;
    int nextRow_ = 0;
    std::vector<std::uint8_t> line_;  // one line of the stream, cupsBytesPerLine bytes
};

}  // namespace qzout
