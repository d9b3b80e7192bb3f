// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets that drive the entry points share: reading the fuzz
// input, settings and raster lines drawn from it, the chunk lists handed
// back, and the stream oracle, which decodes every byte a job hands back
// with the independent stream decoder of qzout inspect and compares each
// decoded line with the line the host gave.
#pragma once

#include <qzoutput/output_api.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/decoder/stream_decoder.h"
#include "tools/modes/print_modes.h"

namespace qzfuzz {

// Reads the fuzz input front to back; 0 once it is used up.
class InputReader {
public:
    InputReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return offset_ >= size_; }
    std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::uint32_t Long() {
        return static_cast<std::uint32_t>(Word() | (static_cast<std::uint32_t>(Word()) << 16));
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Stops the run with a message: the fuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const std::string &message) {
    std::fprintf(stderr, "oracle: %s\n", message.c_str());
    std::abort();
}

// Codes that reach print modes with planes (every row of eight planes,
// one-bit and four-bit, five- and six-level), and a few that do not.
constexpr std::int16_t kGroupCodes[] = {0, 28, 16, 26, 29, 22, 7, 27, 18, 1, 8, 31, 32, 33, 103, 36, 37, 99};
constexpr std::int16_t kGradeCodes[] = {0, 5, 10, 15, 20, 30, 7};

inline OutputSettings SettingsFrom(InputReader &in) {
    OutputSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.groupCode = kGroupCodes[in.Byte() % std::size(kGroupCodes)];
    settings.optionCode = static_cast<std::int16_t>(in.Byte() % 3);
    settings.gradeCode = kGradeCodes[in.Byte() % std::size(kGradeCodes)];
    const std::uint8_t flags = in.Byte();
    settings.bandSelector = (flags & 1) ? 300 : 0;
    settings.alternateMode = (flags & 2) ? 1 : 0;
    settings.fourPlaneFlag = (flags & 4) ? 1 : 0;
    settings.pageModeCode = static_cast<std::int16_t>(in.Byte() % 12);
    return settings;
}

// The raster format job set-up gives `settings` with `variantCode`, as the
// host tools know it; nothing when set-up refuses it.
inline std::optional<qzout::JobFormat> FormatOf(const OutputSettings &settings, std::int32_t variantCode) {
    qzout::PrintMode mode;
    mode.variantCode = static_cast<std::int16_t>(variantCode);
    mode.groupCode = settings.groupCode;
    mode.optionCode = settings.optionCode;
    mode.gradeCode = settings.gradeCode;
    mode.fourPlaneFlag = settings.fourPlaneFlag != 0;
    return qzout::LookUpJobFormat(mode);
}

inline std::int16_t SmallOrAny(InputReader &in, int small) {
    const std::uint8_t pick = in.Byte();
    if (pick < 200) return static_cast<std::int16_t>(pick % small);
    return static_cast<std::int16_t>(in.Word());
}

// One plane's line: a buffer as long as its width needs at the widest
// pixel format, filled with blank bytes, noise, runs or input bytes.
struct HostLine {
    std::vector<std::uint8_t> bytes;
    PlaneLine line{};
};

// What a line's pixels may hold: `levels` levels of `bitsPerPixel` bits.
struct PixelRule {
    int bitsPerPixel = 1;
    int levels = 2;
};

// Brings every pixel of `bytes` into 0 .. levels - 1.
inline void KeepLevels(std::vector<std::uint8_t> &bytes, const PixelRule &rule) {
    const int bits = rule.bitsPerPixel;
    const unsigned mask = (1u << bits) - 1u;
    if ((1 << bits) <= rule.levels) return;
    for (std::uint8_t &byte : bytes) {
        unsigned kept = 0;
        for (int shift = 8 - bits; shift >= 0; shift -= bits)
            kept |= (((byte >> shift) & mask) % static_cast<unsigned>(rule.levels)) << shift;
        byte = static_cast<std::uint8_t>(kept);
    }
}

// A line from the input; with a rule, every pixel holds one of the
// plane's levels (the lines a careful host gives).
inline HostLine LineFrom(InputReader &in, const PixelRule *rule) {
    HostLine host{};
    const std::uint8_t kind = in.Byte();
    host.line.width = (kind & 0x80) ? static_cast<std::int16_t>(in.Word() & 0x7FFF)
                                    : static_cast<std::int16_t>(in.Byte() * 8);
    host.line.left = SmallOrAny(in, 40);
    host.line.right = SmallOrAny(in, 40);
    if ((kind & 3) == 0 || host.line.width <= 0) return host;  // no data
    host.bytes.assign(static_cast<std::size_t>(host.line.width) / 2 + 1, 0);
    const std::uint8_t fill = in.Byte();
    for (std::size_t index = 0; index < host.bytes.size(); ++index) {
        switch (kind & 0x0C) {
            case 0x00:
                host.bytes[index] = (index % 64 == fill % 64) ? fill : 0;
                break;  // sparse
            case 0x04:
                host.bytes[index] = static_cast<std::uint8_t>(fill * 37 + index * 101 + (index >> 3));
                break;  // dense: no two neighbours equal
            case 0x08:
                host.bytes[index] = static_cast<std::uint8_t>(((index / (fill % 7 + 1)) % 6) * 0x11);
                break;  // runs
            default:
                host.bytes[index] = in.Byte();
                break;
        }
    }
    if (rule != nullptr) KeepLevels(host.bytes, *rule);
    host.line.data = reinterpret_cast<std::uintptr_t>(host.bytes.data());
    return host;
}

// The levels a plane's line must come back as: the pixels of the span the
// host declared (left to width - right), blank elsewhere, without the
// blank pixels at the end; empty when the line has no ink, or the library
// takes the plane as blank (no data, a negative margin, an empty span).
inline std::vector<std::uint8_t> ExpectedLevels(const HostLine &host, int bitsPerPixel) {
    const PlaneLine &line = host.line;
    std::vector<std::uint8_t> levels;
    const int count = line.width - line.left - line.right;
    if (line.data == 0 || line.left < 0 || line.right < 0 || count <= 0) return levels;
    const int end = line.left + count;
    levels.assign(static_cast<std::size_t>(end), 0);
    const int perByte = 8 / bitsPerPixel;
    const unsigned mask = (1u << bitsPerPixel) - 1u;
    for (int pixel = line.left; pixel < end; ++pixel) {
        const std::uint8_t byte = host.bytes[static_cast<std::size_t>(pixel / perByte)];
        levels[static_cast<std::size_t>(pixel)] =
            static_cast<std::uint8_t>((byte >> (8 - bitsPerPixel * (pixel % perByte + 1))) & mask);
    }
    while (!levels.empty() && levels.back() == 0) levels.pop_back();
    return levels;
}

// Calls `take` with each (bytes, length) of the chunk list at `headerRef`,
// checking the list's entries as it goes.
template <class Take>
void ForEachChunk(std::uintptr_t headerRef, Take take) {
    ChunkListHeader header;
    std::memcpy(&header, reinterpret_cast<const void *>(headerRef), sizeof header);
    const auto *entries = reinterpret_cast<const std::uint8_t *>(header.list);
    for (unsigned index = 0; index < header.count; ++index) {
        ChunkEntry entry;
        std::memcpy(&entry, entries + index * sizeof(ChunkEntry), sizeof entry);
        if (entry.length > 32767 || entry.chunk == 0) Fail("a chunk list entry out of range");
        take(reinterpret_cast<const std::uint8_t *>(entry.chunk), static_cast<std::size_t>(entry.length));
    }
}

// The chunk list a producing call handed back in `out`: directly, or
// through the HandoffRecord (OutputFormFeed).
inline std::uintptr_t ListOf(std::uintptr_t out, bool handoff) {
    if (!handoff) return out;
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(out), sizeof record);
    return record.headerBlock;
}

