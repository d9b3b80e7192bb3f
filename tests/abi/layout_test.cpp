// SPDX-License-Identifier: Apache-2.0
// The host-visible records, pinned to their layout: on a 32-bit target
// byte for byte the wire layout, on a 64-bit target the same order with
// every reference widened to 8 bytes. Then a host that builds a BandInput
// byte by byte at those offsets, at an odd address, and reads the chunk
// list back byte by byte, gets the stream it asked for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <qzoutput/output_api.h>

namespace {

constexpr std::size_t kRef = sizeof(std::uintptr_t);
static_assert(kRef == 4 || kRef == 8, "references are 4 or 8 bytes wide");

// The expected value on this target: wire32 on a 32-bit target, wide64 on a
// 64-bit one.
constexpr std::size_t OnTarget(std::size_t wire32, std::size_t wide64) {
    return kRef == 4 ? wire32 : wide64;
}

template <typename Field, typename Expected>
constexpr bool kIs = std::is_same_v<Field, Expected>;

// Records may sit at any address: nothing is padded or aligned.
static_assert(alignof(OutputSettings) == 1 && alignof(PlaneLine) == 1 && alignof(BandInput) == 1);
static_assert(alignof(ChunkEntry) == 1 && alignof(ChunkListHeader) == 1);
static_assert(alignof(HandoffRecord) == 1);

// ChunkEntry: 6 bytes on the wire.
static_assert(sizeof(ChunkEntry) == OnTarget(6, 10));
static_assert(offsetof(ChunkEntry, chunk) == 0 && kIs<decltype(ChunkEntry::chunk), std::uintptr_t>);
static_assert(offsetof(ChunkEntry, length) == OnTarget(4, 8));
static_assert(kIs<decltype(ChunkEntry::length), std::uint16_t>);

// ChunkListHeader: 6 bytes on the wire.
static_assert(sizeof(ChunkListHeader) == OnTarget(6, 10));
static_assert(offsetof(ChunkListHeader, count) == 0);
static_assert(kIs<decltype(ChunkListHeader::count), std::uint16_t>);
static_assert(offsetof(ChunkListHeader, list) == 2);
static_assert(kIs<decltype(ChunkListHeader::list), std::uintptr_t>);

// HandoffRecord: 16 bytes on the wire, four references.
static_assert(sizeof(HandoffRecord) == OnTarget(16, 32));
static_assert(offsetof(HandoffRecord, headerPtr) == 0);
static_assert(offsetof(HandoffRecord, entryPtr) == OnTarget(4, 8));
static_assert(offsetof(HandoffRecord, headerBlock) == OnTarget(8, 16));
static_assert(offsetof(HandoffRecord, entryBlock) == OnTarget(12, 24));
static_assert(kIs<decltype(HandoffRecord::headerPtr), std::uintptr_t> &&
              kIs<decltype(HandoffRecord::entryPtr), std::uintptr_t> &&
              kIs<decltype(HandoffRecord::headerBlock), std::uintptr_t> &&
              kIs<decltype(HandoffRecord::entryBlock), std::uintptr_t>);

// PlaneLine: 10 bytes on the wire.
static_assert(sizeof(PlaneLine) == OnTarget(10, 14));
static_assert(offsetof(PlaneLine, data) == 0 && kIs<decltype(PlaneLine::data), std::uintptr_t>);
static_assert(offsetof(PlaneLine, width) == OnTarget(4, 8));
static_assert(offsetof(PlaneLine, left) == OnTarget(6, 10));
static_assert(offsetof(PlaneLine, right) == OnTarget(8, 12));
static_assert(kIs<decltype(PlaneLine::width), std::int16_t> && kIs<decltype(PlaneLine::left), std::int16_t> &&
              kIs<decltype(PlaneLine::right), std::int16_t>);

// BandInput: the line number, then plane j at 4 + 10 x j on the wire.
static_assert(offsetof(BandInput, lineNumber) == 0);
static_assert(kIs<decltype(BandInput::lineNumber), std::int32_t>);
static_assert(offsetof(BandInput, planes) == 4);
static_assert(offsetof(BandInput, planes[1]) == OnTarget(14, 18));
static_assert(offsetof(BandInput, planes[5]) == OnTarget(54, 74));
static_assert(offsetof(BandInput, planes[7]) == OnTarget(74, 102));
static_assert(sizeof(BandInput) == 4 + kOutputMaxPlanes * OnTarget(10, 14));

// OutputSettings: 190 bytes on every target; it holds no reference.
static_assert(sizeof(OutputSettings) == 190);
static_assert(offsetof(OutputSettings, groupCode) == 2);
static_assert(offsetof(OutputSettings, optionCode) == 16);
static_assert(offsetof(OutputSettings, bandSelector) == 22);
static_assert(offsetof(OutputSettings, alternateMode) == 26);
static_assert(offsetof(OutputSettings, gradeCode) == 94);
static_assert(offsetof(OutputSettings, fourPlaneFlag) == 108);
static_assert(offsetof(OutputSettings, pageModeCode) == 160);
static_assert(kIs<decltype(OutputSettings::groupCode), std::int16_t> &&
              kIs<decltype(OutputSettings::optionCode), std::int16_t> &&
              kIs<decltype(OutputSettings::gradeCode), std::int16_t>);
static_assert(kIs<decltype(OutputSettings::bandSelector), std::uint16_t> &&
              kIs<decltype(OutputSettings::alternateMode), std::uint16_t> &&
              kIs<decltype(OutputSettings::fourPlaneFlag), std::uint16_t>);
static_assert(sizeof(OutputSettings::pageModeCode) == 2);

// The entry points, exactly as a host declares them.
static_assert(kIs<decltype(&OutputOpen), std::int16_t (*)(std::uintptr_t *)>);
static_assert(kIs<decltype(&OutputInit), std::int16_t (*)(std::uintptr_t *, std::uint32_t)>);
static_assert(
    kIs<decltype(&OutputInitTwo), std::int16_t (*)(std::uintptr_t *, const OutputSettings *, std::int32_t)>);
static_assert(kIs<decltype(&OutputInitPart), std::int16_t (*)(std::uintptr_t *, const OutputSettings *)>);
static_assert(
    kIs<decltype(&OutputProduce), std::int16_t (*)(std::uintptr_t *, std::uint32_t, std::uint32_t)>);
static_assert(kIs<decltype(&OutputProduceTwo),
                  std::int16_t (*)(std::uintptr_t *, const BandInput *, std::uintptr_t *)>);
static_assert(kIs<decltype(&OutputComplete), std::int16_t (*)(std::uintptr_t *, std::uint32_t)>);
static_assert(kIs<decltype(&OutputFlush), std::int16_t (*)(std::uintptr_t *, std::uintptr_t *)>);
static_assert(
    kIs<decltype(&OutputFormFeed), std::int16_t (*)(std::uintptr_t *, std::uintptr_t *, std::uint32_t)>);
static_assert(kIs<decltype(&OutputClose), std::int16_t (*)(std::uintptr_t *)>);

// Little-endian field access at a byte offset, as a host in another
// language would do it.
void PutLittleEndian(std::vector<std::uint8_t> &bytes, std::size_t offset, std::uint64_t value,
                     std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = (value >> (8 * i)) & 0xFF;
}

std::uint64_t GetLittleEndian(std::uintptr_t address, std::size_t width) {
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, reinterpret_cast<const void *>(address), width);
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// The one chunk of a list read from its wire image; empty when the list
// does not hold exactly one chunk.
std::vector<std::uint8_t> SingleChunkAt(std::uintptr_t headerAddress) {
    if (headerAddress == 0 || GetLittleEndian(headerAddress, 2) != 1) return {};
    const std::uintptr_t list = GetLittleEndian(headerAddress + 2, kRef);
    const std::uintptr_t chunk = GetLittleEndian(list, kRef);
    const std::size_t length = GetLittleEndian(list + kRef, 2);
    const auto *first = reinterpret_cast<const std::uint8_t *>(chunk);
    return {first, first + length};
}

TEST(HostRecordLayout, BandInputBuiltByteByByteAtAnOddAddressIsReadAsIntended) {
    // Six planes (variant 237, group 0, option 0, grade 0); the ink is on
    // plane 3, used as delivered at 4 bits per pixel, so its descriptor sits
    // at 4 + 3 x (reference + 6) bytes into the record.
    const std::uint8_t line[] = {0x00, 0x00, 0x3C, 0x00};
    constexpr std::size_t kPlaneLineSize = kRef + 6;
    constexpr std::size_t kPlane = 3;
    std::vector<std::uint8_t> image(1 + 4 + 6 * kPlaneLineSize, 0xEE);
    const std::size_t recordAt = 1;          // an odd address for the whole record
    PutLittleEndian(image, recordAt, 0, 4);  // lineNumber
    for (std::size_t plane = 0; plane < 6; ++plane) {
        const std::size_t at = recordAt + 4 + plane * kPlaneLineSize;
        const bool inked = plane == kPlane;
        PutLittleEndian(image, at, inked ? reinterpret_cast<std::uintptr_t>(line) : 0, kRef);
        PutLittleEndian(image, at + kRef, inked ? 8 : 0, 2);  // width
        PutLittleEndian(image, at + kRef + 2, 0, 2);          // left
        PutLittleEndian(image, at + kRef + 4, 0, 2);          // right
    }

    OutputSettings settings{};
    settings.pageModeCode = 10;  // no page mode command
    std::uintptr_t context = 0;
    ASSERT_EQ(OutputOpen(&context), kOutputOpened);
    ASSERT_EQ(OutputInitTwo(&context, &settings, kOutputVariant237), kOutputDone);
    ASSERT_EQ(OutputInitPart(&context, &settings), kOutputDone);

    std::uintptr_t header = 0;
    const auto *input = reinterpret_cast<const BandInput *>(image.data() + recordAt);
    ASSERT_EQ(OutputProduceTwo(&context, input, &header), kOutputDone);
    const std::vector<std::uint8_t> pageStart = {0x1B, 0x28, 0x49, 0x01, 0x00, 0x01,
                                                 0x1B, 0x28, 0x4A, 0x01, 0x00, 0x10};
    EXPECT_EQ(SingleChunkAt(header), pageStart);
    ASSERT_EQ(OutputComplete(&context, 0), kOutputDone);

    header = 0;
    ASSERT_EQ(OutputFlush(&context, &header), kOutputDone);
    std::vector<std::uint8_t> pageEnd = {0x1B, 0x28, 0x4C, 0x06, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm'};
    const std::vector<std::uint8_t> emptyPlane = {0x1B, 0x28, 0x46, 0x00, 0x00};
    for (std::size_t plane = 0; plane < 6; ++plane) {
        if (plane != kPlane) {
            pageEnd.insert(pageEnd.end(), emptyPlane.begin(), emptyPlane.end());
            continue;
        }
        // Two zero bytes as a run, the byte 3C as a literal, the line end,
        // then fifteen empty lines.
        const std::vector<std::uint8_t> inked = {0x1B, 0x28, 0x46, 0x14, 0x00, 0xFF, 0x00, 0x00, 0x3C, 0x80};
        pageEnd.insert(pageEnd.end(), inked.begin(), inked.end());
        pageEnd.insert(pageEnd.end(), 15, 0x80);
    }
    EXPECT_EQ(SingleChunkAt(header), pageEnd);
    ASSERT_EQ(OutputComplete(&context, 0), kOutputDone);
    EXPECT_EQ(OutputClose(&context), kOutputDone);
}

}  // namespace
