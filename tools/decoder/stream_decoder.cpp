// SPDX-License-Identifier: Apache-2.0
#include "tools/decoder/stream_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qzout {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kParen = 0x28;
constexpr std::uint8_t kLineEnd = 0x80;
constexpr std::size_t kCommandHead = 5;  // ESC ( letter, two length bytes
constexpr int kMaxSkip = 32767;
constexpr std::uint8_t kPageModeLetter = 0x62;  // 'b'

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

// The same letters are spelled out in InOrder and Interpret; a new command has to be added in all
// of them, because Interpret takes whatever it does not name as band data.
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

// The pixels one decoded byte of a plane's line stands for.
struct BytePixels {
    // Eight entries serve the densest case, one bit per pixel. DecodeLine reuses one object for a
    // whole line, so entries from count on may hold levels of an earlier byte and must not be
    // read.
    std::array<std::uint8_t, 8> levels{};
    int count = 0;
};

// Five-level: each byte is a pair code (bits 7 to 3) and a lone pixel
// (bits 2 to 0): pixels (p0, p1, p2) or (p3, p4, p5) of its group.
bool FiveLevelByte(std::uint8_t byte, BytePixels &pixels, std::string &message) {
    // Example: 0x92 is pair code 18 and lone pixel 2; code 18 stands for (4, 2), so the byte gives
    // the pixels 4, 2, 2.
    if (!FiveLevelPair(byte >> 3, pixels.levels[0], pixels.levels[1])) {
        message = "five-level pair code " + std::to_string(byte >> 3) + " is never written";
        return false;
    }
    pixels.levels[2] = byte & 7;
    if (pixels.levels[2] > 4) {
        message = "five-level pixel " + std::to_string(pixels.levels[2]) + " above 4";
        return false;
    }
    pixels.count = 3;
    return true;
}

// Six-level: flags in bits 7, 6, 5 (level 3 or more), the base-3 digits
// in bits 4 to 0 (9 x first + 3 x second + third).
bool SixLevelByte(std::uint8_t byte, BytePixels &pixels, std::string &message) {
    const int digits = byte & 0x1F;
    // Three base-3 digits reach 2 x 9 + 2 x 3 + 2 = 26 at most, while five bits can hold up to 31.
    // Example of a good byte: 0xAE has flags 1, 0, 1 and digit value 14, which is 1, 1, 2 in base
    // 3, so the levels are 3 + 1 = 4, 0 + 1 = 1 and 3 + 2 = 5.
    if (digits > 26) {
        message = "six-level digit value " + std::to_string(digits) + " above 26";
        return false;
    }
    pixels.levels[0] = static_cast<std::uint8_t>(3 * (byte >> 7 & 1) + digits / 9);
    pixels.levels[1] = static_cast<std::uint8_t>(3 * (byte >> 6 & 1) + digits / 3 % 3);
    pixels.levels[2] = static_cast<std::uint8_t>(3 * (byte >> 5 & 1) + digits % 3);
    pixels.count = 3;
    return true;
}

