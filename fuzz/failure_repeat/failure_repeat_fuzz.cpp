// SPDX-License-Identifier: Apache-2.0
// Runs one job, drawn from the fuzz input, twice: once as it is, once with
// allocations failing at points drawn from the input, the host repeating
// every call that ran out of memory until it succeeds (and starting over
// when the job cannot be opened or set up). A call that fails for lack of
// memory must change nothing, so both runs must end every call alike and
// hand back the same stream byte for byte, and leave no block behind. The
// failure-free run's stream also goes through the stream oracle
// (fuzz/support/fuzz_host.h): decoded, every line as it was given.
//
// Input: the failure plan (a count, then two bytes an entry), the job's
// settings and variant, then per page its settings, line count and lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <qzoutput/output_api.h>
#include "fuzz/support/fuzz_host.h"
#include "modes/job_format.h"
#include "tests/support/alloc_control.h"

namespace {

using qzfuzz::HostLine;
using qzfuzz::InputReader;

constexpr int kMostPages = 3;
constexpr int kMostLinesPerPage = 48;
constexpr int kMostAttempts = 16;  // failures of one call: more than the plan can list
constexpr int kMostRestarts = 16;  // of the whole job: more than the plan can make fail

struct PlannedLine {
    std::int32_t lineNumber = 0;
    std::vector<HostLine> planes;  // one per active plane
};

struct PlannedPage {
    OutputSettings settings{};
    std::vector<PlannedLine> lines;
};

struct PlannedJob {
    OutputSettings settings{};
    std::int32_t variant = kOutputVariant237;
    qzout::JobFormat format;
    std::vector<PlannedPage> pages;
};

std::optional<PlannedJob> PlanJob(InputReader &in) {
    PlannedJob job;
    job.settings = qzfuzz::SettingsFrom(in);
    job.variant = kOutputVariant237 + in.Byte() % 2;
    const std::optional<qzout::JobFormat> format = qzfuzz::FormatOf(job.settings, job.variant);
    if (!format) return std::nullopt;
    job.format = *format;
    const int pages = 1 + in.Byte() % kMostPages;
    for (int page = 0; page < pages && !in.Done(); ++page) {
        PlannedPage planned;
        planned.settings = qzfuzz::SettingsFrom(in);
        const int lines = in.Byte() % kMostLinesPerPage;
        std::int32_t lineNumber = -1;
        for (int line = 0; line < lines && !in.Done(); ++line) {
            const std::uint8_t jump = in.Byte();
            lineNumber += jump < 240 ? 1 + jump % 20 : 1 + static_cast<std::int32_t>(in.Long() % (1u << 21));
            PlannedLine plannedLine;
            plannedLine.lineNumber = lineNumber;
            for (int plane = 0; plane < job.format.planeCount; ++plane) {
                const qzfuzz::PixelRule rule{job.format.bitsPerPixel,
                                             job.format.planes[static_cast<std::size_t>(plane)].levels};
                plannedLine.planes.push_back(qzfuzz::LineFrom(in, &rule));
            }
            planned.lines.push_back(std::move(plannedLine));
        }
        job.pages.push_back(std::move(planned));
    }
    return job;
}

// Where allocations fail, as the input lists them: up to 15 entries of a
// call number (every call of the failing run counts, repeats included) and
// the allocation of that call that fails (with every one after it when
// its top bit is set). Numbers that come again fail again, so a call may
// fail several times before it succeeds; the list is finite, so every
// call succeeds in the end.
class FailurePlan {
public:
    explicit FailurePlan(InputReader &in) {
        const int count = in.Byte() % 16;
        for (int entry = 0; entry < count; ++entry) {
            const std::uint8_t call = in.Byte();
            const std::uint8_t allocation = in.Byte();
            entries_.push_back(
                {call, static_cast<std::int64_t>(1 + (allocation & 0x7F)), (allocation & 0x80) != 0});
        }
    }
    // Arms the failure listed for the next call, if any.
    void BeforeCall() {
        for (const Entry &entry : entries_) {
            if (entry.call != (calls_ & 0xFF) || calls_ > 0xFF) continue;
            if (entry.fromOn) {
                qz::test::FailAllocationsFrom(entry.allocation);
            } else {
                qz::test::FailAllocationNumber(entry.allocation);
            }
        }
        ++calls_;
    }
    void AfterCall() { qz::test::FailAllocationNumber(0); }

private:
    struct Entry {
        std::uint8_t call;
        std::int64_t allocation;
        bool fromOn;
    };
    std::vector<Entry> entries_;
    int calls_ = 0;
};

// What a run hands back: the stream and the result of every call.
struct Outcome {
    std::vector<std::uint8_t> stream;
    std::vector<std::int16_t> results;
};

class Run {
public:
    Run(const PlannedJob &job, FailurePlan *failures, qzfuzz::StreamOracle *oracle)
        : job_(job), failures_(failures), oracle_(oracle) {}

