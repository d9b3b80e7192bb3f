/*
 * Reads a printer command stream back into pages, bands and pixel levels, stopping at the first
 * fault. Decoder walks the stream once: it splits off a command, tests it against the place
 * reached on the page and hands it to the handler for its letter, which checks the parameters and,
 * if need be, moves the place on. Band data is unpacked in two stages, run-length records to bytes
 * and bytes to levels, and a bad level is traced back to its stream offset. The free functions
 * build the decode format, find a decoded line and put a command into words.
 */
#include "tools/inspect/stream_decoder.h"

#include <algorithm>
#include <cstdio>

namespace qzout {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kParen = 0x28;
// Does two jobs as a control byte: it ends a line, and it divides literal records (below it) from
// repeat records (above it).
constexpr std::uint8_t kLineEnd = 0x80;
constexpr std::size_t kCommandHead = 5;  // ESC ( letter, two length bytes
constexpr int kMaxSkip = 32767;
constexpr std::uint8_t kPageModeLetter = 0x62;  // 'b'

// The mask keeps the text to four characters and its terminator, well inside the buffer.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::string CommandName(char letter) {
    switch (letter) {
        case 'I':
            return "ESC ( I (band header)";
        case 'J':
            return "ESC ( J (band height)";
        case 'r':
            return "ESC ( r (page mode)";
        case 'e':
            return "ESC ( e (skip)";
        case 'L':
            return "ESC ( L (plane list)";
        case 'F':
            return "ESC ( F (band data)";
        default:
            return "command";
    }
}

// A letter accepted here also needs its case in CommandName, InOrder and the switch in Command,
// whose default decodes the command as band data.
bool KnownLetter(std::uint8_t letter) {
    return letter == 'I' || letter == 'J' || letter == 'r' || letter == 'e' || letter == 'L' || letter == 'F';
}

// Where the page stands: what may come next.
enum class PagePlace {
    kBetweenPages,  // a new page (ESC ( I) or the end
    kAfterHeader,   // ESC ( J
    kAfterHeight,   // page mode, skip, plane list, band data, new page, end
    kInPage,        // skip, band data, plane list (if none yet), new page, end
    kAfterSkip,     // skip, plane list (if none yet), band data
    kInBand,        // band data of the next plane
};

// Holds the state of one pass over a stream. place_ says which command may come next, lineCursor_
// which page line the next band starts on, and planeInBand_ which plane's data is due. The plane
// count and band height last for the whole job, while the line cursor and planeListSeen_ start
// afresh with each page. An object serves for one Run, which moves the result out.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> stream, const DecodeFormat &format)
        : stream_(stream), format_(format) {}

    DecodedStream Run() {
        while (at_ < stream_.size() && !result_.fault) Command();
        if (!result_.fault) CheckEnd();
        return std::move(result_);
    }