// Plain: 8 / bits pixels from the most significant bits on.
bool PlainByte(std::uint8_t byte, const PlaneDecodeFormat &plane, BytePixels &pixels, std::string &message) {
    // The width must be 1 to 8 bits: zero would divide by zero below, and more than 8 would give
    // no pixels at all.
    const int bits = plane.bitsPerPixel;
    const unsigned mask = (1u << bits) - 1u;
    pixels.count = 8 / bits;
    for (int k = 0; k < pixels.count; ++k) {
        // With 2 bits, byte 0x1B splits into the levels 0, 1, 2, 3. On a plane of 3 levels the
        // last of them is a fault, although its two bits can express it.
        const unsigned level = (byte >> (8 - bits * (k + 1))) & mask;
        if (static_cast<int>(level) >= plane.levels) {
            message = "level " + std::to_string(level) + " above the plane's top level " +
                      std::to_string(plane.levels - 1);
            return false;
        }
        pixels.levels[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(level);
    }
    return true;
}

bool DecodeByte(std::uint8_t byte, const PlaneDecodeFormat &plane, BytePixels &pixels, std::string &message) {
    switch (plane.kind) {
        case qz::ConversionKind::kFiveLevel:
            return FiveLevelByte(byte, pixels, message);
        case qz::ConversionKind::kSixLevel:
            return SixLevelByte(byte, pixels, message);
        default:
            return PlainByte(byte, plane, pixels, message);
    }
}

// The levels of one line as its bytes are decoded: pixels up to the width
// limit are kept; beyond it blank pixels are dropped and the first inked
// one is remembered. The work for a repeat record is bounded by the limit,
// however many bytes the record stands for.
class LineAssembler {
public:
    // The vector is the caller's and is reused from band to band; clearing it drops the old levels
    // but keeps the memory.
    LineAssembler(std::vector<std::uint8_t> &levels, int limit) : levels_(levels), limit_(limit) {
        levels_.clear();
    }
    // The line holds the pixels kept, no more.
    ~LineAssembler() { levels_.resize(static_cast<std::size_t>(std::min(x_, limit_))); }
    // A copy would trim the same vector a second time when destroyed, by its own idea of where the
    // line ends.
    LineAssembler(const LineAssembler &) = delete;
    LineAssembler &operator=(const LineAssembler &) = delete;

    // Appends `copies` times the pixels of a byte at stream offset `offset`.
    void Place(const BytePixels &pixels, std::size_t copies, std::size_t offset) {
        const std::int64_t count = pixels.count;
        const std::int64_t room = limit_ - x_;
        // Copies that fit wholly before the limit are written in one go. Example: limit 10, x_ 0
        // and five copies of 3 pixels give room 10 and whole 3; nine pixels are written and two
        // copies remain. The first of those puts one pixel at position 9, the rest lies beyond,
        // and x_ ends at 15.
        const std::int64_t whole =
            std::min(static_cast<std::int64_t>(copies), room > 0 ? room / count : std::int64_t{0});
        if (whole > 0) {
            std::uint8_t *out = Room(whole * count);
            for (std::int64_t copy = 0; copy < whole; ++copy, out += count)
                std::memcpy(out, pixels.levels.data(), static_cast<std::size_t>(count));
            x_ += whole * count;
            copies -= static_cast<std::size_t>(whole);
        }
        if (copies == 0) return;
        // The copy across the limit keeps its pixels before it; the ones
        // after it, and every later copy, lie beyond.
        int firstInk = -1;
        std::uint8_t *out = room > 0 ? Room(room) : nullptr;
        for (int k = 0; k < pixels.count; ++k) {
            const std::uint8_t level = pixels.levels[static_cast<std::size_t>(k)];
            // When the line already stood at or past the limit, this test fails for each pixel, so
            // the null `out` is not written to.
            if (x_ + k < limit_) {
                out[k] = level;
            } else if (level != 0 && firstInk < 0) {
                firstInk = k;
            }
        }
        // The copy just examined may carry its ink before the limit only, while the next copy lies
        // wholly beyond it. Example: limit 10, x_ 9, pixels (2, 0, 0) twice: the first 2 is kept
        // at 9, the second falls on pixel 9 + 3 = 12, which is the one to remember. Further copies
        // could only add ink later on the line.
        if (firstInk < 0 && copies > 1) {
            for (int k = 0; k < pixels.count && firstInk < 0; ++k)
                if (pixels.levels[static_cast<std::size_t>(k)] != 0) firstInk = k + pixels.count;
        }
        // The first ink beyond the limit stays remembered; later ink must not replace it, or the
        // fault would name the wrong pixel and byte.
        if (firstInk >= 0 && beyond_.pixel < 0) beyond_ = Beyond{offset, x_ + firstInk};
        x_ += count * static_cast<std::int64_t>(copies);
    }

    // The first inked pixel beyond the limit; pixel -1: none.
    struct Beyond {
        std::size_t offset = 0;  // of the byte that carries the pixel
        std::int64_t pixel = -1;
    };
    const Beyond &InkBeyond() const { return beyond_; }

private:
    // Room for `pixels` more kept pixels at x_, all within the limit; the
    // line grows by doubling.
    std::uint8_t *Room(std::int64_t pixels) {
        const auto needed = static_cast<std::size_t>(x_ + pixels);
        // Doubling keeps the number of reallocations small when a line arrives as many short
        // literals. Growing may move the storage, so a pointer from an earlier call must not be
        // used after this one.
        if (levels_.size() < needed)
            levels_.resize(std::max(needed, std::min(2 * levels_.size(), static_cast<std::size_t>(limit_))));
        return levels_.data() + x_;
    }

    std::vector<std::uint8_t> &levels_;
    std::int64_t limit_;
    // Dropped pixels count too, so this can pass limit_; that is what lets a pixel beyond the
    // limit be reported at its real position.
    std::int64_t x_ = 0;  // the next pixel, kept or not
    Beyond beyond_;
};

}  // namespace

