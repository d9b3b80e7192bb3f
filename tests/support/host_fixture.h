// SPDX-License-Identifier: Apache-2.0
// A small test host: builds settings records, opens and sets up jobs, hands
// in raster lines and gathers the command stream from the chunk lists it
// receives, the way a printer driver would. Beside it, writers of expected
// streams, built from the printer's command bytes piece by piece, so that a
// test states the stream it expects without running any library code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/call_order.h"
#include <qzoutput/output_api.h>
#include "core/output_context.h"
#include "tests/support/alloc_control.h"

namespace qz::test {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Settings records and print modes

// The settings fields the library reads; every other byte stays zero.
struct SettingsFields {
    std::int16_t groupCode = 0;
    std::int16_t optionCode = 0;
    std::int16_t gradeCode = 0;
    std::uint16_t bandSelector = 0;
    std::uint16_t alternateMode = 0;
    std::uint16_t fourPlaneFlag = 0;
    std::int16_t pageModeCode = 0;
    std::int16_t firstField = 0;  // the field the job's copy replaces by the variant
};

// A 190-byte settings record, all zero but for the given fields.
inline OutputSettings MakeSettings(const SettingsFields &fields) {
    OutputSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.reserved0 = fields.firstField;
    settings.groupCode = fields.groupCode;
    settings.optionCode = fields.optionCode;
    settings.gradeCode = fields.gradeCode;
    settings.bandSelector = fields.bandSelector;
    settings.alternateMode = fields.alternateMode;
    settings.fourPlaneFlag = fields.fourPlaneFlag;
    settings.pageModeCode = fields.pageModeCode;
    return settings;
}

// Print modes the tests use (variant 237 unless stated).
// One plain plane of 1 bit ("K"): group 0, option 1, grade 15.
inline SettingsFields OnePlaneMode() {
    SettingsFields fields;
    fields.optionCode = 1;
    fields.gradeCode = 15;
    return fields;
}
// Four plain planes of 1 bit ("CMYK"): group 0, option 0, grade 20.
inline SettingsFields FourBitPlanesMode() {
    SettingsFields fields;
    fields.gradeCode = 20;
    return fields;
}
// Six planes of 4 bits, kinds 2 2 2 0 2 2: group 0, option 0, grade 0.
inline SettingsFields SixPlaneMode() { return SettingsFields{}; }
// Eight six-level planes of 4 bits: group 26, option 0, grade 10.
inline SettingsFields EightSixLevelMode() {
    SettingsFields fields;
    fields.groupCode = 26;
    fields.gradeCode = 10;
    return fields;
}

// ---------------------------------------------------------------------------
// Reading what the library hands back

// Copies of the entries of a chunk list (the records are packed, so fields
// are copied out rather than referenced).
struct ListedChunk {
    std::uintptr_t chunk;
    std::uint16_t length;
};

inline std::uint16_t ListedCount(std::uintptr_t headerRef) {
    ChunkListHeader header;
    std::memcpy(&header, reinterpret_cast<const void *>(headerRef), sizeof header);
    return header.count;
}

inline std::uintptr_t ListedListRef(std::uintptr_t headerRef) {
    ChunkListHeader header;
    std::memcpy(&header, reinterpret_cast<const void *>(headerRef), sizeof header);
    return header.list;
}

inline std::vector<ListedChunk> ListedChunks(std::uintptr_t headerRef) {
    std::vector<ListedChunk> chunks;
    const std::uint16_t count = ListedCount(headerRef);
    const auto *entries = reinterpret_cast<const std::uint8_t *>(ListedListRef(headerRef));
    for (std::uint16_t i = 0; i < count; ++i) {
        ChunkEntry entry;
        std::memcpy(&entry, entries + i * sizeof(ChunkEntry), sizeof entry);
        chunks.push_back({entry.chunk, entry.length});
    }
    return chunks;
}

// The listed chunks concatenated in list order: what the printer receives.
inline Bytes ListedStream(std::uintptr_t headerRef) {
    Bytes stream;
    for (const ListedChunk &chunk : ListedChunks(headerRef)) {
        const auto *data = reinterpret_cast<const std::uint8_t *>(chunk.chunk);
        stream.insert(stream.end(), data, data + chunk.length);
    }
    return stream;
}

// ---------------------------------------------------------------------------
// Raster lines

// One plane's line as the host holds it. Copies share the line's bytes, so
// an input record built from a copy stays valid while any copy lives. No
// bytes (or none at all) hand in a null address.
struct PlaneData {
    std::shared_ptr<const Bytes> bytes;
    std::int16_t width = 0;
    std::int16_t left = 0;
    std::int16_t right = 0;
};

// A plane without anything on the line.
inline PlaneData NoInk() { return PlaneData{}; }

// A line of bytes with every pixel examined (8 / bitsPerPixel pixels a byte).
inline PlaneData WholeLine(Bytes bytes, int bitsPerPixel = 1) {
    PlaneData plane;
    plane.width = static_cast<std::int16_t>(bytes.size() * static_cast<std::size_t>(8 / bitsPerPixel));
    plane.bytes = std::make_shared<const Bytes>(std::move(bytes));
    return plane;
}

// The input record of one raster line. It names the planes' bytes, which
// must outlive it.
inline BandInput MakeInput(std::int32_t lineNumber, const std::vector<PlaneData> &planes) {
    BandInput input;
    std::memset(&input, 0, sizeof input);
    input.lineNumber = lineNumber;
    auto *bytes = reinterpret_cast<std::uint8_t *>(&input.planes[0]);
    const std::size_t count = std::min<std::size_t>(planes.size(), kOutputMaxPlanes);
    for (std::size_t j = 0; j < count; ++j) {
        const PlaneData &plane = planes.data()[j];
        PlaneLine line;
        const bool none = plane.bytes == nullptr || plane.bytes->empty();
        line.data = none ? 0 : reinterpret_cast<std::uintptr_t>(plane.bytes->data());
        line.width = plane.width;
        line.left = plane.left;
        line.right = plane.right;
        std::memcpy(bytes + j * sizeof(PlaneLine), &line, sizeof line);
    }
    return input;
}

// A line together with the stored form it must take in its band slot.
struct LineAndStored {
    PlaneData plane;
    Bytes stored;
};

// Literal records for bytes of which no two neighbours are equal: every run
// is a single byte, so they go out as literals of up to 128 bytes.
inline Bytes Literals(const Bytes &data) {
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += 128) {
        const std::size_t take = std::min<std::size_t>(128, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(take - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + take));
    }
    return out;
}

