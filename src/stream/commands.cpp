// SPDX-License-Identifier: Apache-2.0
#include "stream/commands.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "core/output_context.h"

namespace qz {
namespace {

// Command templates. The bytes that depend on an argument are written as 00
// here and patched in by the writer; their positions are named below.
constexpr std::uint8_t kBandHeaderTemplate[kBandHeaderSize] = {
    0x1B, 0x28, 0x49, 0x01, 0x00, 0x01,  // ESC ( I: one parameter byte, always 01
    0x1B, 0x28, 0x4A, 0x01, 0x00, 0x00,  // ESC ( J: lines per band
};
constexpr int kBandHeightAt = 11;

constexpr std::uint8_t kPageModeTemplate[kPageModeSize] = {
    0x1B, 0x28, 0x72, 0x02, 0x00, 0x62, 0x00,  // ESC ( r 'b' mode
};
constexpr int kPageModeAt = 6;

constexpr std::uint8_t kSkipTemplate[kSkipSize] = {
    0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x00,  // ESC ( e, count high byte first
};
constexpr int kSkipHighAt = 5;
constexpr int kSkipLowAt = 6;

constexpr std::uint8_t kBandDataHeadTemplate[kBandDataHeadSize] = {
    0x1B, 0x28, 0x46, 0x00, 0x00,  // ESC ( F, data length low byte first
};
constexpr int kBandDataLengthAt = 3;

static_assert(kBandHeaderTemplate[8] == 'J' && kPageModeTemplate[5] == 'b');
static_assert(kSkipTemplate[2] == 'e' && kBandDataHeadTemplate[2] == 'F');

// The page mode byte for each page mode code that has one of its own; every
// other code gets kDefaultPageModeByte.
struct PageModeByte {
    std::int16_t mode;
    std::uint8_t byte;
};
constexpr PageModeByte kPageModeBytes[] = {{1, 0x01}, {2, 0x03}};
constexpr std::uint8_t kDefaultPageModeByte = 0x00;

// ESC ( L for each plane count the print modes produce, letters in plane
// order.
constexpr std::uint8_t kPlaneListK[] = {0x1B, 0x28, 0x4C, 0x01, 0x00, 'K'};
constexpr std::uint8_t kPlaneListCmyk[] = {0x1B, 0x28, 0x4C, 0x04, 0x00, 'C', 'M', 'Y', 'K'};
constexpr std::uint8_t kPlaneListCmykcm[] = {
    0x1B, 0x28, 0x4C, 0x06, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm',
};
constexpr std::uint8_t kPlaneListCmykcmR[] = {
    0x1B, 0x28, 0x4C, 0x07, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm', 'R',
};
constexpr std::uint8_t kPlaneListCmykcmRG[] = {
    0x1B, 0x28, 0x4C, 0x08, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm', 'R', 'G',
};

struct PlaneList {
    const std::uint8_t *bytes;
    std::int16_t size;
};

template <std::size_t Size>
constexpr PlaneList ListOf(const std::uint8_t (&bytes)[Size]) {
    return {bytes, static_cast<std::int16_t>(Size)};
}

// Indexed by plane count 0 to 8; a count without letters of its own names
// the single plane "K".
constexpr PlaneList kPlaneLists[] = {
    ListOf(kPlaneListK),     ListOf(kPlaneListK),       ListOf(kPlaneListK),
    ListOf(kPlaneListK),     ListOf(kPlaneListCmyk),    ListOf(kPlaneListK),
    ListOf(kPlaneListCmykcm), ListOf(kPlaneListCmykcmR), ListOf(kPlaneListCmykcmRG),
};
constexpr int kPlaneListCounts = static_cast<int>(std::size(kPlaneLists));
constexpr std::int16_t kSinglePlane = 1;

static_assert(kPlaneLists[1].size == 6 && kPlaneLists[4].size == 9);
static_assert(kPlaneLists[6].size == 11 && kPlaneLists[7].size == 12 && kPlaneLists[8].size == 13);
static_assert(kPlaneListCmykcmRG[3] == 8 && kPlaneListCmykcmRG[12] == 'G');

// Every plane list's length field says how many letters follow it.
constexpr bool PlaneListsSelfConsistent() {
    for (const PlaneList &list : kPlaneLists) {
        if (list.bytes[3] != list.size - 5 || list.bytes[4] != 0) return false;
    }
    return true;
}
static_assert(PlaneListsSelfConsistent());

// The room test before a plane list relies on no list being longer.
constexpr std::int16_t LongestPlaneList() {
    std::int16_t longest = 0;
    for (const PlaneList &list : kPlaneLists) longest = std::max(longest, list.size);
    return longest;
}
static_assert(LongestPlaneList() == kLongestPlaneListSize);

constexpr const PlaneList &PlaneListFor(std::int16_t planeCount) {
    if (planeCount < 0 || planeCount >= kPlaneListCounts) return kPlaneLists[kSinglePlane];
    return kPlaneLists[planeCount];
}

constexpr std::uint8_t PageModeByteFor(std::int16_t mode) {
    for (const PageModeByte &entry : kPageModeBytes) {
        if (entry.mode == mode) return entry.byte;
    }
    return kDefaultPageModeByte;
}

constexpr std::uint8_t LowByte(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t HighByte(unsigned value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

template <std::size_t Size>
void PutTemplate(const std::uint8_t (&bytes)[Size], std::uint8_t *buffer) {
    std::copy(bytes, bytes + Size, buffer);
}

}  // namespace

std::int16_t EmitBandHeader(const OutputContext &context, std::uint8_t *buffer) {
    PutTemplate(kBandHeaderTemplate, buffer);
    buffer[kBandHeightAt] = LowByte(static_cast<std::uint16_t>(context.bandHeight));
    return kBandHeaderSize;
}

std::int16_t PutPageModeCommand(std::int16_t mode, std::uint8_t *buffer) {
    PutTemplate(kPageModeTemplate, buffer);
    buffer[kPageModeAt] = PageModeByteFor(mode);
    return kPageModeSize;
}

std::int16_t PutSkipCommand(std::int16_t count, std::uint8_t *buffer) {
    if (count <= 0) return 0;
    const auto bits = static_cast<std::uint16_t>(count);
    PutTemplate(kSkipTemplate, buffer);
    buffer[kSkipHighAt] = HighByte(bits);
    buffer[kSkipLowAt] = LowByte(bits);
    return kSkipSize;
}

std::int16_t PutPlaneListCommand(std::int16_t planeCount, std::uint8_t *buffer) {
    const PlaneList &list = PlaneListFor(planeCount);
    std::copy(list.bytes, list.bytes + list.size, buffer);
    return list.size;
}

std::int16_t PlaneListSize(std::int16_t planeCount) { return PlaneListFor(planeCount).size; }

std::int16_t PutBandDataHead(std::uint16_t dataLength, std::uint8_t *buffer) {
    PutTemplate(kBandDataHeadTemplate, buffer);
    buffer[kBandDataLengthAt] = LowByte(dataLength);
    buffer[kBandDataLengthAt + 1] = HighByte(dataLength);
    return kBandDataHeadSize;
}

}  // namespace qz