class StreamDecoder::Reader {
public:
    Reader(const DecodeFormat &format, StreamObserver *observer) : format_(format), observer_(observer) {}

    bool Feed(std::span<const std::uint8_t> bytes) {
        if (fault_) return false;
        // The whole piece is counted before it is read, so after a fault this total can go past
        // the last byte looked at.
        totals_.bytes += bytes.size();
        while (!fault_ && !bytes.empty()) {
            // Nothing is kept back, so the commands can be read straight from the caller's bytes
            // without copying them.
            if (pending_.empty()) {
                // Whole commands are read where they lie; the start of one
                // that the next bytes complete is kept.
                const std::size_t used = ReadCommands(bytes, base_);
                base_ += used;
                // What is left over is less than one command and must be copied, because the
                // caller's bytes need not outlive this call. When everything was used this leaves
                // pending_ empty, and the next piece is again read in place.
                if (!fault_) pending_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
                break;
            }
            // Only as many bytes are taken as the kept command lacks, so pending_ never holds the
            // start of a second command. That is why it can be cleared whole once ReadCommands has
            // used it. Completing a command may take two rounds: first its head, then the
            // parameters whose number the head gives.
            const std::size_t take = std::min(MissingBytes(pending_), bytes.size());
            pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            const std::size_t used = ReadCommands(pending_, base_);
            if (used != 0) {
                base_ += used;
                pending_.clear();
            }
        }
        return !fault_;
    }

    bool Finish() {
        // An unfinished command is reported ahead of an unfinished page: the cut is the nearer
        // cause, and a second fault would not be recorded anyway.
        if (!fault_ && !pending_.empty()) CutShort();
        if (!fault_) CheckEnd();
        return !fault_;
    }

    const std::optional<StreamFault> &Fault() const { return fault_; }
    const StreamTotals &Totals() const { return totals_; }

private:
    void Fault(std::size_t offset, std::string message) {
        // The first fault wins; later calls leave it as it is.
        if (!fault_) fault_ = StreamFault{offset, std::move(message)};
    }

    // The bytes the command whose start is `partial` still needs.
    static std::size_t MissingBytes(std::span<const std::uint8_t> partial) {
        // Until the five head bytes are there the length is unknown, so only the head is asked
        // for. Example: with 3 bytes kept the answer is 2; if the head then declares 10 parameter
        // bytes, the next answer is 10. An incomplete command always lacks at least one byte, so
        // Feed moves on in each round.
        if (partial.size() < kCommandHead) return kCommandHead - partial.size();
        const std::size_t length = partial[3] | static_cast<std::size_t>(partial[4]) << 8;
        return kCommandHead + length - partial.size();
    }

    // Reads the whole commands at the start of `bytes` (its first byte at
    // stream offset `offset`); returns the bytes they take. Stops at a
    // fault or at a command that the bytes do not complete, whose head is
    // checked as far as it goes.
    std::size_t ReadCommands(std::span<const std::uint8_t> bytes, std::size_t offset) {
        std::size_t used = 0;
        while (used < bytes.size() && !fault_) {
            const std::size_t size = ReadCommand(bytes.subspan(used), offset + used);
            if (size == 0) break;
            used += size;
        }
        return used;
    }

    // The stream ends inside the command kept in pending_.
    void CutShort() {
        const std::size_t left = pending_.size();
        if (left < kCommandHead) {
            return Fault(base_, "command cut short: the stream ends " + std::to_string(left) +
                                    " bytes into a command head of 5 bytes");
        }
        // These two bytes can be read because the head is whole, and the letter has already passed
        // KnownLetter when ReadCommand looked at the incomplete command.
        const std::size_t length = pending_[3] | static_cast<std::size_t>(pending_[4]) << 8;
        Fault(base_, CommandName(static_cast<char>(pending_[2])) + " cut short: it declares " +
                         std::to_string(length) + " parameter bytes, the stream holds " +
                         std::to_string(left - kCommandHead));
    }