// Alternating bytes 83 85 83 ..., every one with its first and last pixel
// inked at 1 bit per pixel.
inline Bytes Alternating(std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = (i % 2 == 0) ? 0x83 : 0x85;
    return out;
}

// Bytes that literals of `count` single bytes take: count + one control
// byte per started 128.
inline int LiteralSize(int count) { return count + (count + 127) / 128; }

// A plain 1-bit line starting with ink at pixel 0 whose stored form is
// exactly `storedLength` bytes (12 or more). Its first byte 81 is the
// leading edge, stored as 00 81; the alternating bytes after it go out as
// literals; when no count of them hits the length, a closing run of three
// 87 bytes (stored FE 87) makes up the difference.
inline LineAndStored PlainLineOfStoredLength(int storedLength) {
    int alternating = -1;
    bool closingRun = false;
    for (int m = 1; m < storedLength && alternating < 0; ++m) {
        if (2 + LiteralSize(m) == storedLength) alternating = m;
    }
    for (int m = 1; m < storedLength && alternating < 0; ++m) {
        if (2 + LiteralSize(m) + 2 == storedLength) {
            alternating = m;
            closingRun = true;
        }
    }
    EXPECT_GT(alternating, 0) << "no line of stored length " << storedLength;
    const Bytes body = Alternating(static_cast<std::size_t>(alternating));
    const Bytes literals = Literals(body);
    // Built at their full size: g++ 12 misreads an insert behind a one-byte
    // vector at -O2 as an overrun.
    Bytes line(1 + body.size(), 0x81);
    std::copy(body.begin(), body.end(), line.begin() + 1);
    Bytes stored(2 + literals.size(), 0x00);
    stored[1] = 0x81;
    std::copy(literals.begin(), literals.end(), stored.begin() + 2);
    if (closingRun) {
        line.insert(line.end(), {0x87, 0x87, 0x87});
        stored.insert(stored.end(), {0xFE, 0x87});
    }
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(storedLength));
    return {WholeLine(line), stored};
}