private:
    void Fault(std::size_t offset, std::string message) {
        // The first fault stays; a later one does not replace it, so the offset reported is where
        // decoding went wrong first.
        if (!result_.fault) result_.fault = StreamFault{offset, std::move(message)};
    }

    void Command() {
        const std::size_t start = at_;
        const std::size_t left = stream_.size() - start;
        // The head is checked byte by byte before its length, so that a wrong byte near the end is
        // named as such. A tail of 1B 41 is reported for the 41, while a tail of 1B 28 is reported
        // as cut short after 2 bytes.
        if (stream_[start] != kEsc)
            return Fault(start, "expected ESC (0x1B) to begin a command, found " + Hex(stream_[start]));
        if (left >= 2 && stream_[start + 1] != kParen) {
            return Fault(start + 1, "expected '(' (0x28) after ESC, found " + Hex(stream_[start + 1]));
        }
        if (left >= 3 && !KnownLetter(stream_[start + 2])) {
            return Fault(start + 2, "unknown command letter " + Hex(stream_[start + 2]));
        }
        if (left < kCommandHead) {
            return Fault(start, "command cut short: the stream ends " + std::to_string(left) +
                                    " bytes into a command head of 5 bytes");
        }
        StreamCommand command;
        command.offset = start;
        command.letter = static_cast<char>(stream_[start + 2]);
        // Low byte first: 2C 01 is 0x012C, 300 parameter bytes. The count of a skip command is
        // stored the other way round.
        command.length = static_cast<std::uint16_t>(stream_[start + 3] | stream_[start + 4] << 8);
        command.page = static_cast<int>(result_.pages.size()) - (place_ == PagePlace::kBetweenPages ? 0 : 1);
        // The head is known to be complete here, so the subtraction cannot wrap below zero.
        if (left - kCommandHead < command.length) {
            return Fault(start, CommandName(command.letter) + " cut short: it declares " +
                                    std::to_string(command.length) + " parameter bytes, the stream holds " +
                                    std::to_string(left - kCommandHead));
        }
        // The handlers read the parameters through params_ and report faults through paramsAt_,
        // the stream offset of params_[0]. Both must be set before a handler runs.
        params_ = stream_.subspan(start + kCommandHead, command.length);
        paramsAt_ = start + kCommandHead;
        at_ = start + kCommandHead + command.length;
        if (!InOrder(command)) return;
        switch (command.letter) {
            case 'I':
                BandHeader(command);
                break;
            case 'J':
                BandHeight(command);
                break;
            case 'r':
                PageMode(command);
                break;
            case 'e':
                Skip(command);
                break;
            case 'L':
                PlaneList(command);
                break;
            // Only 'F' is left here, because KnownLetter has turned away other letters.
            default:
                BandData(command);
                break;
        }
        // A command is listed only after its handler has accepted it, so the list ends before the
        // faulty one. The pages may still hold part of what the faulty command decoded.
        if (!result_.fault) result_.commands.push_back(std::move(command));
    }

    // Whether `command` may stand here; reports the fault when not.
    bool InOrder(const StreamCommand &command) {
        const char letter = command.letter;
        const std::size_t offset = command.offset;
        // Returns false so that it can stand to the right of ||: it runs, and records the fault,
        // only when the letter did not match.
        const auto refuse = [&](const std::string &expected) {
            Fault(offset, "expected " + expected + ", found " + CommandName(letter));
            return false;
        };
        switch (place_) {
            case PagePlace::kBetweenPages:
                return letter == 'I' || refuse("ESC ( I (band header) to begin a page");
            case PagePlace::kAfterHeader:
                return letter == 'J' || refuse("ESC ( J (band height) after ESC ( I");
            case PagePlace::kAfterHeight:
            case PagePlace::kInPage:
                // PageMode moves the place on to kInPage, so a second page mode command meets this
                // test just as one after a band does.
                if (letter == 'r' && place_ == PagePlace::kInPage) {
                    Fault(offset, "page mode command out of place: it comes once, right after ESC ( J");
                    return false;
                }
                // planeListSeen_ is cleared by the band header, so each page needs its own plane
                // list before its first band data, even though the plane count holds for the job.
                if (letter == 'L' && planeListSeen_) {
                    Fault(offset,
                          "second plane list on the page; it comes only before the first band with data");
                    return false;
                }
                if (letter == 'F' && !planeListSeen_) {
                    Fault(offset, "band data before the page's plane list (ESC ( L)");
                    return false;
                }
                return letter == 'I' || letter == 'r' || letter == 'e' || letter == 'L' || letter == 'F' ||
                       refuse("a skip, plane list, band data or a new page");
            // Neither a new page nor, by CheckEnd, the end of the stream may follow a skip, so
            // blank bands at the foot of a page cannot be written as one. Skips may follow one
            // another, which lets a gap exceed 32767 bands.
            case PagePlace::kAfterSkip:
                if (letter == 'L' && planeListSeen_) {
                    Fault(offset,
                          "second plane list on the page; it comes only before the first band with data");
                    return false;
                }
                if (letter == 'F' && !planeListSeen_) {
                    Fault(offset, "band data before the page's plane list (ESC ( L)");
                    return false;
                }
                return letter == 'e' || letter == 'L' || letter == 'F' ||
                       refuse("band data after the skip command at offset " + std::to_string(lastSkipAt_));
            // Also the place right after a plane list, when planeInBand_ is 0: the list must be
            // followed at once by the data of the first plane.
            case PagePlace::kInBand:
                return letter == 'F' ||
                       refuse("ESC ( F (band data) of plane " + std::to_string(planeInBand_) + " of " +
                              std::to_string(planeCount_));
        }
        return false;
    }

    // Opens a new page and resets what belongs to a page. planeInBand_ needs no reset, because
    // InOrder lets no header in while a band is unfinished.
    void BandHeader(const StreamCommand &command) {
        // Offset 3 of a command is the first of its two length bytes, where a wrong length is
        // reported. The length must be tested before params_ is indexed.
        if (command.length != 1)
            return Fault(command.offset + 3,
                         "ESC ( I has parameter length " + std::to_string(command.length) + ", expected 1");
        if (params_[0] != 0x01)
            return Fault(paramsAt_, "ESC ( I parameter " + Hex(params_[0]) + ", expected 0x01");
        DecodedPage page;
        page.offset = command.offset;
        result_.pages.push_back(std::move(page));
        place_ = PagePlace::kAfterHeader;
        planeListSeen_ = false;
        lineCursor_ = 0;
    }

    void BandHeight(StreamCommand &command) {
        if (command.length != 1)
            return Fault(command.offset + 3,
                         "ESC ( J has parameter length " + std::to_string(command.length) + ", expected 1");
        const int height = params_[0];
        if (height != 8 && height != 16)
            return Fault(paramsAt_, "band height " + std::to_string(height) + ", expected 8 or 16");
        // The first page fixes the band height for the job, 0 standing for not yet known; later
        // pages must repeat it.
        if (jobBandHeight_ != 0 && height != jobBandHeight_) {
            return Fault(paramsAt_, "band height " + std::to_string(height) + " differs from the job's " +
                                        std::to_string(jobBandHeight_));
        }
        jobBandHeight_ = height;
        command.value = height;
        command.page = static_cast<int>(result_.pages.size()) - 1;
        result_.pages.back().bandHeight = height;
        place_ = PagePlace::kAfterHeight;
    }

    void PageMode(StreamCommand &command) {
        if (command.length != 2)
            return Fault(command.offset + 3,
                         "ESC ( r has parameter length " + std::to_string(command.length) + ", expected 2");
        if (params_[0] != kPageModeLetter)
            return Fault(paramsAt_, "ESC ( r parameter " + Hex(params_[0]) + ", expected 0x62 ('b')");
        const int mode = params_[1];
        // The byte is kept as it stands in the stream, not turned back into the page mode code of
        // the job settings.
        if (mode != 0x00 && mode != 0x01 && mode != 0x03)
            return Fault(paramsAt_ + 1,
                         "page mode byte " + Hex(params_[1]) + ", expected 0x00, 0x01 or 0x03");
        command.value = mode;
        result_.pages.back().pageMode = mode;
        place_ = PagePlace::kInPage;
    }

    void Skip(StreamCommand &command) {
        if (command.length != 2)
            return Fault(command.offset + 3,
                         "ESC ( e has parameter length " + std::to_string(command.length) + ", expected 2");
        // 01 02 is a skip of 258 bands. Two bytes can hold up to 65535, hence the upper limit
        // below.
        const int count = params_[0] << 8 | params_[1];  // high byte first
        if (count < 1 || count > kMaxSkip)
            return Fault(paramsAt_, "skip of " + std::to_string(count) + " bands, expected 1 to 32767");
        command.value = count;
        // A skip stores no band; it only moves the line on which the next one starts. Three bands
        // of 16 lines move it by 48. The 64-bit cursor leaves room for many long skips in a row.
        lineCursor_ += static_cast<std::int64_t>(count) * jobBandHeight_;
        lastSkipAt_ = command.offset;
        place_ = PagePlace::kAfterSkip;
    }

    void PlaneList(StreamCommand &command) {
        // The parameters are one letter for each plane, so the command's length is the number of
        // planes. A length of 0 is refused along with the other counts not listed.
        const int count = command.length;
        if (count != 1 && count != 4 && count != 6 && count != 7 && count != 8) {
            return Fault(command.offset + 3,
                         "plane list of " + std::to_string(count) + " planes, expected 1, 4, 6, 7 or 8");
        }
        const std::string letters(params_.begin(), params_.end());
        const std::string_view expected = PlaneLetters(count);
        // The letters must stand in the exact order PlaneLetters gives, as the data commands carry
        // no letter of their own and are told apart by position alone.
        for (int i = 0; i < count; ++i) {
            if (letters[static_cast<std::size_t>(i)] != expected[static_cast<std::size_t>(i)]) {
                return Fault(paramsAt_ + static_cast<std::size_t>(i),
                             "plane letter " + Hex(params_[static_cast<std::size_t>(i)]) + ", expected '" +
                                 std::string(1, expected[static_cast<std::size_t>(i)]) + "' of " +
                                 std::string(expected));
            }
        }
        // format_.planes is later indexed by plane number, so the stream and the print mode must
        // agree on the count before data is decoded.
        if (count != format_.planeCount) {
            return Fault(command.offset, "the plane list names " + std::to_string(count) + " planes (" +
                                             letters + "), the print mode has " +
                                             std::to_string(format_.planeCount) +
                                             ": give the print mode the stream was made with");
        }
        if (planeCount_ != 0 && count != planeCount_) {
            return Fault(command.offset, "plane list of " + std::to_string(count) +
                                             " planes, the job's has " + std::to_string(planeCount_));
        }
        planeCount_ = count;
        result_.planeCount = count;
        command.letters = letters;
        result_.pages.back().planeLetters = letters;
        planeListSeen_ = true;
        planeInBand_ = 0;
        place_ = PagePlace::kInBand;
    }

    // Takes the data of one plane. A band is spread over planeCount_ such commands in plane order:
    // the first opens the band, the last closes it and moves the line cursor on.
    void BandData(StreamCommand &command) {
        DecodedPage &page = result_.pages.back();
        const int height = page.bandHeight;
        if (planeInBand_ == 0) {
            DecodedBand band;
            band.firstLine = lineCursor_;
            band.planes.assign(static_cast<std::size_t>(planeCount_), {});
            page.bands.push_back(std::move(band));
        }
        // Taken after the push above, which may move the bands in memory.
        DecodedBand &band = page.bands.back();
        auto &slots = band.planes[static_cast<std::size_t>(planeInBand_)];
        command.value = planeInBand_;
        command.letters = std::string(1, PlaneLetters(planeCount_)[static_cast<std::size_t>(planeInBand_)]);
        command.firstLine = band.firstLine;
        // Each line starts as an empty vector. A command without parameters leaves them so, which
        // stands for a plane that is blank in this band.
        slots.assign(static_cast<std::size_t>(height), {});
        if (command.length != 0) {
            command.lines = DecodeBandLines(slots, height, planeInBand_);
            // On a fault the place and the plane number stay as they were, and the partly filled
            // band remains in the page.
            if (result_.fault) return;
        }
        ++planeInBand_;
        place_ = PagePlace::kInBand;
        if (planeInBand_ == planeCount_) {
            planeInBand_ = 0;
            lineCursor_ += height;
            page.lineCount = lineCursor_;
            place_ = PagePlace::kInPage;
        }
    }

    // Decodes the lines of one band data command into `slots`; returns the
    // number of lines (bandHeight when there is no fault).
    int DecodeBandLines(std::vector<std::vector<std::uint8_t>> &slots, int bandHeight, int plane) {
        std::size_t at = 0;
        int line = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> recordStarts;   // per record: index into bytes where it begins
        std::vector<std::size_t> recordOffsets;  // and its control byte's offset in the stream
        while (at < params_.size()) {
            // Tested before a further line is read, since `slots` has room for just bandHeight
            // lines.
            if (line == bandHeight) {
                Fault(paramsAt_ + at, "band data of plane " + std::to_string(plane) + " holds more than " +
                                          std::to_string(bandHeight) + " lines");
                return line;
            }
            const std::size_t lineAt = at;
            bytes.clear();
            recordStarts.clear();
            recordOffsets.clear();
            bool ended = false;
            while (at < params_.size()) {
                const std::uint8_t control = params_[at];
                // Only a byte in control position ends the line. An 0x80 inside a record is data,
                // because the branches below step over it. A line may consist of this byte alone
                // and then has no pixels.
                if (control == kLineEnd) {
                    ++at;
                    ended = true;
                    break;
                }
                // Bytes after the control byte; `at` is inside the span, so this does not wrap.
                const std::size_t remaining = params_.size() - at - 1;
                recordStarts.push_back(bytes.size());
                recordOffsets.push_back(paramsAt_ + at);
                if (control < kLineEnd) {
                    // Control values 0 to 127 announce 1 to 128 literal bytes: 02 is followed by 3
                    // bytes.
                    const std::size_t count = control + 1u;
                    if (remaining < count) {
                        Fault(paramsAt_ + at, "literal record of " + std::to_string(count) +
                                                  " bytes runs past the end of the band data (" +
                                                  std::to_string(remaining) + " bytes left)");
                        return line;
                    }
                    bytes.insert(bytes.end(), params_.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                 params_.begin() + static_cast<std::ptrdiff_t>(at + 1 + count));
                    at += 1 + count;
                } else {
                    // Control values 0x81 to 0xFF give 128 down to 2 copies of the next byte: FE
                    // 00 is 257 - 254 = 3 zero bytes.
                    const std::size_t count = 257u - control;
                    if (remaining < 1) {
                        Fault(paramsAt_ + at, "repeat record without its byte at the end of the band data");
                        return line;
                    }
                    bytes.insert(bytes.end(), count, params_[at + 1]);
                    at += 2;
                }
            }
            // The parameters ran out between two records. A line must not carry over into the next
            // command.
            if (!ended) {
                Fault(paramsAt_ + params_.size(), "line " + std::to_string(line) + " of plane " +
                                                      std::to_string(plane) +
                                                      " not ended by 0x80 before the end of the band data");
                return line;
            }
            std::size_t faultByte = 0;
            std::string message;
            // Records can cut across pixel groups freely, as levels are decoded only once the
            // bytes of the line are complete.
            if (!DecodeLevels(bytes, format_.planes[static_cast<std::size_t>(plane)],
                              slots[static_cast<std::size_t>(line)], faultByte, message)) {
                Fault(OffsetOfByte(faultByte, recordStarts, recordOffsets, lineAt),
                      message + ", plane " + std::to_string(plane) + " line " + std::to_string(line));
                return line;
            }
            // Taken after DecodeLevels, which cuts the padding when the page width is known.
            result_.widestLine =
                std::max(result_.widestLine, static_cast<int>(slots[static_cast<std::size_t>(line)].size()));
            ++line;
        }
        // Blank lines at the foot of a band must be present as bare 0x80 bytes; only a command
        // with no parameters may leave lines out.
        if (line < bandHeight) {
            Fault(paramsAt_ + params_.size(), "band data of plane " + std::to_string(plane) + " ends after " +
                                                  std::to_string(line) + " lines; the band height is " +
                                                  std::to_string(bandHeight));
        }
        return line;
    }

    // The stream offset of decoded byte `index` of a line.
    std::size_t OffsetOfByte(std::size_t index, const std::vector<std::size_t> &starts,
                             const std::vector<std::size_t> &offsets, std::size_t lineAt) const {
        // Without a record there would be nothing to step back to below.
        if (starts.empty()) return paramsAt_ + lineAt;
        // upper_bound finds the first record that begins after the byte, so the one before it
        // holds the byte. With starts 0, 3 and 10, byte 5 belongs to record 1. The first start is
        // 0, so there is one to step back to.
        const auto record =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) -
            1;
        const std::uint8_t control = stream_[offsets[record]];
        // In a literal record the byte has its own place: with the control byte at offset 40 and
        // the record starting at byte 3, byte 5 is at 40 + 1 + 2 = 43. Every copy of a repeat
        // record leads to the single byte after its control byte.
        return control < kLineEnd ? offsets[record] + 1 + (index - starts[record]) : offsets[record] + 1;
    }

    // The level values of a line's bytes. On a fault returns false with the
    // index of the offending byte.
    bool DecodeLevels(const std::vector<std::uint8_t> &bytes, const PlaneDecodeFormat &plane,
                      std::vector<std::uint8_t> &levels, std::size_t &faultByte, std::string &message) const {
        levels.clear();
        if (plane.kind == qz::ConversionKind::kPlain) {
            const int bits = plane.bitsPerPixel;
            // bitsPerPixel must be from 1 to 8, as it divides 8 here and perByte must not be 0.
            const int perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1u;
            levels.reserve(bytes.size() * static_cast<std::size_t>(perByte));
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                for (int k = 0; k < perByte; ++k) {
                    // The leftmost pixel is in the highest bits: with 2 bits per pixel, 0x1B gives
                    // the levels 0, 1, 2, 3.
                    const unsigned level = (bytes[i] >> (8 - bits * (k + 1))) & mask;
                    // The bits can hold more values than the plane has levels: a three-level plane
                    // at 2 bits refuses 3.
                    if (static_cast<int>(level) >= plane.levels) {
                        faultByte = i;
                        message = "level " + std::to_string(level) + " above the plane's top level " +
                                  std::to_string(plane.levels - 1);
                        return false;
                    }
                    levels.push_back(static_cast<std::uint8_t>(level));
                }
            }
        } else {
            // The other kinds put three pixels in a byte. A kind that is neither plain nor
            // six-level is read as five-level.
            levels.reserve(bytes.size() * 3);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                std::uint8_t pixels[3];
                if (!(plane.kind == qz::ConversionKind::kSixLevel
                          ? SixLevelByte(bytes[i], pixels, message)
                          : FiveLevelByte(bytes[i], pixels, message))) {
                    faultByte = i;
                    return false;
                }
                levels.insert(levels.end(), pixels, pixels + 3);
            }
        }
        // Comes last, because it needs the levels of the whole line to tell padding from ink.
        return CheckWidth(levels, bytes, plane, faultByte, message);
    }

    // Five-level: each byte is a pair code (bits 7 to 3) and a lone pixel
    // (bits 2 to 0): pixels (p0, p1, p2) or (p3, p4, p5) of its group.
    static bool FiveLevelByte(std::uint8_t byte, std::uint8_t pixels[3], std::string &message) {
        // Byte 0x9C has pair code 19, which gives 4 and 3, and 4 in its low bits: the pixels are
        // 4, 3, 4.
        if (!FiveLevelPair(byte >> 3, pixels[0], pixels[1])) {
            message = "five-level pair code " + std::to_string(byte >> 3) + " is never written";
            return false;
        }
        pixels[2] = byte & 7;
        if (pixels[2] > 4) {
            message = "five-level pixel " + std::to_string(pixels[2]) + " above 4";
            return false;
        }
        return true;
    }

    // Six-level: flags in bits 7, 6, 5 (level 3 or more), the base-3 digits
    // in bits 4 to 0 (9 x first + 3 x second + third).
    static bool SixLevelByte(std::uint8_t byte, std::uint8_t pixels[3], std::string &message) {
        const int digits = byte & 0x1F;
        // Three base-3 digits reach 26 at most (2, 2, 2), while five bits can hold 31.
        if (digits > 26) {
            message = "six-level digit value " + std::to_string(digits) + " above 26";
            return false;
        }
        // A flag adds 3 to its digit, giving levels 0 to 5. Byte 0xA5 has digit value 5, the
        // digits 0, 1, 2, and flags for the first and third pixel, so the pixels are 3, 1, 5.
        pixels[0] = static_cast<std::uint8_t>(3 * (byte >> 7 & 1) + digits / 9);
        pixels[1] = static_cast<std::uint8_t>(3 * (byte >> 6 & 1) + digits / 3 % 3);
        pixels[2] = static_cast<std::uint8_t>(3 * (byte >> 5 & 1) + digits % 3);
        return true;
    }

    // Checks and removes the pixels that fill up the last bytes of a line. At a width of 10 with
    // three pixels to a byte, four bytes give 12 levels; pixels 10 and 11 must be 0 and are cut
    // off. A shorter line stays short, and a width of 0 turns the check off.
    bool CheckWidth(std::vector<std::uint8_t> &levels, const std::vector<std::uint8_t> &bytes,
                    const PlaneDecodeFormat &plane, std::size_t &faultByte, std::string &message) const {
        const auto width = static_cast<std::size_t>(format_.width);
        if (width == 0 || levels.size() <= width) return true;
        for (std::size_t x = width; x < levels.size(); ++x) {
            if (levels[x] != 0) {
                const std::size_t pixelsPerByte = plane.kind == qz::ConversionKind::kPlain
                                                      ? static_cast<std::size_t>(8 / plane.bitsPerPixel)
                                                      : 3;
                // Leads from the pixel back to its byte: pixel 11 at three to a byte is in byte 3.
                faultByte = std::min(x / pixelsPerByte, bytes.size() - 1);
                message = "ink at pixel " + std::to_string(x) + ", beyond the page width of " +
                          std::to_string(width);
                return false;
            }
        }
        levels.resize(width);
        return true;
    }

    // Looks for a command still owed when the bytes run out, and reports it at the offset just
    // past the last byte. A page may end right after its band height, which makes it a page
    // without bands.
    void CheckEnd() {
        const std::size_t end = stream_.size();
        switch (place_) {
            case PagePlace::kAfterHeader:
                return Fault(end, "the stream ends after ESC ( I; ESC ( J (band height) is missing");
            case PagePlace::kAfterSkip:
                return Fault(end, "the stream ends after the skip command at offset " +
                                      std::to_string(lastSkipAt_) + "; band data must follow it");
            case PagePlace::kInBand:
                return Fault(end, "the stream ends inside a band: " + std::to_string(planeInBand_) + " of " +
                                      std::to_string(planeCount_) + " band data commands");
            default:
                return;
        }
    }

    std::span<const std::uint8_t> stream_;
    // Held by reference, so the format must outlive the decoder.
    const DecodeFormat &format_;
    DecodedStream result_;
    std::size_t at_ = 0;
    std::span<const std::uint8_t> params_;
    std::size_t paramsAt_ = 0;
    PagePlace place_ = PagePlace::kBetweenPages;
    bool planeListSeen_ = false;
    // 0 until the first plane list of the job.
    int planeCount_ = 0;
    int planeInBand_ = 0;
    int jobBandHeight_ = 0;
    std::int64_t lineCursor_ = 0;
    // Kept for the messages only.
    std::size_t lastSkipAt_ = 0;
};

}  // namespace