// The oracle of one job: the stream the job hands back goes through the
// stream decoder as it comes, and every line the library accepted must
// come back as the host gave it, on its page and line, once its band is
// written; nothing else may carry ink. Lines are given in rising order from
// 0 on each page (so a line's number is its page line).
class StreamOracle final : public qzout::StreamObserver {
public:
    StreamOracle(const qzout::JobFormat &format, int bandHeight)
        : format_(format),
          decodeFormat_(qzout::MakeDecodeFormat(format, 0)),
          bandHeight_(bandHeight),
          decoder_(decodeFormat_, this) {}

    // A page set up with page mode code `pageModeCode`.
    void PageSetUp(std::int16_t pageModeCode) {
        pageMode_ = pageModeCode == 1 ? 0x01 : pageModeCode == 2 ? 0x03 : pageModeCode == 10 ? -1 : 0x00;
        headerWritten_ = false;
        CheckNothingPending("a new page");
    }

    // A producing call was accepted with these lines at `lineNumber`: what
    // it will write when its band is written. Call before Feed of its
    // chunks.
    void Accepted(std::int32_t lineNumber, std::span<const HostLine> lines) {
        if (!headerWritten_) {
            headerWritten_ = true;
            ++pagesWritten_;
        }
        std::vector<std::vector<std::uint8_t>> planes;
        bool inked = false;
        for (int plane = 0; plane < format_.planeCount; ++plane) {
            planes.push_back(ExpectedLevels(lines[static_cast<std::size_t>(plane)], format_.bitsPerPixel));
            inked = inked || !planes.back().empty();
        }
        if (inked) pending_[lineNumber] = std::move(planes);
    }