    // Reads the command at the start of `bytes` when they hold all of it;
    // returns its size, or 0 when they do not (or at a fault in its head).
    std::size_t ReadCommand(std::span<const std::uint8_t> bytes, std::size_t start) {
        const std::size_t left = bytes.size();
        // The head is checked byte by byte as far as it has arrived, before its length is looked
        // at. A wrong byte is thus reported where it stands, rather than after waiting for
        // parameters that a meaningless length would ask for.
        if (bytes[0] != kEsc) {
            Fault(start, "expected ESC (0x1B) to begin a command, found " + Hex(bytes[0]));
            return 0;
        }
        if (left >= 2 && bytes[1] != kParen) {
            Fault(start + 1, "expected '(' (0x28) after ESC, found " + Hex(bytes[1]));
            return 0;
        }
        if (left >= 3 && !KnownLetter(bytes[2])) {
            Fault(start + 2, "unknown command letter " + Hex(bytes[2]));
            return 0;
        }
        if (left < kCommandHead) return 0;
        StreamCommand command;
        command.offset = start;
        command.letter = static_cast<char>(bytes[2]);
        // The length comes low byte first: 0x34 0x12 means 0x1234, 4660 bytes. The skip count in
        // ESC ( e has the opposite order.
        command.length = static_cast<std::uint16_t>(bytes[3] | bytes[4] << 8);
        // The command has to wait for its remaining parameters. Nothing of the state has changed
        // yet, so it can be read again from its first byte.
        if (left - kCommandHead < command.length) return 0;
        // Pages count from 0 here, and totals_.pages already includes the page being read.
        // BandHeader sets the number anew, since its command opens the next page.
        command.page = totals_.pages - (place_ == PagePlace::kBetweenPages ? 0 : 1);
        params_ = bytes.subspan(kCommandHead, command.length);
        paramsAt_ = start + kCommandHead;
        // The size is returned even when the command is refused or found faulty; fault_ then stops
        // the loops in ReadCommands and Feed.
        if (InOrder(command)) Interpret(command);
        return kCommandHead + command.length;
    }