// Maps the 25 pairs of levels 0 to 4 to one code each. Codes 0 to 15 hold two levels below 4 as 4
// x first + second, so 14 is 3 and 2; codes from 16 up hold the pairs with a 4 in them. Codes 21
// to 23 and 28 and above return false and leave the outputs alone. `code` must not be negative.
bool FiveLevelPair(int code, std::uint8_t &first, std::uint8_t &second) {
    if (code < 16) {
        first = static_cast<std::uint8_t>(code / 4);
        second = static_cast<std::uint8_t>(code % 4);
    } else if (code < 20) {
        first = 4;
        second = static_cast<std::uint8_t>(code - 16);
    } else if (code == 20) {
        first = 4;
        second = 4;
    } else if (code >= 24 && code < 28) {
        // The first level is 0 to 3 here; the pair 4 and 4 has code 20.
        first = static_cast<std::uint8_t>(code - 24);
        second = 4;
    } else {
        return false;
    }
    return true;
}

DecodeFormat MakeDecodeFormat(const JobFormat &format, int width) {
    DecodeFormat decode;
    decode.planeCount = format.planeCount;
    decode.width = width;
    for (int plane = 0; plane < format.planeCount; ++plane) {
        const PlaneTraits &traits = format.planes[static_cast<std::size_t>(plane)];
        // The bits per pixel are shared by the planes, while the kind and the number of levels are
        // each plane's own.
        decode.planes[static_cast<std::size_t>(plane)] =
            PlaneDecodeFormat{traits.kind, format.bitsPerPixel, traits.levels};
    }
    return decode;
}

