// SPDX-License-Identifier: Apache-2.0
// The per-line path allocates nothing: once a job is set up, pages of
// ink-heavy lines whose output fits the head chunk run through page set-up,
// every OutputProduceTwo and OutputComplete, and the page end without a
// single allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <qzoutput/output_api.h>
#include "tests/support/alloc_control.h"

namespace {

struct NoAllocationCase {
    const char *shows;
    std::int16_t variantCode;
    std::int16_t groupCode;
    std::int16_t optionCode;
    std::int16_t gradeCode;
    int planeCount;
    int bitsPerPixel;
    int lineBytes;            // per plane; noisy, so every line has ink
    std::vector<int> levels;  // per plane: levels of a 4-bit pixel; 0 for 1-bit planes
};

// Noise of the plane's kind: random bytes for 1-bit planes, random levels
// 0 to levels - 1 in both nibbles for 4-bit planes.
std::vector<std::uint8_t> NoisyLine(std::mt19937 &random, int bytes, int levels) {
    std::vector<std::uint8_t> line(bytes);
    for (auto &byte : line) {
        if (levels == 0) {
            byte = static_cast<std::uint8_t>(random());
        } else {
            std::uniform_int_distribution<int> level(0, levels - 1);
            byte = static_cast<std::uint8_t>(level(random) << 4 | level(random));
        }
    }
    return line;
}

// Runs one page and returns the allocations it made; band-completing calls
// must have handed back real output, so the page is not vacuous.
std::int64_t AllocationsOfOnePage(std::uintptr_t &context, const OutputSettings &settings,
                                  const std::vector<std::vector<std::vector<std::uint8_t>>> &page,
                                  const NoAllocationCase &row) {
    const std::int64_t before = qz::test::AllocationCount();
    EXPECT_EQ(OutputInitPart(&context, &settings), kOutputDone);
    for (std::size_t lineNumber = 0; lineNumber < page.size(); ++lineNumber) {
        BandInput input{};
        input.lineNumber = static_cast<std::int32_t>(lineNumber);
        for (int plane = 0; plane < row.planeCount; ++plane) {
            const auto &line = page[lineNumber][plane];
            input.planes[plane].data = reinterpret_cast<std::uintptr_t>(line.data());
            input.planes[plane].width = static_cast<std::int16_t>(line.size() * 8 / row.bitsPerPixel);
        }
        std::uintptr_t header = 0;
        EXPECT_EQ(OutputProduceTwo(&context, &input, &header), kOutputDone) << "line " << lineNumber;
        if (lineNumber % 16 == 15 && header != 0) {
            const auto *list = reinterpret_cast<const ChunkListHeader *>(header);
            EXPECT_EQ(list->count, 1) << "line " << lineNumber << ": a band fits the head chunk";
            const auto *entry = reinterpret_cast<const ChunkEntry *>(list->list);
            EXPECT_GT(entry->length, 16 * row.lineBytes / 2) << "line " << lineNumber;
        }
        EXPECT_EQ(OutputComplete(&context, 0), kOutputDone) << "line " << lineNumber;
    }
    std::uintptr_t header = 0;
    EXPECT_EQ(OutputFlush(&context, &header), kOutputDone);
    EXPECT_EQ(OutputComplete(&context, 0), kOutputDone);
    return qz::test::AllocationCount() - before;
}

TEST(PerLinePath, AllocatesNothingOnceTheJobIsSetUp) {
    // clang-format off
    const NoAllocationCase rows[] = {
        {"six planes, five six-level packed and one nine-level, 600 pixels", 237, 0, 0, 0, 6, 4,
         300, {6, 6, 6, 9, 6, 6}},
        {"one plane of 1 bit, 4960 pixels", 238, 7, 1, 15, 1, 1, 620, {0}},
    };
    // clang-format on
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shows);
        const unsigned seed = 20240611;
        std::mt19937 random(seed);
        // 16-line bands: four whole bands and a partial one for the page end.
        std::vector<std::vector<std::vector<std::uint8_t>>> page(70);
        for (auto &line : page) {
            for (int plane = 0; plane < row.planeCount; ++plane) {
                line.push_back(NoisyLine(random, row.lineBytes, row.levels[plane]));
            }
        }

        OutputSettings settings{};
        settings.groupCode = row.groupCode;
        settings.optionCode = row.optionCode;
        settings.gradeCode = row.gradeCode;
        settings.pageModeCode = 1;
        std::uintptr_t context = 0;
        ASSERT_EQ(OutputOpen(&context), kOutputOpened);
        ASSERT_EQ(OutputInitTwo(&context, &settings, row.variantCode), kOutputDone);
        for (int pageNumber = 0; pageNumber < 2; ++pageNumber) {
            EXPECT_EQ(AllocationsOfOnePage(context, settings, page, row), 0)
                << "page " << pageNumber << ", seed " << seed;
        }
        EXPECT_EQ(OutputClose(&context), kOutputDone);
    }
}

}  // namespace
