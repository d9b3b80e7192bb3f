// SPDX-License-Identifier: Apache-2.0
// Every vector body of the encoders against the scalar body, which the
// other encoder tests hold to the rules: the same code from the run-length
// encoder for every length from 0 to 32767 on noise, on runs shaped around
// the encoder's decisions and on halftoned and text lines, at every
// alignment of the source; the same refusals and bytes from the bounded
// encoder at capacities around the code's length; the same bytes found by
// the ink search. Buffers end at the bytes a body may touch, so that
// AddressSanitizer sees any access outside them. On a processor or build
// without a level, that level's rows run the best body it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "encode/dispatch.h"
#include "tests/encode/hex_bytes.h"
#include "tests/encode/read_fence.h"
#include "tests/encode/sample_lines.h"

namespace qz {
namespace {

using samples::Bytes;
using test::ToHex;

constexpr int kLongestCount = 32767;
constexpr int kAlignments = 64;  // covers every offset within an AVX-512 vector
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kGuardBytes = 80;

// Every level of this build's processor family above the scalar one: SSE2,
// AVX2 and AVX-512 on x86, NEON on 64-bit ARM.
constexpr std::span<const InstructionSet> kVectorLevels = std::span(kInstructionSets).subspan(1);

int WorstLength(int count) {
    return count == 0 ? 0 : count + std::max(1, (count + 124) / 126);
}

// The long source of each kind: every window of it is a line of that kind.
struct SourceKind {
    const char *name;
    std::function<Bytes()> make;
};

const SourceKind kSourceKinds[] = {
    {"noise", [] { return samples::NoiseBytes(11, kLongestCount + kAlignments); }},
    {"structured runs", [] { return samples::StructuredRuns(12, kLongestCount + kAlignments); }},
    {"error-diffused six-level lines", [] { return samples::ErrorDiffusedLines(4960, 22, 300); }},
    {"one-bit text lines", [] { return samples::TextLines(13, 620, 60, 75); }},
};

// Writes the code of source[0..count) with `kernels` into `out` (which has
// room for the worst case and guard bytes behind it); returns its length.
std::int32_t EncodeInto(const EncodeKernels &kernels, Bytes &out, const std::uint8_t *source, int count) {
    std::fill(out.begin(), out.end(), kGuardByte);
    return count == 0 ? 0 : kernels.packRuns(out.data(), source, count);
}

bool GuardKept(const Bytes &out, std::size_t from) {
    return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                       [](std::uint8_t byte) { return byte == kGuardByte; });
}

// One test per kind of source, so that the kinds run side by side.
class EveryLength : public testing::TestWithParam<int> {};

TEST_P(EveryLength, PackRunsEqualsScalar) {
    const SourceKind &kind = kSourceKinds[GetParam()];
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    Bytes expected(static_cast<std::size_t>(WorstLength(kLongestCount) + kGuardBytes));
    Bytes actual(expected.size());
    const Bytes source = kind.make();
    ASSERT_GE(source.size(), static_cast<std::size_t>(kLongestCount + kAlignments)) << kind.name;
    for (int count = 0; count <= kLongestCount; ++count) {
        // Window start: alignment and content change with the count.
        const int offset = (count * 37) % kAlignments;
        const std::uint8_t *line = source.data() + offset;
        const std::int32_t length = EncodeInto(scalar, expected, line, count);
        for (const InstructionSet level : kVectorLevels) {
            const std::int32_t got = EncodeInto(KernelsFor(level), actual, line, count);
            if (got != length || !std::equal(expected.begin(), expected.begin() + length, actual.begin()) ||
                !GuardKept(actual, static_cast<std::size_t>(std::max(got, 0)))) {
                FAIL() << InstructionSetName(level) << " differs on " << kind.name << ", count " << count
                       << ", offset " << offset << "\ninput " << ToHex(line, static_cast<std::size_t>(count))
                       << "\nscalar " << ToHex(expected.data(), static_cast<std::size_t>(length))
                       << "\nvector " << ToHex(actual.data(), static_cast<std::size_t>(std::max(got, 0)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorBodies, EveryLength,
                         testing::Range(0, static_cast<int>(std::size(kSourceKinds))));

// Short lines at every alignment, each in a buffer that holds exactly the
// line (and, under AddressSanitizer, is fenced in front of it).
TEST(VectorBodies, PackRunsEqualsScalarAtEveryAlignmentReadingOnlyTheLine) {
    constexpr int kShortest = 1;
    constexpr int kLongest = 300;
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    Bytes expected(static_cast<std::size_t>(WorstLength(kLongest) + kGuardBytes));
    Bytes actual(expected.size());
    for (const SourceKind &kind : kSourceKinds) {
        const Bytes source = kind.make();
        for (int count = kShortest; count <= kLongest; ++count) {
            for (int alignment = 0; alignment < kAlignments; ++alignment) {
                test::FencedLine fenced(alignment, alignment + count - 1);
                std::uint8_t *line = fenced.Line() + alignment;
                std::copy_n(source.begin() + (count * 131 + alignment) % (kLongestCount - kLongest), count,
                            line);
                fenced.Fence();
                const std::int32_t length = EncodeInto(scalar, expected, line, count);
                for (const InstructionSet level : kVectorLevels) {
                    const std::int32_t got = EncodeInto(KernelsFor(level), actual, line, count);
                    ASSERT_EQ(got, length) << InstructionSetName(level) << " " << kind.name << " count "
                                           << count << " alignment " << alignment;
                    ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + length, actual.begin()))
                        << InstructionSetName(level) << " " << kind.name << " count " << count
                        << " alignment " << alignment << "\ninput "
                        << ToHex(line, static_cast<std::size_t>(count));
                }
            }
        }
    }
}

// The bounded encoder at the capacities where it turns from refusing to
// fitting, and a few below: the same result, the same bytes where it fits,
// nothing written at or past the capacity.
TEST(VectorBodies, PackRunsBoundedEqualsScalarAroundTheFittingCapacity) {
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    samples::Noise noise(14);
    for (const SourceKind &kind : kSourceKinds) {
        const Bytes source = kind.make();
        for (int trial = 0; trial < 600; ++trial) {
            const int count = trial < 300 ? 1 + trial : 1 + noise.Below(kLongestCount);
            const std::uint8_t *line = source.data() + noise.Below(kAlignments);
            Bytes code(static_cast<std::size_t>(WorstLength(count) + kGuardBytes));
            const int length = EncodeInto(scalar, code, line, count);
            const int capacities[] = {length, length + 1, length - 1, length - 2, length / 2, 1, 0};
            for (const int capacity : capacities) {
                if (capacity < 0) continue;
                for (const InstructionSet level : kVectorLevels) {
                    Bytes bounded(static_cast<std::size_t>(capacity + kGuardBytes), kGuardByte);
                    const std::int32_t got = KernelsFor(level).packRunsBounded(
                        bounded.data(), bounded.data() + capacity, line, count);
                    const std::string where = std::string(InstructionSetName(level)) + " " + kind.name +
                                              " count " + std::to_string(count) + " capacity " +
                                              std::to_string(capacity);
                    ASSERT_TRUE(GuardKept(bounded, static_cast<std::size_t>(capacity))) << where;
                    if (capacity >= length) {
                        ASSERT_EQ(got, length) << where;
                        ASSERT_TRUE(std::equal(code.begin(), code.begin() + length, bounded.begin()))
                            << where;
                    } else {
                        ASSERT_EQ(got, -1) << where;
                    }
                }
            }
        }
    }
}

// Zero lines with ink at chosen places: none, one byte anywhere, both ends,
// and noise over a blank stretch; at every alignment and length up to a
// few vector blocks, plus long lines.
TEST(VectorBodies, NonzeroByteSearchEqualsScalar) {
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    samples::Noise noise(15);
    std::vector<int> counts;
    for (int count = 1; count <= 300; ++count) counts.push_back(count);
    counts.insert(counts.end(), {511, 512, 513, 620, 2480, 4096, 16383, kLongestCount});
    for (const int count : counts) {
        for (int alignment = 0; alignment < kAlignments; ++alignment) {
            test::FencedLine fenced(alignment, alignment + count - 1);
            std::uint8_t *line = fenced.Line() + alignment;
            fenced.Fence();
            // Ink placements: none; one byte at a random place; first and
            // last byte; a stretch of noise.
            for (int placement = 0; placement < 4; ++placement) {
                std::fill_n(line, count, 0);
                if (placement == 1)
                    line[noise.Below(count)] = static_cast<std::uint8_t>(1 + noise.Below(255));
                if (placement == 2) line[0] = line[count - 1] = 0x80;
                if (placement == 3) {
                    const int from = noise.Below(count);
                    const int to = from + noise.Below(count - from + 1);
                    for (int index = from; index < to; ++index)
                        line[index] = static_cast<std::uint8_t>(noise.Next());
                }
                // Every start of the forward search up to a vector block in.
                for (int from = 0; from <= std::min(count, 130); ++from) {
                    const std::uint8_t *expected = scalar.firstNonzeroByte(line + from, line + count);
                    for (const InstructionSet level : kVectorLevels) {
                        ASSERT_EQ(KernelsFor(level).firstNonzeroByte(line + from, line + count) - line,
                                  expected - line)
                            << InstructionSetName(level) << " count " << count << " alignment " << alignment
                            << " placement " << placement << " from " << from;
                    }
                }
                // Backward from the end down to each nonzero lowest byte
                // among the first ones.
                for (int lowest = 0; lowest < std::min(count, 130); ++lowest) {
                    if (line[lowest] == 0) continue;
                    const std::uint8_t *expected = scalar.lastNonzeroByte(line + lowest, line + count - 1);
                    for (const InstructionSet level : kVectorLevels) {
                        ASSERT_EQ(KernelsFor(level).lastNonzeroByte(line + lowest, line + count - 1) - line,
                                  expected - line)
                            << InstructionSetName(level) << " count " << count << " alignment " << alignment
                            << " placement " << placement << " lowest " << lowest;
                    }
                }
            }
        }
    }
}

// One inked byte at every place of lines up to a few blocks of four
// vectors long, so that it falls in each part of the search: the whole
// blocks, the last block (which overlaps the one before it) and the single
// vectors. The forward search finds that byte; so does the backward search
// from an inked first byte.
TEST(VectorBodies, NonzeroByteSearchFindsEverySingleInkedByte) {
    for (int count = 2; count <= 300; ++count) {
        test::FencedLine fenced(0, count - 1);
        std::uint8_t *line = fenced.Line();
        fenced.Fence();
        for (int inked = 1; inked < count; ++inked) {
            std::fill_n(line, count, 0);
            line[inked] = 0x01;
            for (const InstructionSet level : kVectorLevels) {
                ASSERT_EQ(KernelsFor(level).firstNonzeroByte(line, line + count) - line, inked)
                    << InstructionSetName(level) << " count " << count;
            }
            line[0] = 0x80;
            for (const InstructionSet level : kVectorLevels) {
                ASSERT_EQ(KernelsFor(level).lastNonzeroByte(line, line + count - 1) - line, inked)
                    << InstructionSetName(level) << " count " << count;
            }
        }
    }
}

// Whole six-level groups: random bytes (many with a nibble above 5, which
// places nothing) and error-diffused levels, every group count up to a few
// vector steps and some long ones, at every alignment; the source buffer
// ends at the last group and the output is checked to stop after the last
// group's bytes.
TEST(VectorBodies, SixLevelGroupsEqualScalar) {
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    const Bytes noise = samples::NoiseBytes(16, kLongestCount + kAlignments);
    const Bytes levels = samples::DiffusedLevels(4960, 8, 40);
    std::vector<int> groupCounts;
    for (int groups = 1; groups <= 70; ++groups) groupCounts.push_back(groups);
    groupCounts.insert(groupCounts.end(), {551, 826, 1653, kLongestCount / 3});
    for (const Bytes *source : {&noise, &levels}) {
        for (const int groups : groupCounts) {
            const int bytes = 3 * groups;
            if (bytes + kAlignments > static_cast<int>(source->size())) continue;
            for (int alignment = 0; alignment < kAlignments; ++alignment) {
                test::FencedLine fenced(alignment, alignment + bytes - 1);
                std::uint8_t *line = fenced.Line() + alignment;
                const int from = (groups * 7 + alignment) % (static_cast<int>(source->size()) - bytes + 1);
                std::copy_n(source->begin() + from, bytes, line);
                fenced.Fence();
                Bytes expected(static_cast<std::size_t>(2 * groups + kGuardBytes), kGuardByte);
                ASSERT_EQ(scalar.packSixLevelGroups(expected.data(), line, groups) - expected.data(),
                          2 * groups);
                for (const InstructionSet level : kVectorLevels) {
                    Bytes packed(expected.size(), kGuardByte);
                    ASSERT_EQ(
                        KernelsFor(level).packSixLevelGroups(packed.data(), line, groups) - packed.data(),
                        2 * groups)
                        << InstructionSetName(level);
                    ASSERT_EQ(ToHex(packed), ToHex(expected))
                        << InstructionSetName(level) << " groups " << groups << " alignment " << alignment
                        << " source " << (source == &noise ? "noise" : "levels") << " at " << from;
                }
            }
        }
    }
}

TEST(VectorBodies, TheActiveBodiesAreOfALevelTheProcessorSupports) {
    // For the log of a run per body (.ci/run): which bodies the suite used.
    std::printf("encoder bodies in use: %s (the best of this build and processor: %s)\n",
                InstructionSetName(ActiveInstructionSet()), InstructionSetName(SupportedInstructionSet()));
    EXPECT_LE(ActiveInstructionSet(), SupportedInstructionSet());
    EXPECT_EQ(&ActiveKernels(), &KernelsFor(ActiveInstructionSet()));
    for (const InstructionSet level : kInstructionSets) {
        EXPECT_EQ(&KernelsFor(level), &KernelsFor(std::min(level, SupportedInstructionSet())));
    }
    // Every 64-bit ARM processor has NEON: a build with NEON bodies runs them.
    if (kInstructionSets[std::size(kInstructionSets) - 1] == InstructionSet::kNeon) {
        EXPECT_EQ(SupportedInstructionSet(), InstructionSet::kNeon);
    }
}

}  // namespace
}  // namespace qz