    void Interpret(StreamCommand &command) {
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
            default:
                BandData(command);
                // BandData hands its command on by itself, because the observer must get the
                // command before the band that the command completes.
                return;
        }
        if (!fault_) Hand(command);
    }

    void Hand(const StreamCommand &command) {
        // Reached only by commands accepted in full, so neither the count nor the observer ever
        // includes the one that faulted.
        ++totals_.commands;
        if (observer_ != nullptr) observer_->OnCommand(command);
    }
    // The plane list comes once a page, before its first band with data;
    // reports the fault when `letter` breaks that.
    bool PlaneListInPlace(char letter, std::size_t offset) {
        if (letter == 'L' && planeListSeen_) {
            Fault(offset, "second plane list on the page; it comes only before the first band with data");
            return false;
        }
        if (letter == 'F' && !planeListSeen_) {
            Fault(offset, "band data before the page's plane list (ESC ( L)");
            return false;
        }
        return true;
    }
    // Whether `command` may stand here; reports the fault when not.
    bool InOrder(const StreamCommand &command) {
        const char letter = command.letter;
        const std::size_t offset = command.offset;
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
                // Page mode is allowed only directly after the band height. PageMode moves the
                // place to kInPage, and so does a completed band, so a second or late one ends up
                // here.
                if (letter == 'r' && place_ == PagePlace::kInPage) {
                    Fault(offset, "page mode command out of place: it comes once, right after ESC ( J");
                    return false;
                }
                if (!PlaneListInPlace(letter, offset)) return false;
                return letter == 'I' || letter == 'r' || letter == 'e' || letter == 'L' || letter == 'F' ||
                       refuse("a skip, plane list, band data or a new page");
            // A skip may be followed by another skip but not by a new page, so a page cannot close
            // on skipped bands.
            case PagePlace::kAfterSkip:
                if (!PlaneListInPlace(letter, offset)) return false;
                return letter == 'e' || letter == 'L' || letter == 'F' ||
                       refuse("band data after the skip command at offset " + std::to_string(lastSkipAt_));
            // From the plane list, or the first plane of a band, until the last plane, nothing but
            // band data may come. Each command belongs to the plane whose turn it is, as the
            // command itself carries no plane number.
            case PagePlace::kInBand:
                return letter == 'F' ||
                       refuse("ESC ( F (band data) of plane " + std::to_string(planeInBand_) + " of " +
                              std::to_string(planeCount_));
        }
        return false;
    }

    void BandHeader(StreamCommand &command) {
        if (command.length != 1)
            return Fault(command.offset + 3,
                         "ESC ( I has parameter length " + std::to_string(command.length) + ", expected 1");
        if (params_[0] != 0x01)
            return Fault(paramsAt_, "ESC ( I parameter " + Hex(params_[0]) + ", expected 0x01");
        // The index given to the page is the count before it is raised: 0 for the first page.
        command.page = totals_.pages++;
        place_ = PagePlace::kAfterHeader;
        // The plane list and the line count start afresh on each page, while planeCount_ and
        // jobBandHeight_ stay, since they hold for the whole job.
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
        // Zero means that no page has set the height yet; the first page fixes it and each later
        // page must repeat it.
        if (jobBandHeight_ != 0 && height != jobBandHeight_) {
            return Fault(paramsAt_, "band height " + std::to_string(height) + " differs from the job's " +
                                        std::to_string(jobBandHeight_));
        }
        jobBandHeight_ = height;
        totals_.bandHeight = height;
        command.value = height;
        place_ = PagePlace::kAfterHeight;
    }

    void PageMode(StreamCommand &command) {
        if (command.length != 2)
            return Fault(command.offset + 3,
                         "ESC ( r has parameter length " + std::to_string(command.length) + ", expected 2");
        if (params_[0] != kPageModeLetter)
            return Fault(paramsAt_, "ESC ( r parameter " + Hex(params_[0]) + ", expected 0x62 ('b')");
        const int mode = params_[1];
        if (mode != 0x00 && mode != 0x01 && mode != 0x03)
            return Fault(paramsAt_ + 1,
                         "page mode byte " + Hex(params_[1]) + ", expected 0x00, 0x01 or 0x03");
        command.value = mode;
        place_ = PagePlace::kInPage;
    }

    void Skip(StreamCommand &command) {
        if (command.length != 2)
            return Fault(command.offset + 3,
                         "ESC ( e has parameter length " + std::to_string(command.length) + ", expected 2");
        const int count = params_[0] << 8 | params_[1];  // high byte first
        // Two bytes could express up to 65535, but counts above 32767 are refused, as is a skip of
        // nothing.
        if (count < 1 || count > kMaxSkip)
            return Fault(paramsAt_, "skip of " + std::to_string(count) + " bands, expected 1 to 32767");
        command.value = count;
        // The height is known by now, because a skip is accepted only after ESC ( J. Example: a
        // skip of 3 bands of 16 lines moves the next band down by 48 lines.
        lineCursor_ += static_cast<std::int64_t>(count) * jobBandHeight_;
        totals_.blankBandsSkipped += static_cast<std::uint64_t>(count);
        lastSkipAt_ = command.offset;
        place_ = PagePlace::kAfterSkip;
    }

    void PlaneList(StreamCommand &command) {
        // The list has no count of its own: each parameter byte is one plane letter, so the
        // parameter length is the number of planes.
        const int count = command.length;
        if (count != 1 && count != 4 && count != 6 && count != 7 && count != 8) {
            return Fault(command.offset + 3,
                         "plane list of " + std::to_string(count) + " planes, expected 1, 4, 6, 7 or 8");
        }
        const std::string letters(params_.begin(), params_.end());
        const std::string_view expected = PlaneLetters(count);
        // The letters must match the expected ones in order, not just as a set, since the order
        // decides which plane each following band data command is for.
        for (int i = 0; i < count; ++i) {
            if (letters[static_cast<std::size_t>(i)] != expected[static_cast<std::size_t>(i)]) {
                return Fault(paramsAt_ + static_cast<std::size_t>(i),
                             "plane letter " + Hex(params_[static_cast<std::size_t>(i)]) + ", expected '" +
                                 std::string(1, expected[static_cast<std::size_t>(i)]) + "' of " +
                                 std::string(expected));
            }
        }
        // The format supplies the packing of each plane, so a stream with another number of planes
        // cannot be decoded with it at all.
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
        totals_.planeCount = count;
        command.letters = letters;
        planeListSeen_ = true;
        planeInBand_ = 0;
        // The list opens a band at once: a skip or the end of the stream straight after it is a
        // fault.
        place_ = PagePlace::kInBand;
    }

    void BandData(StreamCommand &command) {
        const int height = jobBandHeight_;
        // The first plane fixes the band's starting line; the other planes of the band share it,
        // since lineCursor_ moves only when the band is complete.
        if (planeInBand_ == 0) {
            band_.firstLine = lineCursor_;
            band_.planes.resize(static_cast<std::size_t>(planeCount_));
        }
        auto &slots = band_.planes[static_cast<std::size_t>(planeInBand_)];
        command.value = planeInBand_;
        command.letters = std::string(1, PlaneLetters(planeCount_)[static_cast<std::size_t>(planeInBand_)]);
        command.firstLine = band_.firstLine;
        slots.resize(static_cast<std::size_t>(height));
        // The band's storage is reused, so the lines of the previous band are emptied here. A
        // command without parameters means a blank plane, and its lines then stay empty.
        for (std::vector<std::uint8_t> &slot : slots) slot.clear();
        if (command.length != 0) {
            command.lines = DecodeBandLines(slots, height, planeInBand_);
            if (fault_) return;
        }
        Hand(command);
        ++planeInBand_;
        place_ = PagePlace::kInBand;
        // Only a band with all its planes is handed on. After a fault in a later plane the
        // observer has seen the commands before it, but not the band.
        if (planeInBand_ == planeCount_) {
            planeInBand_ = 0;
            lineCursor_ += height;
            totals_.longestPage = std::max(totals_.longestPage, lineCursor_);
            ++totals_.bandsWithData;
            place_ = PagePlace::kInPage;
            if (observer_ != nullptr) observer_->OnBand(totals_.pages - 1, band_);
        }
    }

    // Decodes the lines of one band data command into `slots`; returns the
    // number of lines (bandHeight when there is no fault).
    int DecodeBandLines(std::vector<std::vector<std::uint8_t>> &slots, int bandHeight, int plane) {
        std::size_t at = 0;
        int line = 0;
        while (at < params_.size()) {
            if (line == bandHeight) {
                Fault(paramsAt_ + at, "band data of plane " + std::to_string(plane) + " holds more than " +
                                          std::to_string(bandHeight) + " lines");
                return line;
            }
            std::size_t lineEnd = 0;
            if (!FindLineEnd(at, plane, line, lineEnd)) return line;
            std::vector<std::uint8_t> &levels = slots[static_cast<std::size_t>(line)];
            if (!DecodeLine(at, lineEnd, plane, line, levels)) return line;
            totals_.widestLine = std::max(totals_.widestLine, static_cast<int>(levels.size()));
            NoteInk(levels, band_.firstLine + line);
            at = lineEnd + 1;
            ++line;
        }
        if (line < bandHeight) {
            Fault(paramsAt_ + params_.size(), "band data of plane " + std::to_string(plane) + " ends after " +
                                                  std::to_string(line) + " lines; the band height is " +
                                                  std::to_string(bandHeight));
        }
        return line;
    }

    // Widens the ink's extent by the decoded line `levels` at page line
    // `pageLine`: up to its last pixel of ink, which the packing's padding
    // after it (blank pixels) does not reach.
    void NoteInk(const std::vector<std::uint8_t> &levels, std::int64_t pageLine) {
        const auto last =
            std::find_if(levels.rbegin(), levels.rend(), [](std::uint8_t level) { return level != 0; });
        if (last == levels.rend()) return;
        totals_.inkWidth = std::max(totals_.inkWidth, static_cast<int>(levels.rend() - last));
        totals_.inkLines = std::max(totals_.inkLines, pageLine + 1);
    }

    // Checks the records of the line that starts at `at` in the band data
    // and finds the 0x80 that ends it.
    bool FindLineEnd(std::size_t at, int plane, int line, std::size_t &lineEnd) {
        while (at < params_.size()) {
            // A control byte below 0x80 starts a literal of control + 1 bytes, and one above it
            // repeats the next byte. The records must be walked, since 0x80 may also be data: in
            // 02 80 00 80 80 the first byte announces three literal bytes, and only the last 0x80
            // ends the line.
            const std::uint8_t control = params_[at];
            if (control == kLineEnd) {
                lineEnd = at;
                return true;
            }
            const std::size_t remaining = params_.size() - at - 1;
            if (control < kLineEnd) {
                const std::size_t count = control + 1u;
                if (remaining < count) {
                    Fault(paramsAt_ + at, "literal record of " + std::to_string(count) +
                                              " bytes runs past the end of the band data (" +
                                              std::to_string(remaining) + " bytes left)");
                    return false;
                }
                at += 1 + count;
            } else {
                if (remaining < 1) {
                    Fault(paramsAt_ + at, "repeat record without its byte at the end of the band data");
                    return false;
                }
                at += 2;
            }
        }
        Fault(paramsAt_ + params_.size(), "line " + std::to_string(line) + " of plane " +
                                              std::to_string(plane) +
                                              " not ended by 0x80 before the end of the band data");
        return false;
    }

    // Decodes the records in [at, lineEnd) of the band data into levels.
    // A byte the plane's format never holds is reported first; then ink
    // beyond the width limit.
    bool DecodeLine(std::size_t at, std::size_t lineEnd, int plane, int line,
                    std::vector<std::uint8_t> &levels) {
        const PlaneDecodeFormat &format = format_.planes[static_cast<std::size_t>(plane)];
        // Without a page width the widest decodable line still sets a limit, so a long run of
        // repeat records cannot make the line grow without end.
        const int limit = format_.width > 0 ? format_.width : kMaxDecodedLine;
        LineAssembler decoded(levels, limit);
        BytePixels pixels;
        std::string message;
        // The offset passed on is that of the data byte itself, not of its record, so a fault
        // inside a literal points at the exact byte.
        const auto take = [&](std::size_t index, std::size_t copies) {
            if (DecodeByte(params_[index], format, pixels, message)) {
                decoded.Place(pixels, copies, paramsAt_ + index);
                return true;
            }
            Fault(paramsAt_ + index,
                  message + ", plane " + std::to_string(plane) + " line " + std::to_string(line));
            return false;
        };
        while (at < lineEnd) {
            const std::uint8_t control = params_[at];
            if (control < kLineEnd) {
                const std::size_t count = control + 1u;
                for (std::size_t index = at + 1; index <= at + count; ++index) {
                    if (!take(index, 1)) return false;
                }
                at += 1 + count;
            } else {
                // Control 0xFF repeats the byte 2 times and 0x81 repeats it 128 times. The byte is
                // decoded once, whatever the number of copies.
                if (!take(at + 1, 257u - control)) return false;
                at += 2;
            }
        }
        // Looked at only after the last record, so that an impossible byte further on in the line
        // is reported in preference to ink past the edge. Blank pixels past the edge are accepted.
        if (const LineAssembler::Beyond &beyond = decoded.InkBeyond(); beyond.pixel >= 0) {
            const std::string where =
                format_.width > 0
                    ? "beyond the page width of " + std::to_string(format_.width)
                    : "beyond the " + std::to_string(kMaxDecodedLine) + " pixels of the widest printer line";
            Fault(beyond.offset, "ink at pixel " + std::to_string(beyond.pixel) + ", " + where + ", plane " +
                                     std::to_string(plane) + " line " + std::to_string(line));
            return false;
        }
        return true;
    }

    void CheckEnd() {
        // Finish calls this only when no part of a command is kept, so base_ is the length of the
        // stream.
        const std::size_t end = base_;
        switch (place_) {
            case PagePlace::kAfterHeader:
                return Fault(end, "the stream ends after ESC ( I; ESC ( J (band height) is missing");
            case PagePlace::kAfterSkip:
                return Fault(end, "the stream ends after the skip command at offset " +
                                      std::to_string(lastSkipAt_) + "; band data must follow it");
            case PagePlace::kInBand:
                return Fault(end, "the stream ends inside a band: " + std::to_string(planeInBand_) + " of " +
                                      std::to_string(planeCount_) + " band data commands");
            // An empty stream ends here without a fault, and so does one that stops after a band
            // height, a page mode or a complete band.
            default:
                return;
        }
    }

    // Held by reference: the format must outlive the decoder and must not move, which is why
    // ModeDetector creates its decoders only after its vector has stopped growing.
    const DecodeFormat &format_;
    StreamObserver *observer_;
    std::optional<StreamFault> fault_;
    StreamTotals totals_;
    std::vector<std::uint8_t> pending_;  // the start of a command the next bytes complete
    std::size_t base_ = 0;               // stream offset of pending_[0]
    // Points into the caller's bytes or into pending_, so it holds only while one command is
    // interpreted.
    std::span<const std::uint8_t> params_;
    std::size_t paramsAt_ = 0;
    // The starting place is not returned to: later pages begin straight from kAfterHeight or
    // kInPage.
    PagePlace place_ = PagePlace::kBetweenPages;
    bool planeListSeen_ = false;
    int planeCount_ = 0;
    int planeInBand_ = 0;
    int jobBandHeight_ = 0;
    std::int64_t lineCursor_ = 0;
    std::size_t lastSkipAt_ = 0;
    // Overwritten by the next band, so an observer that wants to keep it has to copy it.
    DecodedBand band_;  // the band being decoded
};

