// SPDX-License-Identifier: Apache-2.0
// Every body of the encoders reads nothing outside its input, checked by the
// processor itself: the input is placed against an inaccessible page, ending
// at the last readable byte or starting at the first, so that a read one
// byte beyond it faults. This holds where AddressSanitizer does not run (the
// 32-bit Windows build under wine, the cross builds under qemu) and where it
// does not look (masked vector loads). The results are also compared with
// the scalar body's.
#include <gtest/gtest.h>

#include <algorithm>  // std::copy_n, std::fill_n: windows.h's min and max macros do not reach them
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "encode/dispatch.h"
#include "tests/encode/hex_bytes.h"
#include "tests/encode/sample_lines.h"

namespace qz {
namespace {

using samples::Bytes;
using test::ToHex;

// Three pages, the first and the last inaccessible: the middle one's first
// and last bytes each border memory that faults when read.
class FencedPage {
public:
    FencedPage() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        pageSize_ = static_cast<std::size_t>(info.dwPageSize);
        base_ = static_cast<std::uint8_t *>(
            VirtualAlloc(nullptr, 3 * pageSize_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        DWORD previous = 0;
        if (base_ != nullptr &&
            VirtualProtect(base_ + pageSize_, pageSize_, PAGE_READWRITE, &previous) == 0) {
            base_ = nullptr;
        }
#else
        pageSize_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void *mapped = mmap(nullptr, 3 * pageSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t *>(mapped);
        if (base_ != nullptr && mprotect(base_ + pageSize_, pageSize_, PROT_READ | PROT_WRITE) != 0) {
            munmap(base_, 3 * pageSize_);
            base_ = nullptr;
        }
#endif
    }
    ~FencedPage() {
        if (base_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 3 * pageSize_);
#endif
    }
    FencedPage(const FencedPage &) = delete;
    FencedPage &operator=(const FencedPage &) = delete;

    bool Usable() const {
        return base_ != nullptr;
    }
    int Size() const {
        return static_cast<int>(pageSize_);
    }
    std::uint8_t *Begin() const {
        return base_ + pageSize_;
    }
    std::uint8_t *End() const {
        return base_ + 2 * pageSize_;
    }

private:
    std::size_t pageSize_ = 0;
    std::uint8_t *base_ = nullptr;
};

// Lengths up to several blocks of four AVX-512 vectors, byte by byte, and a
// few long ones up to the whole page.
std::vector<int> Counts(int pageSize) {
    std::vector<int> counts;
    for (int count = 1; count <= 600; ++count) counts.push_back(count);
    for (const int count : {1000, 1023, 1024, 1025, 2047, pageSize - 1, pageSize}) {
        if (count <= pageSize) counts.push_back(count);
    }
    return counts;
}

// The two placements of a line of `count` bytes: ending at the page's last
// byte, starting at its first.
std::vector<std::uint8_t *> Placements(const FencedPage &page, int count) {
    return {page.End() - count, page.Begin()};
}

// The most bytes the run-length code of count (>= 1) bytes takes.
int WorstLength(int count) {
    const int literalCosts = (count + 124) / 126;
    return count + (literalCosts > 1 ? literalCosts : 1);
}

TEST(PageEdgeReads, RunLengthBodiesReadOnlyTheirInput) {
    FencedPage page;
    ASSERT_TRUE(page.Usable());
    // Runs and literals of every kind, so that every branch of the encoder
    // reaches the line's ends.
    const Bytes source = samples::StructuredRuns(21, page.Size());
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    for (const int count : Counts(page.Size())) {
        for (std::uint8_t *line : Placements(page, count)) {
            std::copy_n(source.begin(), count, line);
            Bytes expected(static_cast<std::size_t>(WorstLength(count)));
            expected.resize(static_cast<std::size_t>(scalar.packRuns(expected.data(), line, count)));
            const bool atEnd = line + count == page.End();
            for (const InstructionSet level : kInstructionSets) {
                const EncodeKernels &kernels = KernelsFor(level);
                Bytes code(static_cast<std::size_t>(WorstLength(count)));
                code.resize(static_cast<std::size_t>(kernels.packRuns(code.data(), line, count)));
                ASSERT_EQ(ToHex(code), ToHex(expected)) << InstructionSetName(level) << " count " << count
                                                        << (atEnd ? " at the end" : " at the start");
                // Bounded, with room one byte short and exactly enough.
                const int length = static_cast<int>(expected.size());
                Bytes bounded(static_cast<std::size_t>(length));
                ASSERT_EQ(kernels.packRunsBounded(bounded.data(), bounded.data() + length - 1, line, count),
                          -1)
                    << InstructionSetName(level) << " count " << count;
                ASSERT_EQ(kernels.packRunsBounded(bounded.data(), bounded.data() + length, line, count),
                          length)
                    << InstructionSetName(level) << " count " << count;
                ASSERT_EQ(ToHex(bounded), ToHex(expected)) << InstructionSetName(level) << " count " << count;
            }
        }
    }
}

TEST(PageEdgeReads, InkSearchBodiesReadOnlyTheirInput) {
    FencedPage page;
    ASSERT_TRUE(page.Usable());
    for (const int count : Counts(page.Size())) {
        for (std::uint8_t *line : Placements(page, count)) {
            // Blank but for the first byte (the backward search needs it),
            // then with ink in the middle too.
            std::fill_n(line, count, 0);
            line[0] = 0x01;
            for (const int inked : {0, count / 2}) {
                line[inked] = 0x01;
                for (const InstructionSet level : kInstructionSets) {
                    const EncodeKernels &kernels = KernelsFor(level);
                    const std::uint8_t *end = line + count;
                    const std::uint8_t *expectedFirst = count > 1 ? (inked > 0 ? line + inked : end) : end;
                    ASSERT_EQ(kernels.firstNonzeroByte(line + 1, end), expectedFirst)
                        << InstructionSetName(level) << " count " << count << " inked " << inked;
                    ASSERT_EQ(kernels.lastNonzeroByte(line, end - 1), line + inked)
                        << InstructionSetName(level) << " count " << count << " inked " << inked;
                }
            }
        }
    }
}

TEST(PageEdgeReads, SixLevelGroupBodiesReadOnlyTheirInput) {
    FencedPage page;
    ASSERT_TRUE(page.Usable());
    const Bytes levels = samples::DiffusedLevels(4960, 8, 40);
    const EncodeKernels &scalar = KernelsFor(InstructionSet::kScalar);
    for (const int count : Counts(page.Size())) {
        const int groups = count / 3;
        if (groups == 0 || 3 * groups > static_cast<int>(levels.size())) continue;
        for (std::uint8_t *line : Placements(page, 3 * groups)) {
            std::copy_n(levels.begin(), 3 * groups, line);
            Bytes expected(static_cast<std::size_t>(2 * groups));
            ASSERT_EQ(scalar.packSixLevelGroups(expected.data(), line, groups) - expected.data(), 2 * groups);
            for (const InstructionSet level : kInstructionSets) {
                Bytes packed(expected.size());
                ASSERT_EQ(KernelsFor(level).packSixLevelGroups(packed.data(), line, groups) - packed.data(),
                          2 * groups)
                    << InstructionSetName(level) << " groups " << groups;
                ASSERT_EQ(ToHex(packed), ToHex(expected))
                    << InstructionSetName(level) << " groups " << groups;
            }
        }
    }
}

}  // namespace
}  // namespace qz
