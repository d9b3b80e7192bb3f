// SPDX-License-Identifier: Apache-2.0
// The vector bodies' shared templates at the 64-byte width with masked
// loads and stores, as the AVX-512 bodies instantiate them, but over
// portable lanes written with plain loops: so that the templates' logic at
// that width is checked against the scalar body on every machine, also on
// processors without AVX-512 (where the dispatched AVX-512 rows of the
// other tests fall back to a narrower body). The lanes keep the contract of
// masked vectors: a copy touches only the bytes it copies, a comparison
// reads only the bytes it compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The generic bodies take the target attribute of their lanes; the portable
// lanes below need none.
#define QZ_LANES_TARGET

#include "encode/encode_kernels.h"
#include "encode/ink_search_vector.h"
#include "encode/pack_runs_masked.h"
#include "tests/encode/hex_bytes.h"
#include "tests/encode/sample_lines.h"

namespace qz {
namespace {

using samples::Bytes;
using test::ToHex;

constexpr int kWidth = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kGuardBytes = 80;

std::uint64_t Bit(int index) {
    return std::uint64_t{1} << index;
}

struct PortableMaskedLanes {
    static constexpr int kWidth = 64;
    static constexpr std::uint64_t kAllLanes = ~std::uint64_t{0};

    static std::uint64_t EqualNeighbours(const std::uint8_t *bytes) {
        std::uint64_t mask = 0;
        for (int i = 0; i < kWidth; ++i) mask |= bytes[i] == bytes[i + 1] ? Bit(i) : 0;
        return mask;
    }
    static std::uint64_t EqualNeighboursWithin(const std::uint8_t *bytes, int count, const std::uint8_t *) {
        std::uint64_t mask = 0;
        for (int i = 0; i + 1 < count; ++i) mask |= bytes[i] == bytes[i + 1] ? Bit(i) : 0;
        return mask;
    }
    static std::uint64_t EqualTo(const std::uint8_t *bytes, std::uint8_t ch) {
        std::uint64_t mask = 0;
        for (int i = 0; i < kWidth; ++i) mask |= bytes[i] == ch ? Bit(i) : 0;
        return mask;
    }
    static std::uint64_t ZeroBytes(const std::uint8_t *bytes) { return EqualTo(bytes, 0); }
    static bool AllZero4(const std::uint8_t *bytes) {
        return std::all_of(bytes, bytes + 4 * kWidth, [](std::uint8_t byte) { return byte == 0; });
    }
    static void CopyBytes(std::uint8_t *out, const std::uint8_t *from, int count) {
        std::copy(from, from + count, out);
    }
    static void CopyPairs(std::uint8_t *out, const std::uint8_t *from, int count, std::uint8_t control) {
        for (int i = 0; i < count; ++i) out[i] = i % 2 == 0 ? control : from[i];
    }
};

int WorstLength(int count) {
    return count == 0 ? 0 : count + std::max(1, (count + 124) / 126);
}

// Lines of every kind the encoder meets, at lengths around the window and
// record sizes and some long ones, each cut from a long source at a moving
// offset.
std::vector<Bytes> SampleLines() {
    const Bytes sources[] = {
        samples::NoiseBytes(31, 6000),
        samples::StructuredRuns(32, 6000),
        samples::ErrorDiffusedLines(4960, 22, 4),
        samples::TextLines(33, 620, 60, 8),
    };
    std::vector<Bytes> lines;
    for (const Bytes &source : sources) {
        for (int count = 0; count <= 700; ++count) {
            const std::size_t offset = static_cast<std::size_t>(count * 53) % 1000;
            lines.emplace_back(source.begin() + static_cast<std::ptrdiff_t>(offset),
                               source.begin() + static_cast<std::ptrdiff_t>(offset) + count);
        }
        for (const int count : {1654, 2480, 4960}) lines.emplace_back(source.begin(), source.begin() + count);
    }
    return lines;
}

TEST(MaskedLanesAtFullWidth, RunCodeEqualsScalarAndRefusesExactlyWhereItDoesNotFit) {
    for (const Bytes &line : SampleLines()) {
        const int count = static_cast<int>(line.size());
        if (count == 0) continue;
        Bytes expected(static_cast<std::size_t>(WorstLength(count)));
        expected.resize(static_cast<std::size_t>(PackRunsScalar(expected.data(), line.data(), count)));
        const int length = static_cast<int>(expected.size());

        Bytes unlimited(static_cast<std::size_t>(WorstLength(count) + kGuardBytes), kGuardByte);
        const std::int32_t got =
            EncodeRunsMasked<PortableMaskedLanes>(unlimited.data(), line.data(), count, UnlimitedRoom{});
        ASSERT_EQ(got, length) << "input " << ToHex(line.data(), line.size());
        ASSERT_EQ(ToHex(unlimited.data(), expected.size()), ToHex(expected)) << "count " << count;
        ASSERT_TRUE(std::all_of(unlimited.begin() + length, unlimited.end(),
                                [](std::uint8_t byte) { return byte == kGuardByte; }))
            << "count " << count;

        for (const int capacity : {length, length - 1, length / 2}) {
            Bytes bounded(static_cast<std::size_t>(capacity + kGuardBytes), kGuardByte);
            const std::int32_t written = EncodeRunsMasked<PortableMaskedLanes>(
                bounded.data(), line.data(), count, LimitedRoom{bounded.data() + capacity});
            ASSERT_EQ(written, capacity == length ? length : -1)
                << "count " << count << ", capacity " << capacity;
            ASSERT_TRUE(std::all_of(bounded.begin() + capacity, bounded.end(),
                                    [](std::uint8_t byte) { return byte == kGuardByte; }))
                << "count " << count << ", capacity " << capacity;
        }
    }
}

TEST(MaskedLanesAtFullWidth, InkSearchFindsTheFirstAndLastInkedByte) {
    // Lines of up to a few blocks of four windows, blank but for ink at two
    // places (the same place once), so that every block and window edge is
    // crossed.
    for (int count = 1; count <= 9 * kWidth; count += 7) {
        for (int first = 0; first < count; first += 5) {
            for (const int last : {first, count - 1, (first + count) / 2}) {
                Bytes line(static_cast<std::size_t>(count), 0);
                line[static_cast<std::size_t>(first)] = 0x40;
                line[static_cast<std::size_t>(last)] = 0x02;
                const std::uint8_t *begin = line.data();
                const std::uint8_t *end = begin + count;
                ASSERT_EQ(FirstNonzero<PortableMaskedLanes>(begin, end) - begin, first) << "count " << count;
                ASSERT_EQ(LastNonzero<PortableMaskedLanes>(begin + first, end - 1) - begin, last)
                    << "count " << count << ", first " << first;
            }
        }
        const Bytes blank(static_cast<std::size_t>(count), 0);
        ASSERT_EQ(FirstNonzero<PortableMaskedLanes>(blank.data(), blank.data() + count),
                  blank.data() + count);
    }
}

}  // namespace
}  // namespace qz