namespace {

// Keeps everything the decoder hands on, for DecodeStream.
class StreamCollector final : public StreamObserver {
public:
    explicit StreamCollector(DecodedStream &result) : result_(result) {}

    void OnCommand(const StreamCommand &command) override {
        result_.commands.push_back(command);
        switch (command.letter) {
            case 'I':
                // The decoder accepts no other command before a page's ESC ( I, so pages.back()
                // exists in all the cases below.
                result_.pages.emplace_back();
                result_.pages.back().offset = command.offset;
                break;
            case 'J':
                result_.pages.back().bandHeight = command.value;
                break;
            case 'r':
                result_.pages.back().pageMode = command.value;
                break;
            case 'L':
                result_.pages.back().planeLetters = command.letters;
                break;
            default:
                break;
        }
    }

    void OnBand(int, const DecodedBand &band) override {
        DecodedPage &page = result_.pages.back();
        page.bands.push_back(band);
        page.lineCount = band.firstLine + page.bandHeight;
    }

private:
    DecodedStream &result_;
};
}  // namespace

bool FiveLevelPair(int code, std::uint8_t &first, std::uint8_t &second) {
    // The 25 pairs of levels 0 to 4 take 25 of the 32 codes: 0 to 15 when both are below 4 (13 is
    // 3, 1), 16 to 19 when only the first is 4, 20 for 4, 4, and 24 to 27 when only the second is
    // 4 (26 is 2, 4). Codes 21 to 23 and 28 to 31 stand for nothing.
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
        // Kind and levels are the plane's own, while the bits per pixel are the same for all
        // planes of the job.
        decode.planes[static_cast<std::size_t>(plane)] =
            PlaneDecodeFormat{traits.kind, format.bitsPerPixel, traits.levels};
    }
    return decode;
}