const std::vector<std::uint8_t> *DecodedPage::LineLevels(int plane, std::int64_t line) const {
    // Relies on the bands being in rising order of firstLine, which holds because the line cursor
    // only grows within a page. The search finds the first band that starts after `line`; the one
    // before it is the only candidate.
    const auto after =
        std::upper_bound(bands.begin(), bands.end(), line,
                         [](std::int64_t value, const DecodedBand &band) { return value < band.firstLine; });
    if (after == bands.begin()) return nullptr;
    const DecodedBand &band = *(after - 1);
    const std::int64_t slot = line - band.firstLine;
    if (slot >= bandHeight || plane < 0 || plane >= static_cast<int>(band.planes.size())) return nullptr;
    return &band.planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(slot)];
}

DecodedStream DecodeStream(std::span<const std::uint8_t> stream, const DecodeFormat &format) {
    // The decoder lives for this call alone, so its reference to `format` does not outlast the
    // argument.
    return Decoder(stream, format).Run();
}

std::string DescribeCommand(const StreamCommand &command) {
    // Room for a 64-bit offset of 20 digits with the letter and blanks. Shorter offsets are padded
    // to 10 columns, which lines up a listing.
    char head[48];
    std::snprintf(head, sizeof head, "%10zu  %c  ", command.offset, command.letter);
    std::string text = head;
    switch (command.letter) {
        case 'I':
            return text + "band header, page " + std::to_string(command.page + 1);
        case 'J':
            return text + "band height " + std::to_string(command.value) + " lines";
        case 'r':
            return text + "page mode " + Hex(static_cast<unsigned>(command.value));
        case 'e':
            return text + "skip " + std::to_string(command.value) +
                   (command.value == 1 ? " blank band" : " blank bands");
        case 'L':
            return text + "plane list " + command.letters;
        default:
            return text + "band data, plane " + command.letters + ": " + std::to_string(command.length) +
                   " bytes, " +
                   (command.length == 0 ? std::string("empty") : std::to_string(command.lines) + " lines") +
                   ", band from line " + std::to_string(command.firstLine);
    }
}

}  // namespace qzout