// A six-level line of `groups` three-byte groups, alternating 54 32 10
// (packs to F5 15) and 12 34 50 (packs to 2F CF), ink from pixel 0 to the
// last group's high nibble. The packed bytes never repeat a neighbour, so
// the stored form is their literals.
inline LineAndStored SixLevelLineOfGroups(int groups) {
    Bytes line;
    Bytes packed;
    for (int g = 0; g < groups; ++g) {
        if (g % 2 == 0) {
            line.insert(line.end(), {0x54, 0x32, 0x10});
            packed.insert(packed.end(), {0xF5, 0x15});
        } else {
            line.insert(line.end(), {0x12, 0x34, 0x50});
            packed.insert(packed.end(), {0x2F, 0xCF});
        }
    }
    return {WholeLine(line, 4), Literals(packed)};
}

// ---------------------------------------------------------------------------
// Expected command streams, byte for byte

inline Bytes Cat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const Bytes &piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// ESC ( I 01, ESC ( J with the band height.
inline Bytes BandHeader(int bandHeight) {
    return {0x1B, 0x28, 0x49, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x4A, 0x01, 0x00,
            static_cast<std::uint8_t>(bandHeight)};
}

// ESC ( r 'b' m, nothing for page mode 10.
inline Bytes PageMode(int pageMode) {
    if (pageMode == 10) return {};
    const std::uint8_t mode = pageMode == 1 ? 0x01 : pageMode == 2 ? 0x03 : 0x00;
    return {0x1B, 0x28, 0x72, 0x02, 0x00, 0x62, mode};
}

// ESC ( e commands for `blankBands` bands: 32767 each while more remain,
// then the rest; the count high byte first.
inline Bytes Skip(std::int64_t blankBands) {
    Bytes out;
    while (blankBands > 0) {
        const std::int64_t count = blankBands > 32767 ? 32767 : blankBands;
        out.insert(out.end(), {0x1B, 0x28, 0x65, 0x02, 0x00, static_cast<std::uint8_t>(count >> 8),
                               static_cast<std::uint8_t>(count & 0xFF)});
        blankBands -= count;
    }
    return out;
}

// ESC ( L with the plane letters.
inline Bytes PlaneList(int planeCount) {
    std::string letters = "K";
    if (planeCount == 4) letters = "CMYK";
    if (planeCount == 6) letters = "CMYKcm";
    if (planeCount == 7) letters = "CMYKcmR";
    if (planeCount == 8) letters = "CMYKcmRG";
    Bytes out(5 + letters.size());
    out[0] = 0x1B;
    out[1] = 0x28;
    out[2] = 0x4C;
    out[3] = static_cast<std::uint8_t>(letters.size());
    out[4] = 0x00;
    std::memcpy(out.data() + 5, letters.data(), letters.size());
    return out;
}

// A band's slots: `bandHeight` stored lines, the given ones filled.
inline std::vector<Bytes> Slots(int bandHeight, std::initializer_list<std::pair<int, Bytes>> filled) {
    std::vector<Bytes> slots(static_cast<std::size_t>(bandHeight));
    for (const auto &[slot, bytes] : filled) slots[static_cast<std::size_t>(slot)] = bytes;
    return slots;
}

