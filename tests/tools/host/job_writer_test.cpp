// SPDX-License-Identifier: Apache-2.0
// The job writer repeats a call the library answers with kOutputNoMemory,
// as the public header promises the call changed nothing: with any one
// allocation of a job failing, the stream comes out byte for byte as
// without the failure (or, when set-up itself fails, the job fails there
// with a message); with memory gone for good it fails with the result's
// name after its repeats, never crashing. Linked with the library's core
// and the failure-injecting platform memory, not the shared library.
#include "tools/host/job_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/alloc_control.h"

namespace qzout {
namespace {

// Bands of noise wider than a chunk: each band end needs chunks of its own.
constexpr int kWidth = 20000;
constexpr int kHeight = 64;
constexpr int kPages = 2;
constexpr std::uint32_t kSeed = 20261219;

struct Outcome {
    bool ran = false;
    std::string error;
    std::vector<std::uint8_t> stream;
};

// Two pages of noisy one-bit lines, some left blank, in the mono mode.
Outcome PrintJob() {
    const PrintMode mode = FindNamedMode("mono")->mode;
    const JobFormat format = *LookUpJobFormat(mode);
    JobSettings settings;
    settings.mode = mode;
    Outcome outcome;
    const StreamSink sink = [&outcome](const std::uint8_t *bytes, std::size_t count) {
        outcome.stream.insert(outcome.stream.end(), bytes, bytes + count);
        return true;
    };
    std::mt19937 random(kSeed);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(PackedLineBytes(kWidth, 1)));
    JobWriter writer(settings, format, sink);
    if (!writer.Begin(outcome.error)) return outcome;
    for (int page = 0; page < kPages; ++page) {
        if (!writer.BeginPage(kWidth, outcome.error)) return outcome;
        for (int y = 0; y < kHeight; ++y) {
            for (std::uint8_t &byte : line) byte = static_cast<std::uint8_t>(random());
            const std::array<PlaneLineView, 1> planes{
                PlaneLineView{y % 5 == 4 ? nullptr : line.data(), kWidth, 0, 0}};
            if (!writer.Line(y, planes, outcome.error)) return outcome;
        }
        if (!writer.EndPage(outcome.error)) return outcome;
    }
    outcome.ran = writer.Finish(outcome.error);
    return outcome;
}

TEST(JobWriter, OneFailedAllocationIsRepeatedAndLeavesTheStreamAsItWas) {
    ASSERT_TRUE(qz::test::AllocControlAvailable());
    qz::test::ResetAllocControl();
    const Outcome clean = PrintJob();
    ASSERT_TRUE(clean.ran) << clean.error;
    const std::int64_t allocations = qz::test::AllocationCount();
    ASSERT_GT(allocations, 4) << "the job allocates too little to test";
    int repeated = 0;
    for (std::int64_t n = 1; n <= allocations; ++n) {
        qz::test::ResetAllocControl();
        Outcome failed;
        {
            const qz::test::ScopedAllocFailure failure(n);
            failed = PrintJob();
        }
        if (!failed.ran) {
            // Only opening and set-up may fail outright; they are not repeated.
            EXPECT_TRUE(failed.error.starts_with("OutputOpen") || failed.error.starts_with("job set-up"))
                << "allocation " << n << ": " << failed.error;
            continue;
        }
        EXPECT_EQ(failed.stream, clean.stream) << "allocation " << n << " failed once";
        ++repeated;
    }
    EXPECT_GT(repeated, 0) << "no failed allocation was repeated";
}

TEST(JobWriter, MemoryGoneForGoodFailsTheJobWithTheResult) {
    ASSERT_TRUE(qz::test::AllocControlAvailable());
    qz::test::ResetAllocControl();
    ASSERT_TRUE(PrintJob().ran);
    const std::int64_t allocations = qz::test::AllocationCount();
    // From the middle of the job on, every allocation fails.
    qz::test::ResetAllocControl();
    Outcome failed;
    {
        const qz::test::ScopedAllocFailure failure(allocations / 2, true);
        failed = PrintJob();
    }
    qz::test::ResetAllocControl();
    EXPECT_FALSE(failed.ran);
    EXPECT_NE(failed.error.find("out of memory (-108)"), std::string::npos) << failed.error;
}

}  // namespace
}  // namespace qzout
