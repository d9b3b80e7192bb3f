// SPDX-License-Identifier: Apache-2.0
// Drives the ten entry points with call sequences, settings, raster lines
// and allocation failures drawn from the fuzz input, as a careless or
// hostile host might: any order, any codes, huge and wrapping line numbers,
// lines up to 32767 pixels of dense data on up to eight planes, null
// records, any allocation failing. The library must never crash, overrun,
// leak or hand back a chunk list that does not hold up.
//
// And it must be right: a job in which no allocation failed, and whose host
// gave lines in rising order with pixels of the plane's levels (most jobs:
// the input chooses at each set-up), hands back a stream that the stream
// decoder of qzout inspect reads without fault, every line back as it was
// given (fuzz/support/fuzz_host.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <qzoutput/output_api.h>
#include "fuzz/support/fuzz_host.h"
#include "modes/job_format.h"
#include "tests/support/alloc_control.h"

namespace {

using qzfuzz::HostLine;
using qzfuzz::InputReader;

// Which allocations the input made fail: so that a job is checked by the
// oracle only when none of its own did.
class FailureLog {
public:
    // Makes the n-th allocation from now fail, or every one from it on.
    void Arm(std::int64_t n, bool fromOn) {
        Settle();
        target_ = qz::test::AllocationCount() + n;
        fromOn_ = fromOn;
        if (fromOn) {
            qz::test::FailAllocationsFrom(n);
        } else {
            qz::test::FailAllocationNumber(n);
        }
    }
    void Disarm() {
        Settle();
        target_ = 0;
        qz::test::FailAllocationNumber(0);
    }
    // Whether an allocation after number `since` failed.
    bool FailedSince(std::int64_t since) {
        Settle();
        return lastFailed_ > since;
    }

private:
    void Settle() {
        const std::int64_t count = qz::test::AllocationCount();
        if (target_ == 0 || count < target_) return;
        lastFailed_ = std::max(lastFailed_, fromOn_ ? count : target_);
    }
    std::int64_t target_ = 0;
    bool fromOn_ = false;
    std::int64_t lastFailed_ = 0;
};

// One open job as the host sees it.
struct Job {
    std::uintptr_t context = 0;
    bool careful = false;  // lines in rising order, pixels of the plane's levels
    std::int64_t openedAt = 0;
    std::optional<qzout::JobFormat> format;  // after a successful set-up
    std::unique_ptr<qzfuzz::StreamOracle> oracle;
    std::int32_t lineNumber = 0;
};

// The next line number: for a careful host rising from 0 on each page,
// with gaps up to two million lines (several skip commands); otherwise
// anything, wrapping included.
std::int32_t NextLine(InputReader &in, Job &job) {
    const std::uint8_t jump = in.Byte();
    if (!job.careful)
        return jump < 240 ? job.lineNumber + jump % 20 - 2 : static_cast<std::int32_t>(in.Long());
    const std::int32_t gap =
        jump < 240 ? 1 + jump % 20 : 1 + static_cast<std::int32_t>(in.Long() % (1u << 21));
    return job.lineNumber + gap;
}

// The oracle of `job` while its stream can be checked.
qzfuzz::StreamOracle *OracleOf(Job &job, FailureLog &failures) {
    if (job.oracle && failures.FailedSince(job.openedAt)) job.oracle.reset();
    return job.oracle.get();
}

void FeedList(qzfuzz::StreamOracle *oracle, std::uintptr_t list) {
    qzfuzz::ForEachChunk(list, [oracle](const std::uint8_t *bytes, std::size_t length) {
        unsigned sum = 0;
        const volatile std::uint8_t *chunk = bytes;
        for (std::size_t byte = 0; byte < length; ++byte)
            sum += chunk[byte];  // every byte, for the sanitizer
        (void)sum;
        if (oracle != nullptr) oracle->Feed(bytes, length);
    });
}

// Job set-up; the variant's byte also tells whether the host is careful.
void SetUpJob(InputReader &in, Job &job) {
    const OutputSettings settings = qzfuzz::SettingsFrom(in);
    const std::uint8_t pick = in.Byte();
    const std::int32_t variant = 236 + pick % 4;
    if (OutputInitTwo(&job.context, &settings, variant) != kOutputDone) return;
    job.careful = (pick & 0x80) == 0;
    job.format = qzfuzz::FormatOf(settings, variant);
    if (!job.format) qzfuzz::Fail("job set-up accepted a print mode the tools know no planes of");
    if (job.careful) {
        const int bandHeight = qz::BandHeightFor(settings.bandSelector, settings.alternateMode);
        job.oracle = std::make_unique<qzfuzz::StreamOracle>(*job.format, bandHeight);
    }
}

void ProduceLine(InputReader &in, Job &job, FailureLog &failures) {
    job.lineNumber = NextLine(in, job);
    BandInput input;
    std::memset(&input, 0, sizeof input);
    input.lineNumber = job.lineNumber;
    std::vector<HostLine> lines;
    lines.reserve(kOutputMaxPlanes);
    for (int plane = 0; plane < kOutputMaxPlanes; ++plane) {
        qzfuzz::PixelRule rule;
        const bool keepLevels = job.careful && job.format && plane < job.format->planeCount;
        if (keepLevels) {
            rule = {job.format->bitsPerPixel, job.format->planes[static_cast<std::size_t>(plane)].levels};
        }
        lines.push_back(qzfuzz::LineFrom(in, keepLevels ? &rule : nullptr));
        std::memcpy(reinterpret_cast<std::uint8_t *>(input.planes) + plane * sizeof(PlaneLine),
                    &lines.back().line, sizeof(PlaneLine));
    }
    std::uintptr_t out = 0;
    if (OutputProduceTwo(&job.context, &input, &out) != kOutputDone) return;
    qzfuzz::StreamOracle *oracle = OracleOf(job, failures);
    if (oracle != nullptr) oracle->Accepted(job.lineNumber, lines);
    FeedList(oracle, out);
}

void EndPage(Job &job, FailureLog &failures, bool formFeed) {
    std::uintptr_t out = 0;
    const std::int16_t result =
        formFeed ? OutputFormFeed(&job.context, &out, 0) : OutputFlush(&job.context, &out);
    if (result != kOutputDone) return;
    qzfuzz::StreamOracle *oracle = OracleOf(job, failures);
    FeedList(oracle, qzfuzz::ListOf(out, formFeed));
    if (oracle != nullptr) oracle->PageEnded();
}

void CloseJob(Job &job, FailureLog &failures) {
    if (qzfuzz::StreamOracle *oracle = OracleOf(job, failures)) oracle->Closed();
    OutputClose(&job.context);
    job = Job{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using qz::test::LiveBlocks;
    const std::int64_t liveAtStart = LiveBlocks();
    InputReader in(data, size);
    FailureLog failures;
    Job job;
    for (int step = 0; step < 400 && !in.Done(); ++step) {
        switch (in.Byte() % 13) {
            case 0:
                if (job.context == 0) {
                    const std::int64_t before = qz::test::AllocationCount();
                    if (OutputOpen(&job.context) == kOutputOpened) job.openedAt = before;
                }
                break;
            case 1:
                SetUpJob(in, job);
                break;
            case 2: {
                const OutputSettings settings = qzfuzz::SettingsFrom(in);
                if (OutputInitPart(&job.context, &settings) == kOutputDone) {
                    job.lineNumber = job.careful ? -1 : job.lineNumber;
                    if (qzfuzz::StreamOracle *oracle = OracleOf(job, failures))
                        oracle->PageSetUp(settings.pageModeCode);
                }
                break;
            }
            case 3:
            case 4:
                ProduceLine(in, job, failures);
                break;
            case 5:
                OutputProduce(&job.context, in.Long(), in.Long());
                break;
            case 6:
                OutputComplete(&job.context, 0);
                break;
            case 7:
                EndPage(job, failures, false);
                break;
            case 8:
                EndPage(job, failures, true);
                break;
            case 9:
                CloseJob(job, failures);
                break;
            case 10: {
                // Any allocation of the next 127 fails, alone or with every
                // one after it (bit 0); 0 (or 1) disarms.
                const std::uint8_t pick = in.Byte();
                if (pick >> 1 == 0) {
                    failures.Disarm();
                } else {
                    failures.Arm(pick >> 1, (pick & 1) != 0);
                }
                break;
            }
            case 11:
                OutputInit(&job.context, in.Long());
                break;
            default: {  // null records and out-parameters
                std::uintptr_t out = 0;
                OutputInitTwo(&job.context, nullptr, 237);
                OutputInitPart(&job.context, nullptr);
                OutputProduceTwo(&job.context, nullptr, &out);
                OutputFlush(&job.context, nullptr);
                OutputFormFeed(&job.context, nullptr, 0);
                break;
            }
        }
    }
    failures.Disarm();
    CloseJob(job, failures);
    if (LiveBlocks() != liveAtStart) qzfuzz::Fail("blocks left after the close");
    return 0;
}