// ESC ( F for one plane: every slot's bytes followed by 80, the length the
// sum of (bytes + 1); the five bytes 1B 28 46 00 00 when no slot holds data.
inline Bytes BandData(const std::vector<Bytes> &slots) {
    bool anyData = false;
    for (const Bytes &slot : slots) anyData = anyData || !slot.empty();
    if (!anyData) return {0x1B, 0x28, 0x46, 0x00, 0x00};
    Bytes data;
    for (const Bytes &slot : slots) {
        data.insert(data.end(), slot.begin(), slot.end());
        data.push_back(0x80);
    }
    Bytes out{0x1B, 0x28, 0x46, static_cast<std::uint8_t>(data.size() & 0xFF),
              static_cast<std::uint8_t>(data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The empty band data command of a plane without data in the band.
inline Bytes EmptyBandData() { return {0x1B, 0x28, 0x46, 0x00, 0x00}; }

// Success when the streams are equal; otherwise says where they first
// differ and shows a few bytes of each from there.
inline ::testing::AssertionResult SameStream(const Bytes &got, const Bytes &expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    std::string text = "sizes got " + std::to_string(got.size()) + ", expected " +
                       std::to_string(expected.size()) + "; first difference at " + std::to_string(at);
    char hex[8];
    text += "; got";
    for (std::size_t i = at; i < at + 8 && i < got.size(); ++i) {
        std::snprintf(hex, sizeof hex, " %02X", got[i]);
        text += hex;
    }
    text += "; expected";
    for (std::size_t i = at; i < at + 8 && i < expected.size(); ++i) {
        std::snprintf(hex, sizeof hex, " %02X", expected[i]);
        text += hex;
    }
    return ::testing::AssertionFailure() << text;
}

// ---------------------------------------------------------------------------
// The host

// One job as a host drives it. The destructor closes a job left open.
class Host {
public:
    Host() = default;
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;
    ~Host() {
        if (context != 0) OutputClose(&context);
    }

    std::int16_t Open() { return OutputOpen(&context); }

    std::int16_t SetUp(const SettingsFields &fields, std::int32_t variant = kOutputVariant237) {
        const OutputSettings settings = MakeSettings(fields);
        return OutputInitTwo(&context, &settings, variant);
    }

    // Opens and sets up a job; reports failure through gtest.
    void Start(const SettingsFields &fields, std::int32_t variant = kOutputVariant237) {
        ASSERT_EQ(Open(), kOutputOpened);
        ASSERT_EQ(SetUp(fields, variant), kOutputDone);
    }

    std::int16_t Page(std::int16_t pageModeCode = 0) {
        SettingsFields fields;
        fields.pageModeCode = pageModeCode;
        const OutputSettings settings = MakeSettings(fields);
        return OutputInitPart(&context, &settings);
    }

    // Hands one raster line in. On success the listed stream is appended to
    // *stream (when given) and the header reference kept in headerVar.
    std::int16_t Line(std::int32_t lineNumber, const std::vector<PlaneData> &planes,
                      Bytes *stream = nullptr) {
        const BandInput input = MakeInput(lineNumber, planes);
        const std::int16_t result = OutputProduceTwo(&context, &input, &headerVar);
        if (result == kOutputDone && stream != nullptr) Append(stream, ListedStream(headerVar));
        return result;
    }

    std::int16_t Complete() { return OutputComplete(&context, 0); }

    // A line and its completion, both expected to succeed; returns the stream.
    Bytes LineDone(std::int32_t lineNumber, const std::vector<PlaneData> &planes) {
        Bytes stream;
        EXPECT_EQ(Line(lineNumber, planes, &stream), kOutputDone) << "line " << lineNumber;
        EXPECT_EQ(Complete(), kOutputDone) << "line " << lineNumber;
        return stream;
    }

    std::int16_t Flush(Bytes *stream = nullptr) {
        const std::int16_t result = OutputFlush(&context, &headerVar);
        if (stream != nullptr && result == kOutputDone) Append(stream, ListedStream(headerVar));
        return result;
    }

    std::int16_t FormFeed(Bytes *stream = nullptr) {
        const std::int16_t result = OutputFormFeed(&context, &handoffVar, 0);
        if (stream != nullptr && result == kOutputDone) {
            HandoffRecord record;
            std::memcpy(&record, reinterpret_cast<const void *>(handoffVar), sizeof record);
            Append(stream, ListedStream(record.headerBlock));
        }
        return result;
    }

    // Page end with flush and completion; returns the page end's stream.
    Bytes FlushDone() {
        Bytes stream;
        EXPECT_EQ(Flush(&stream), kOutputDone);
        EXPECT_EQ(Complete(), kOutputDone);
        return stream;
    }

    std::int16_t Close() { return OutputClose(&context); }

    OutputContext &Context() const { return *LockContext(&context); }

    const CallState &State() const {
        return *reinterpret_cast<const CallState *>(Context().stateBlock);
    }

    std::uintptr_t context = 0;
    std::uintptr_t headerVar = 0;
    std::uintptr_t handoffVar = 0;

private:
    static void Append(Bytes *stream, const Bytes &piece) {
        stream->insert(stream->end(), piece.begin(), piece.end());
    }
};

// The stored bytes of a slot of a plane store.
inline Bytes StoredSlot(const OutputContext &context, int plane, int slot) {
    const PlaneBandStore &store = context.planeStore[plane];
    const auto *data = reinterpret_cast<const std::uint8_t *>(store.block) + slot * kSlotSize;
    return Bytes(data, data + store.lineLen[slot]);
}

// The whole context block as bytes, for before/after comparisons.
inline Bytes ContextBytes(const Host &host) {
    const auto *data = reinterpret_cast<const std::uint8_t *>(&host.Context());
    return Bytes(data, data + sizeof(OutputContext));
}

// The context block with the cached addresses cleared: the addresses that
// every call obtains afresh from block references and drops again, so they
// say nothing about the job's state. Everything else is compared bytewise.
inline Bytes ContextWithoutCaches(const OutputContext &context) {
    OutputContext copy;
    std::memcpy(static_cast<void *>(&copy), &context, sizeof copy);
    copy.outStart = nullptr;
    copy.outCursor = nullptr;
    copy.handoffPtr = nullptr;
    copy.listPtr = nullptr;
    copy.bandChain.start = nullptr;
    for (PlaneBandStore &store : copy.planeStore) {
        store.base = nullptr;
        for (std::uint8_t *&slot : store.linePtr) slot = nullptr;
    }
    const auto *data = reinterpret_cast<const std::uint8_t *>(&copy);
    return Bytes(data, data + sizeof copy);
}

inline Bytes ContextWithoutCaches(const Host &host) {
    return ContextWithoutCaches(host.Context());
}

// The contents of every band store of the job.
inline Bytes StoreContents(const Host &host) {
    Bytes all;
    for (const PlaneBandStore &store : host.Context().planeStore) {
        if (store.block == 0) continue;
        const auto *data = reinterpret_cast<const std::uint8_t *>(store.block);
        all.insert(all.end(), data, data + kStoreSize);
    }
    return all;
}

// The whole observable job: the context without cached addresses, the
// stores, the chunk-list header, the head chunk's first bytes and the call
// state. What a refused or failed call must leave exactly as it was.
struct JobState {
    Bytes context;
    Bytes stores;
    Bytes header;
    Bytes headChunk;
    int state;
    bool operator==(const JobState &) const = default;
};

inline JobState Observe(const Host &host) {
    const OutputContext &context = host.Context();
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(context.handoffBlock), sizeof record);
    const auto *header = reinterpret_cast<const std::uint8_t *>(record.headerBlock);
    const auto *chunk = reinterpret_cast<const std::uint8_t *>(context.bandChain.block);
    return {ContextWithoutCaches(host), StoreContents(host), Bytes(header, header + sizeof(ChunkListHeader)),
            Bytes(chunk, chunk + 64), host.State().state};
}

}  // namespace qz::test
