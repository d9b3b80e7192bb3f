// SPDX-License-Identifier: Apache-2.0
// Reads a printer command stream back: checks every command's framing and
// parameters, the order of commands on each page, the band data (line ends,
// run-length records, lengths) and the plane packing, and decodes every
// band into per-plane level values placed on the page's lines.
//
// A stream is the commands back to back. A page is: ESC ( I, ESC ( J, an
// optional ESC ( r, then groups of [ESC ( e ...] [ESC ( L] ESC ( F x
// planes, the skips only before a band with data, the plane list only
// before the page's first band with data. Band data is, per line, run-length
// records ending with 0x80; the empty form (length 0) is a band without
// lines.
//
// Fault offsets: the byte at which the stream stops making sense. A
// command cut short by the end of the stream is reported at the offset
// where that command starts; a wrong byte inside a command at that byte; a
// run-length record that runs past its command at the record's control
// byte; a missing command (for example the stream ending inside a band, or
// a skip followed by a new page) at the offset where it should have stood.
//
// The stream alone does not tell how a plane's bytes carry pixels (six
// planes may be six-level, five-level or mixed), so decoding takes the
// print mode's plane formats.
#pragma once

#include "tools/modes/print_modes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qzout {

struct PlaneDecodeFormat {
    qz::ConversionKind kind = qz::ConversionKind::kPlain;
    int bitsPerPixel = 1;  // plain planes: 1, 2, 4 or 8
    int levels = 2;        // a plain plane's level above levels - 1 is a fault
};

struct DecodeFormat {
    int planeCount = 1;
    std::array<PlaneDecodeFormat, kMaxPlanes> planes{};
    int width = 0;  // pixels; ink beyond it is a fault. 0: the widest printer line, kMaxDecodedLine
};

// The widest line a printer stream carries, in pixels: the library takes
// lines of at most 32767 pixels. Ink at this pixel or beyond is a fault.
inline constexpr int kMaxDecodedLine = 32767;

// The decode format of a job of `format` whose pages are `width` pixels
// wide (0: no limit).
DecodeFormat MakeDecodeFormat(const JobFormat &format, int width);

struct StreamCommand {
    std::size_t offset = 0;
    char letter = 0;           // I J r e L F
    std::uint16_t length = 0;  // parameter bytes
    int page = 0;              // 0-based
    int value = 0;        // I: its parameter; J: band height; r: mode byte; e: blank bands; F: plane index
    std::string letters;  // L: the plane letters; F: its plane's letter
    int lines = 0;        // F: lines carried (0 for the empty form)
    std::int64_t firstLine = 0;  // F: the page line its band starts at
};

struct DecodedBand {
    std::int64_t firstLine = 0;
    // [plane][slot]: one level per pixel from pixel 0; pixels past the end
    // are blank.
    std::vector<std::vector<std::vector<std::uint8_t>>> planes;
};

struct StreamFault {
    std::size_t offset = 0;
    std::string message;
};

// What the decoder hands on while it reads, in stream order.
class StreamObserver {
public:
    virtual ~StreamObserver() = default;
    // Every complete command that is in order and valid; a band data
    // command once its lines are decoded.
    virtual void OnCommand(const StreamCommand &command) { (void)command; }
    // A band with data of page `page` (0-based), once every plane of it is
    // decoded. The band is the decoder's: valid during the call only.
    virtual void OnBand(int page, const DecodedBand &band) {
        (void)page;
        (void)band;
    }
};

// Counts of what the decoder has read so far.
struct StreamTotals {
    std::uint64_t bytes = 0;
    std::uint64_t commands = 0;  // complete, valid commands
    int pages = 0;
    std::uint64_t bandsWithData = 0;
    std::uint64_t blankBandsSkipped = 0;
    int planeCount = 0;  // from the plane lists (0 when none)
    int bandHeight = 0;  // of the job (0 before the first ESC ( J)
    int widestLine = 0;  // pixels of the longest decoded line
    // The most lines a page reaches: up to the end of its last band with data.
    std::int64_t longestPage = 0;
    // The ink's own extent, which the page's size bounds: pixels up to the
    // last inked pixel of any line (a packed byte's blank pixels after it
    // left out), and lines up to the last inked line of any page (a last
    // band's blank lines left out). 0 when no pixel is inked.
    int inkWidth = 0;
    std::int64_t inkLines = 0;
};

// Checks and decodes a stream as it arrives, in constant memory: it holds
// at most one command (up to 65540 bytes) of the stream and one band of
// decoded lines, each line at most 32767 pixels (ink beyond that pixel, or
// beyond the decode format's width, is a fault). Stops at the first fault.
class StreamDecoder {
public:
    explicit StreamDecoder(const DecodeFormat &format, StreamObserver *observer = nullptr);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    // Takes the next bytes of the stream, handing on what they complete.
    // False once a fault has been found; later bytes are not looked at.
    bool Feed(std::span<const std::uint8_t> bytes);
    // The stream ends after the bytes fed: checks that it may end there.
    // True when the whole stream is well formed.
    bool Finish();

    const std::optional<StreamFault> &Fault() const;
    const StreamTotals &Totals() const;

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};

// ---- the whole stream at once: for small streams (tests, fuzzing) ----

struct DecodedPage {
    std::size_t offset = 0;  // of its ESC ( I
    int bandHeight = 0;
    int pageMode = -1;  // the mode byte of ESC ( r; -1: none
    std::string planeLetters;
    std::vector<DecodedBand> bands;  // bands with data, in page order
    std::int64_t lineCount = 0;      // lines up to the end of the last band with data

    // The levels of `plane` on page line `line`; null when no band with
    // data covers the line (the line is blank).
    const std::vector<std::uint8_t> *LineLevels(int plane, std::int64_t line) const;
};

struct DecodedStream {
    std::vector<StreamCommand> commands;  // every complete, valid command before the fault
    std::vector<DecodedPage> pages;
    std::optional<StreamFault> fault;  // the first fault; none: the stream is well formed
    int widestLine = 0;                // pixels of the longest decoded line
    int planeCount = 0;                // from the plane lists (0 when none)
};

// Checks and decodes `stream` with the plane formats of `format`, keeping
// every command and decoded band. Never reads outside `stream`; stops at
// the first fault.
DecodedStream DecodeStream(std::span<const std::uint8_t> stream, const DecodeFormat &format);

// The pixels (p0, p1) of a five-level pair code (0 .. 31); false for the
// codes that are never written (21 .. 23, 28 .. 31).
bool FiveLevelPair(int code, std::uint8_t &first, std::uint8_t &second);

// One line of a command for people, for example
// "        37  F  band data, plane C: 1234 bytes, 16 lines, band from line 0".
std::string DescribeCommand(const StreamCommand &command);

}  // namespace qzout