    void Feed(const std::uint8_t *bytes, std::size_t length) {
        if (!decoder_.Feed(std::span<const std::uint8_t>(bytes, length))) FailDecode();
    }

    // The page end was accepted and its chunks fed: every line is written.
    void PageEnded() { CheckNothingPending("the page end"); }

    // The job is closed: the stream ends. Lines not yet written may only be
    // those of the band still being filled.
    void Closed() {
        if (!decoder_.Finish()) FailDecode();
        if (!pending_.empty()) {
            const std::int64_t band = pending_.rbegin()->first / bandHeight_;
            if (pending_.begin()->first / bandHeight_ != band) CheckNothingPending("the close");
        }
        if (decoder_.Totals().pages != pagesWritten_)
            Fail("the stream holds " + std::to_string(decoder_.Totals().pages) + " pages, the job wrote " +
                 std::to_string(pagesWritten_));
    }

    void OnCommand(const qzout::StreamCommand &command) override {
        if (command.letter == 'J' && command.value != bandHeight_)
            Fail("band height " + std::to_string(command.value));
        if (command.letter == 'I') pageModeSeen_ = false;
        if (command.letter == 'r') {
            if (command.value != pageMode_) Fail("page mode byte " + std::to_string(command.value));
            pageModeSeen_ = true;
        }
        if (command.letter == 'L' && pageMode_ >= 0 && !pageModeSeen_)
            Fail("the page mode command is missing");
    }

    void OnBand(int page, const qzout::DecodedBand &band) override {
        if (!pending_.empty() && pending_.begin()->first < band.firstLine)
            Fail("line " + std::to_string(pending_.begin()->first) + " of page " + std::to_string(page + 1) +
                 " never written; the next band starts at " + std::to_string(band.firstLine));
        for (int slot = 0; slot < bandHeight_; ++slot) {
            const std::int64_t line = band.firstLine + slot;
            const auto expected = pending_.find(line);
            for (int plane = 0; plane < format_.planeCount; ++plane) {
                std::vector<std::uint8_t> decoded =
                    band.planes[static_cast<std::size_t>(plane)][static_cast<std::size_t>(slot)];
                while (!decoded.empty() && decoded.back() == 0) decoded.pop_back();
                const std::vector<std::uint8_t> none;
                const std::vector<std::uint8_t> &given =
                    expected == pending_.end() ? none : expected->second[static_cast<std::size_t>(plane)];
                if (decoded != given) {
                    Fail("page " + std::to_string(page + 1) + " line " + std::to_string(line) + " plane " +
                         std::to_string(plane) + ": " + std::to_string(decoded.size()) + " pixels decoded, " +
                         std::to_string(given.size()) + " given" + FirstDifference(decoded, given));
                }
            }
            if (expected != pending_.end()) pending_.erase(expected);
        }
    }

private:
    static std::string FirstDifference(const std::vector<std::uint8_t> &a,
                                       const std::vector<std::uint8_t> &b) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t x = 0; x < common; ++x) {
            if (a[x] != b[x])
                return ", first difference at pixel " + std::to_string(x) + ": " + std::to_string(a[x]) +
                       " for " + std::to_string(b[x]);
        }
        return "";
    }

    void CheckNothingPending(const char *when) {
        if (pending_.empty()) return;
        Fail(std::to_string(pending_.size()) + " lines from line " + std::to_string(pending_.begin()->first) +
             " not written by " + when);
    }

    [[noreturn]] void FailDecode() {
        Fail("the stream decoder finds a fault at offset " + std::to_string(decoder_.Fault()->offset) + ": " +
             decoder_.Fault()->message);
    }

    qzout::JobFormat format_;
    qzout::DecodeFormat decodeFormat_;
    int bandHeight_;
    qzout::StreamDecoder decoder_;
    std::map<std::int64_t, std::vector<std::vector<std::uint8_t>>> pending_;  // line -> per-plane levels
    int pageMode_ = 0;  // the byte ESC ( r carries; -1 none
    bool headerWritten_ = false;
    bool pageModeSeen_ = false;
    int pagesWritten_ = 0;
};

}  // namespace qzfuzz