const std::vector<std::uint8_t> *DecodedPage::LineLevels(int plane, std::int64_t line) const {
    const auto after =
        std::upper_bound(bands.begin(), bands.end(), line,
                         [](std::int64_t value, const DecodedBand &band) { return value < band.firstLine; });
    if (after == bands.begin()) return nullptr;
    const DecodedBand &band = *(after - 1);
    const std::int64_t slot = line - band.firstLine;
    if (slot >= bandHeight || plane < 0 || plane >= static_cast<int>(band.planes.size())) return nullptr;
    return &band.planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(slot)];
}

StreamDecoder::StreamDecoder(const DecodeFormat &format, StreamObserver *observer)
    : reader_(std::make_unique<Reader>(format, observer)) {}

// Defined here, where Reader is a complete type, because the unique_ptr needs that to delete it.
StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::Feed(std::span<const std::uint8_t> bytes) {
    return reader_->Feed(bytes);
}

bool StreamDecoder::Finish() {
    return reader_->Finish();
}

const std::optional<StreamFault> &StreamDecoder::Fault() const {
    return reader_->Fault();
}

const StreamTotals &StreamDecoder::Totals() const {
    return reader_->Totals();
}

DecodedStream DecodeStream(std::span<const std::uint8_t> stream, const DecodeFormat &format) {
    DecodedStream result;
    StreamCollector collector(result);
    StreamDecoder decoder(format, &collector);
    // The result of Feed can be ignored: Finish does nothing after a fault, and the fault is read
    // from the decoder below. The pages and commands collected before it stay in the result.
    decoder.Feed(stream);
    decoder.Finish();
    result.fault = decoder.Fault();
    result.widestLine = decoder.Totals().widestLine;
    result.planeCount = decoder.Totals().planeCount;
    return result;
}

std::string DescribeCommand(const StreamCommand &command) {
    char head[48];
    std::snprintf(head, sizeof head, "%10zu  %c  ", command.offset, command.letter);
    std::string text = head;
    switch (command.letter) {
        case 'I':
            // Pages are counted from 0 in the command and shown from 1.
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
