// SPDX-License-Identifier: Apache-2.0
// Fuzzes the encoders' vector bodies against the scalar body: the
// run-length code, the bounded encoder's result and bytes at a chosen
// capacity, the six-level packer's whole groups, and the nonzero-byte
// searches of the ink span trimmer, on a line placed at a chosen alignment
// in a buffer that holds only the line (AddressSanitizer catches a read
// outside it). Aborts on any difference.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encode/dispatch.h"
#include "tests/encode/read_fence.h"

namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr int kLongestInput = 32767;
constexpr int kAlignments = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kGuardBytes = 80;

int WorstLength(int count) {
    return count == 0 ? 0 : count + std::max(1, (count + 124) / 126);
}

void Fail(const char *what, qz::InstructionSet level) {
    std::fprintf(stderr, "encode_paths fuzz: %s (%s body)\n", what, qz::InstructionSetName(level));
    std::abort();
}

bool GuardKept(const std::vector<std::uint8_t> &buffer, std::size_t from) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                       [](std::uint8_t byte) { return byte == kGuardByte; });
}

void CompareRunLengthBodies(const std::uint8_t *line, int count, int capacityChoice) {
    const qz::EncodeKernels &scalar = qz::KernelsFor(qz::InstructionSet::kScalar);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(WorstLength(count) + kGuardBytes),
                                       kGuardByte);
    const std::int32_t length = scalar.packRuns(expected.data(), line, count);
    const int capacity = capacityChoice % (length + 2);
    std::vector<std::uint8_t> expectedBounded(static_cast<std::size_t>(capacity + kGuardBytes), kGuardByte);
    const std::int32_t boundedLength =
        scalar.packRunsBounded(expectedBounded.data(), expectedBounded.data() + capacity, line, count);
    for (const qz::InstructionSet level : qz::kInstructionSets) {
        const qz::EncodeKernels &kernels = qz::KernelsFor(level);
        std::vector<std::uint8_t> code(expected.size(), kGuardByte);
        if (kernels.packRuns(code.data(), line, count) != length ||
            !std::equal(code.begin(), code.begin() + length, expected.begin()) ||
            !GuardKept(code, static_cast<std::size_t>(length))) {
            Fail("run-length code differs from the scalar body's", level);
        }
        std::vector<std::uint8_t> bounded(expectedBounded.size(), kGuardByte);
        const std::int32_t got =
            kernels.packRunsBounded(bounded.data(), bounded.data() + capacity, line, count);
        if (got != boundedLength || !GuardKept(bounded, static_cast<std::size_t>(capacity)) ||
            (got >= 0 && !std::equal(bounded.begin(), bounded.begin() + got, expectedBounded.begin()))) {
            Fail("bounded run-length code differs from the scalar body's", level);
        }
    }
}

// Forward from every start up to 130 bytes in, backward down to every
// nonzero byte among the first 130.
void CompareSearchBodies(const std::uint8_t *line, int count) {
    const qz::EncodeKernels &scalar = qz::KernelsFor(qz::InstructionSet::kScalar);
    for (const qz::InstructionSet level : qz::kInstructionSets) {
        const qz::EncodeKernels &kernels = qz::KernelsFor(level);
        for (int from = 0; from <= std::min(count, 130); ++from) {
            if (kernels.firstNonzeroByte(line + from, line + count) !=
                scalar.firstNonzeroByte(line + from, line + count)) {
                Fail("forward nonzero search differs from the scalar body's", level);
            }
        }
        for (int lowest = 0; lowest < std::min(count, 130); ++lowest) {
            if (line[lowest] != 0 && kernels.lastNonzeroByte(line + lowest, line + count - 1) !=
                                         scalar.lastNonzeroByte(line + lowest, line + count - 1)) {
                Fail("backward nonzero search differs from the scalar body's", level);
            }
        }
    }
}

// The whole six-level groups of the line (its first 3 x (count / 3) bytes).
void CompareSixLevelBodies(const std::uint8_t *line, int count) {
    const int groups = count / 3;
    const qz::EncodeKernels &scalar = qz::KernelsFor(qz::InstructionSet::kScalar);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(2 * groups + kGuardBytes), kGuardByte);
    if (scalar.packSixLevelGroups(expected.data(), line, groups) != expected.data() + 2 * groups) {
        Fail("six-level groups: the scalar body wrote the wrong length", qz::InstructionSet::kScalar);
    }
    for (const qz::InstructionSet level : qz::kInstructionSets) {
        std::vector<std::uint8_t> packed(expected.size(), kGuardByte);
        if (qz::KernelsFor(level).packSixLevelGroups(packed.data(), line, groups) !=
                packed.data() + 2 * groups ||
            packed != expected) {
            Fail("six-level groups differ from the scalar body's", level);
        }
    }
}

}  // namespace

// Input: the alignment (byte 0, mod 64), two bytes choosing the bounded
// encoder's capacity, a byte below which line bytes count as 0 for the
// searches (so that blank stretches are common), then the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size <= kHeaderBytes) {
        return 0;
    }
    const int alignment = data[0] % kAlignments;
    const int capacityChoice = data[1] | data[2] << 8;
    const std::uint8_t blankBelow = data[3];
    const int count = static_cast<int>(std::min<std::size_t>(size - kHeaderBytes, kLongestInput));

    qz::test::FencedLine fenced(alignment, alignment + count - 1);
    std::uint8_t *line = fenced.Line() + alignment;
    std::memcpy(line, data + kHeaderBytes, static_cast<std::size_t>(count));
    fenced.Fence();
    CompareRunLengthBodies(line, count, capacityChoice);
    CompareSixLevelBodies(line, count);
    for (int index = 0; index < count; ++index) {
        if (line[index] < blankBelow) line[index] = 0;
    }
    CompareSearchBodies(line, count);
    return 0;
}
