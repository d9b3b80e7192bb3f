// SPDX-License-Identifier: Apache-2.0
// What the two packer tests share: a table row of the known results, a
// runner that packs into a guarded buffer, and random stretches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encode/pack_five_level.h"
#include "encode/pack_six_level.h"
#include "tests/encode/hex_bytes.h"

namespace qz::test {

// Both packers have this type (PackSixLevel also has an overload that takes
// the bodies); neither reads its context, so the tests pass none.
using Packer = decltype(&PackFiveLevel);

inline constexpr std::uint8_t kGuardByte = 0xA5;
inline constexpr int kGuardBytes = 16;

struct PackerRow {
    const char *shows;
    const char *source;
    int count;
    std::uint8_t edge0, edge1;
    int start;
    const char *packed;
};

// The stated bound on a packer's output.
inline int PackedBound(int count, int start) {
    return 2 * ((count + start % 3 + 2) / 3);
}

struct PackedOutput {
    std::vector<std::uint8_t> bytes;  // what the packer says it wrote
    bool guardKept;                   // nothing written past that
};

// Packs from an exact-size heap copy of the source, so that a read past
// its last byte is caught under AddressSanitizer. packer is called as a
// Packer is.
template <class PackerCall>
PackedOutput RunPacker(const PackerCall &packer, const std::vector<std::uint8_t> &source,
                       const std::uint8_t edges[2], int start) {
    const int count = static_cast<int>(source.size());
    const std::vector<std::uint8_t> exactSource(source);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(PackedBound(count, start) + kGuardBytes),
                                     kGuardByte);
    const std::int32_t written = packer(buffer.data(), exactSource.data(), static_cast<std::int16_t>(count),
                                        edges, static_cast<std::int16_t>(start));
    EXPECT_GE(written, 0);
    EXPECT_LE(written, PackedBound(count, start));
    const std::size_t length = static_cast<std::size_t>(std::clamp(written, 0, PackedBound(count, start)));
    const bool guardKept = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(),
                                       [](std::uint8_t byte) { return byte == kGuardByte; });
    buffer.resize(length);
    return {buffer, guardKept};
}

inline void ExpectKnownResults(Packer packer, const PackerRow *rows, std::size_t rowCount) {
    for (std::size_t index = 0; index < rowCount; ++index) {
        const PackerRow &row = rows[index];
        SCOPED_TRACE(row.shows);
        const std::vector<std::uint8_t> source = Hex(row.source);
        ASSERT_EQ(static_cast<int>(source.size()), row.count);
        const std::uint8_t edges[2] = {row.edge0, row.edge1};
        const PackedOutput output = RunPacker(packer, source, edges, row.start);
        EXPECT_EQ(ToHex(output.bytes), row.packed);
        EXPECT_TRUE(output.guardKept);
    }
}

struct RandomStretch {
    std::vector<std::uint8_t> source;
    std::uint8_t edges[2];
    int start;
};

// A random stretch whose pixels are levels 0..highestLevel, with a byte of
// any value now and then; edges as trimming gives them (edges[0] not 0,
// edges[1] 0 or a byte of its own) but sometimes arbitrary.
inline RandomStretch MakeRandomStretch(std::mt19937 &random, int highestLevel) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> level(0, highestLevel);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> shortCount(1, 12);
    std::uniform_int_distribution<int> longCount(13, 400);
    std::uniform_int_distribution<int> startOf(0, 3000);
    const int count = percent(random) < 70 ? shortCount(random) : longCount(random);
    const int blankPercent = percent(random) < 50 ? 0 : 60;
    auto randomByte = [&] {
        if (percent(random) < blankPercent) {
            return std::uint8_t{0};
        }
        if (percent(random) < 3) {
            return static_cast<std::uint8_t>(anyByte(random));
        }
        return static_cast<std::uint8_t>(level(random) << 4 | level(random));
    };
    RandomStretch stretch;
    for (int index = 0; index < count; ++index) {
        stretch.source.push_back(randomByte());
    }
    stretch.edges[0] = randomByte();
    if (stretch.edges[0] == 0 && percent(random) < 90) {
        stretch.edges[0] = 0x01;
    }
    stretch.edges[1] = percent(random) < 50 ? std::uint8_t{0} : randomByte();
    stretch.start = startOf(random);
    return stretch;
}

inline std::string Describe(std::uint32_t seed, int trial, const RandomStretch &stretch) {
    return "seed " + std::to_string(seed) + " trial " + std::to_string(trial) + " start " +
           std::to_string(stretch.start) + " edges " + ToHex(stretch.edges, 2) + " source " +
           ToHex(stretch.source);
}

}  // namespace qz::test