    Outcome Go() {
        for (int restart = 0; restart <= kMostRestarts; ++restart) {
            outcome_ = Outcome{};
            if (OpenAndSetUp()) {
                for (const PlannedPage &page : job_.pages) Page(page);
                if (job_.settings.alternateMode == qz::kAlternateModeOn) EndPage(false);
                if (oracle_ != nullptr) oracle_->Closed();
                OutputClose(&context_);
                return outcome_;
            }
            OutputClose(&context_);
        }
        qzfuzz::Fail("the job could not be set up in " + std::to_string(kMostRestarts) + " tries");
    }

private:
    // Calls `call` until it does not run out of memory; keeps its result.
    template <class Call>
    std::int16_t Repeated(Call call) {
        if (failures_ != nullptr) failures_->BeforeCall();
        std::int16_t result = call();
        for (int attempt = 0; result == kOutputNoMemory; ++attempt) {
            if (failures_ == nullptr || attempt > kMostAttempts)
                qzfuzz::Fail("out of memory with no failure armed");
            failures_->AfterCall();
            failures_->BeforeCall();
            result = call();
        }
        if (failures_ != nullptr) failures_->AfterCall();
        outcome_.results.push_back(result);
        return result;
    }

    // A host whose open or set-up runs out of memory closes the job and
    // starts again; false then.
    bool OpenAndSetUp() {
        if (failures_ != nullptr) failures_->BeforeCall();
        const bool opened = OutputOpen(&context_) == kOutputOpened;
        const bool setUp = opened && OutputInitTwo(&context_, &job_.settings, job_.variant) == kOutputDone;
        if (failures_ != nullptr) failures_->AfterCall();
        if (setUp) return true;
        if (failures_ == nullptr) qzfuzz::Fail("the job's set-up is refused without a failure");
        return false;
    }

    void Take(std::uintptr_t list) {
        qzfuzz::ForEachChunk(list, [this](const std::uint8_t *bytes, std::size_t length) {
            outcome_.stream.insert(outcome_.stream.end(), bytes, bytes + length);
            if (oracle_ != nullptr) oracle_->Feed(bytes, length);
        });
    }

    void Page(const PlannedPage &page) {
        if (Repeated([&] { return OutputInitPart(&context_, &page.settings); }) != kOutputDone) return;
        if (oracle_ != nullptr) oracle_->PageSetUp(page.settings.pageModeCode);
        for (const PlannedLine &line : page.lines) {
            BandInput input;
            std::memset(&input, 0, sizeof input);
            input.lineNumber = line.lineNumber;
            for (std::size_t plane = 0; plane < line.planes.size(); ++plane) {
                std::memcpy(reinterpret_cast<std::uint8_t *>(input.planes) + plane * sizeof(PlaneLine),
                            &line.planes[plane].line, sizeof(PlaneLine));
            }
            std::uintptr_t out = 0;
            if (Repeated([&] { return OutputProduceTwo(&context_, &input, &out); }) != kOutputDone) continue;
            if (oracle_ != nullptr) oracle_->Accepted(line.lineNumber, line.planes);
            Take(out);
            Repeated([&] { return OutputComplete(&context_, 0); });
        }
        EndPage(job_.settings.alternateMode == qz::kAlternateModeOn);
        if (oracle_ != nullptr) oracle_->PageEnded();
    }

    // The page end (OutputFormFeed in the alternate order), or the job end
    // of the alternate order (OutputFlush).
    void EndPage(bool formFeed) {
        std::uintptr_t out = 0;
        const std::int16_t result = Repeated(
            [&] { return formFeed ? OutputFormFeed(&context_, &out, 0) : OutputFlush(&context_, &out); });
        if (result != kOutputDone) return;
        Take(qzfuzz::ListOf(out, formFeed));
        Repeated([&] { return OutputComplete(&context_, 0); });
    }

    const PlannedJob &job_;
    FailurePlan *failures_;
    qzfuzz::StreamOracle *oracle_;
    std::uintptr_t context_ = 0;
    Outcome outcome_;
};

void Compare(const Outcome &plain, const Outcome &failing) {
    if (plain.results != failing.results) {
        std::size_t call = 0;
        while (call < plain.results.size() && call < failing.results.size() &&
               plain.results[call] == failing.results[call])
            ++call;
        qzfuzz::Fail("call " + std::to_string(call) + " ends differently when allocations fail");
    }
    if (plain.stream != failing.stream) {
        std::size_t at = 0;
        while (at < plain.stream.size() && at < failing.stream.size() &&
               plain.stream[at] == failing.stream[at])
            ++at;
        qzfuzz::Fail("the streams differ from byte " + std::to_string(at) + " (" +
                     std::to_string(plain.stream.size()) + " bytes without failures, " +
                     std::to_string(failing.stream.size()) + " with)");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::int64_t liveAtStart = qz::test::LiveBlocks();
    InputReader in(data, size);
    FailurePlan failures(in);
    const std::optional<PlannedJob> job = PlanJob(in);
    if (!job) return 0;
    const int bandHeight = qz::BandHeightFor(job->settings.bandSelector, job->settings.alternateMode);
    qzfuzz::StreamOracle oracle(job->format, bandHeight);
    const Outcome plain = Run(*job, nullptr, &oracle).Go();
    const Outcome failing = Run(*job, &failures, nullptr).Go();
    qz::test::FailAllocationNumber(0);
    Compare(plain, failing);
    if (qz::test::LiveBlocks() != liveAtStart) qzfuzz::Fail("blocks left after the close");
    return 0;
}
