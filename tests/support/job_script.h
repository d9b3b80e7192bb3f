// SPDX-License-Identifier: Apache-2.0
// Whole jobs for the tests that run them end to end: one job for every row
// of the print-mode table, with pages shaped to reach every way a call
// writes bands, and a host that runs such a job through the entry points the
// way the public header asks: every call answered with kOutputNoMemory is
// repeated until it succeeds.
//
// The runner uses no GoogleTest assertion: it collects what went wrong, so
// that it may run on several threads and the test says what to expect.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace qz::test {

// ---------------------------------------------------------------------------
// The print modes: one per distinct row of the table

// A print mode as a host selects it, and the raster its planes take: the
// levels of each plane's pixels (2 for a 1-bit plane; 5 and 6 are packed,
// 9 and 16 delivered as they are).
struct ModeRow {
    const char *name;
    SettingsFields fields;
    std::int32_t variant;
    int bitsPerPixel;
    std::vector<int> levels;  // one entry per plane
};

inline SettingsFields ModeCodes(std::int16_t group, std::int16_t option, std::int16_t grade) {
    SettingsFields fields;
    fields.groupCode = group;
    fields.optionCode = option;
    fields.gradeCode = grade;
    return fields;
}

inline SettingsFields FourPlaneRule() {
    SettingsFields fields = ModeCodes(0, 0, 0);
    fields.fourPlaneFlag = 1;
    return fields;
}

// Each row's planes as the print-mode table lists them.
inline const std::vector<ModeRow> &ModeRows() {
    static const std::vector<ModeRow> rows = {
        {"six planes, one of nine levels", ModeCodes(0, 0, 0), 237, 4, {6, 6, 6, 9, 6, 6}},
        {"four six-level planes", ModeCodes(0, 0, 10), 237, 4, {6, 6, 6, 6}},
        {"four planes of 1 bit", ModeCodes(0, 0, 15), 237, 1, {2, 2, 2, 2}},
        {"one plane of 1 bit", ModeCodes(0, 1, 15), 237, 1, {2}},
        {"seven six-level planes", ModeCodes(28, 0, 0), 237, 4, {6, 6, 6, 6, 6, 6, 6}},
        {"six six-level planes", ModeCodes(16, 0, 0), 237, 4, {6, 6, 6, 6, 6, 6}},
        {"eight planes, three of sixteen levels", ModeCodes(26, 0, 0), 237, 4, {6, 6, 6, 6, 16, 16, 6, 16}},
        {"eight six-level planes", ModeCodes(26, 0, 10), 237, 4, {6, 6, 6, 6, 6, 6, 6, 6}},
        {"eight planes, two of sixteen levels", ModeCodes(29, 0, 0), 237, 4, {6, 6, 6, 6, 16, 16, 6, 6}},
        {"six five-level planes", ModeCodes(29, 0, 15), 237, 4, {5, 5, 5, 5, 5, 5}},
        {"six planes, two of sixteen levels (238)", ModeCodes(22, 0, 0), 238, 4, {6, 6, 6, 6, 16, 16}},
        {"four-plane rule: four six-level planes", FourPlaneRule(), 237, 4, {6, 6, 6, 6}},
    };
    return rows;
}

// The call order and band height of a job: the normal order with either
// band height, and the alternate order, whose bands are always 8 lines.
enum class CallOrder { kNormal16, kNormal8, kAlternate };

inline const char *CallOrderName(CallOrder order) {
    switch (order) {
        case CallOrder::kNormal16:
            return "normal order, 16-line bands";
        case CallOrder::kNormal8:
            return "normal order, 8-line bands";
        case CallOrder::kAlternate:
            return "alternate order";
    }
    return "";
}

// ---------------------------------------------------------------------------
// Job scripts

struct ScriptLine {
    std::int32_t lineNumber;
    std::vector<PlaneData> planes;
    bool stepBefore = false;  // an OutputProduce step and its completion come first
    bool spills = false;      // the call's output needs more than the head chunk
};

struct ScriptPage {
    std::int16_t pageMode;
    std::vector<ScriptLine> lines;
    bool endSpills = false;  // the page end's output needs more than the head chunk
};

struct JobScript {
    std::string name;
    SettingsFields fields;
    std::int32_t variant;
    bool alternate;
    int bandHeight;
    int planeCount;
    std::vector<ScriptPage> pages;
};

// How much ink a line carries on each plane.
enum class Ink { kNone, kLight, kHeavy };

// Blank lines of the longest gap: 200 million 8-line bands, a multiple of
// either band height, as are its quarter and half.
inline constexpr std::int64_t kLongGap = 1600000000;
// Stored bytes of a light line, and the most a heavy one takes of a slot.
inline constexpr int kLightLineBytes = 30;
inline constexpr int kHeaviestLineBytes = 4000;
// Stored bytes a band of heavy lines carries over all planes: more than a
// chunk holds, so that writing it spills into further chunks.
inline constexpr int kHeavyBandBytes = 44000;

// A plane's line of noise that stores about `storedBytes`: random pixels of
// the plane's levels, now and then behind a few blank bytes (a zero prefix).
inline PlaneData NoisyPlaneLine(std::mt19937 &random, int bitsPerPixel, int levels, int storedBytes) {
    const bool packed = levels == 5 || levels == 6;
    const int bytes = packed ? storedBytes * 3 / 2 : storedBytes;
    const int blankBytes = random() % 4 == 0 ? static_cast<int>(random() % 24) : 0;
    Bytes line(static_cast<std::size_t>(blankBytes + bytes), 0x00);
    for (int at = blankBytes; at < blankBytes + bytes; ++at) {
        if (bitsPerPixel == 1) {
            line[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(random());
        } else {
            const auto high = static_cast<std::uint8_t>(random() % static_cast<unsigned>(levels));
            const auto low = static_cast<std::uint8_t>(random() % static_cast<unsigned>(levels));
            line[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(high << 4 | low);
        }
    }
    line[static_cast<std::size_t>(blankBytes)] |= 0x10;  // ink at the stretch's first byte
    return WholeLine(std::move(line), bitsPerPixel);
}

// Builds the job's script from a fixed seed: the same seed gives the same
// job. Line numbers are chosen so that each line lands in a known slot.
//  1. page mode 1: the first call writes a band of one line; heavy lines
//     fill a band but its last slot; after 25 to 50 million blank bands a
//     line takes the last slot of its band, so its gap writes the band being
//     filled and the line completes its own, behind the skips; a call
//     without ink; a line number given twice; after another 100 to 200
//     million bands a full band of heavy lines, then a few more; trailing
//     blank lines, and the page end writes the partial band.
//  2. page mode 10: an OutputProduce step, then a first call without ink
//     that writes the opening commands alone; a full band of heavy lines; a
//     band of light lines, one of them numbered below the last one with
//     ink; after 50 to 100 million bands heavy lines that the page end
//     writes.
//  3. page mode 2: the first line with ink near line 2^31 takes the last
//     slot of its band, so the page's first call writes the opening
//     commands, skips that alone fill a chunk with 8-line bands, the plane
//     list and the band; a light line after it goes out with the page end.
// Every call marked `spills` writes a band with many skips and heavy lines:
// more than a chunk holds, for any mode, so that each kind of call has
// chunks to allocate.
inline JobScript MakeJobScript(const ModeRow &row, CallOrder order, std::uint32_t seed) {
    JobScript script;
    script.name = std::string(row.name) + ", " + CallOrderName(order);
    script.fields = row.fields;
    script.fields.alternateMode = order == CallOrder::kAlternate ? 1 : 0;
    script.fields.bandSelector = order == CallOrder::kNormal8 ? 300 : 0;
    script.variant = row.variant;
    script.alternate = order == CallOrder::kAlternate;
    script.bandHeight = order == CallOrder::kNormal16 ? 16 : 8;
    script.planeCount = static_cast<int>(row.levels.size());

    std::mt19937 random(seed);
    const int bh = script.bandHeight;
    int heavyBytes =
        std::clamp(kHeavyBandBytes / (script.planeCount * bh), kLightLineBytes, kHeaviestLineBytes);
    auto line = [&](std::int64_t number, Ink ink, bool stepBefore = false, bool spills = false) {
        ScriptLine scripted{static_cast<std::int32_t>(number), {}, stepBefore, spills};
        for (int plane = 0; plane < script.planeCount; ++plane) {
            // A light line leaves a plane other than the first blank now and
            // then (the line keeps its slot).
            const bool blank = ink == Ink::kNone || (ink == Ink::kLight && plane > 0 && random() % 3 == 0);
            const int bytes = ink == Ink::kHeavy ? heavyBytes : kLightLineBytes;
            scripted.planes.push_back(blank ? NoInk()
                                            : NoisyPlaneLine(random, row.bitsPerPixel,
                                                             row.levels[static_cast<std::size_t>(plane)],
                                                             bytes));
        }
        return scripted;
    };
    auto lines = [&](ScriptPage &page, std::int64_t from, std::int64_t to, Ink ink) {
        for (std::int64_t number = from; number <= to; ++number) page.lines.push_back(line(number, ink));
    };

    ScriptPage first{1, {}, false};
    first.lines.push_back(line(bh - 1, Ink::kHeavy));  // band 0, last slot: written at once
    lines(first, bh, 2 * bh - 2, Ink::kHeavy);         // band 1 but its last slot
    const std::int64_t gapLine = 3 * bh - 1 + kLongGap / 4;
    first.lines.push_back(line(gapLine, Ink::kHeavy, false, true));  // last slot of its band
    first.lines.push_back(line(gapLine + 1, Ink::kNone));
    first.lines.push_back(line(gapLine + 2, Ink::kLight));  // slot 1
    first.lines.push_back(line(gapLine + 2, Ink::kLight));  // slot 2
    const std::int64_t far = gapLine + kLongGap;            // slot 0 of its band
    lines(first, far, far + bh - 2, Ink::kHeavy);
    first.lines.push_back(line(far + bh - 1, Ink::kHeavy, false, true));
    lines(first, far + bh, far + bh + 2, Ink::kHeavy);
    first.lines.push_back(line(far + bh + 3, Ink::kLight));
    first.lines.push_back(line(far + 5 * bh, Ink::kNone));

    ScriptPage second{10, {}, true};
    second.lines.push_back(line(0, Ink::kNone, true));
    lines(second, 1, bh - 1, Ink::kHeavy);                    // slots 1 to bh - 1 of band 0
    second.lines.push_back(line(bh, Ink::kLight));            // slot 0
    second.lines.push_back(line(bh + 2, Ink::kLight));        // slot 2
    second.lines.push_back(line(bh + 1, Ink::kLight, true));  // below the last line: slot 3
    lines(second, bh + 2, 2 * bh - 3, Ink::kLight);           // slots 4 to bh - 1
    const std::int64_t lastBand = 2 * bh - 2 + kLongGap / 2;  // slot 0 of its band
    lines(second, lastBand, lastBand + bh - 2, Ink::kHeavy);

    // A line number near 2^31 - 1 that lands in the last slot of its band.
    // Its line is as heavy as a slot allows: with 16-line bands the skips
    // take 28 KB, and two planes or more then spill too.
    const std::int64_t deep = (std::int64_t{2147483600} / bh) * bh + bh - 1;
    ScriptPage third{2, {}, false};
    heavyBytes = kHeaviestLineBytes;
    third.lines.push_back(line(deep, Ink::kHeavy, false, bh == 8));
    third.lines.push_back(line(deep + 1, Ink::kLight));

    script.pages = {std::move(first), std::move(second), std::move(third)};
    return script;
}

// ---------------------------------------------------------------------------
// Running a job

// The job's state that a failed call must leave exactly as it was: the
// context without its cached addresses, every stored line of the band being
// filled, the chunk-list header and the call state.
struct ObservedJob {
    Bytes context;
    Bytes storedLines;
    Bytes header;
    int state = 0;
    bool operator==(const ObservedJob &) const = default;
};

inline ObservedJob ObserveJob(std::uintptr_t contextRef) {
    const OutputContext &context = *LockContext(&contextRef);
    ObservedJob observed;
    observed.context = ContextWithoutCaches(context);
    for (int plane = 0; plane < context.planeCount; ++plane) {
        for (int slot = 0; slot < context.bandHeight; ++slot) {
            const Bytes stored = StoredSlot(context, plane, slot);
            observed.storedLines.insert(observed.storedLines.end(), stored.begin(), stored.end());
        }
    }
    HandoffRecord record;
    std::memcpy(&record, reinterpret_cast<const void *>(context.handoffBlock), sizeof record);
    const auto *header = reinterpret_cast<const std::uint8_t *>(record.headerBlock);
    observed.header.assign(header, header + sizeof(ChunkListHeader));
    observed.state = reinterpret_cast<const CallState *>(context.stateBlock)->state;
    return observed;
}

struct RunOptions {
    // Called before each repeat of a failed call, with the number of times
    // it has failed so far (the test brings memory back here).
    std::function<void(int failures)> beforeRepeat = [](int) {};
    // After every kOutputNoMemory, require the job, the host's variable and
    // the live blocks to be as before the call (needs the test memory).
    bool checkUnchanged = false;
    // A call failing more often than this is a fault.
    int maxRepeats = 8;
};

struct JobRun {
    Bytes stream;         // every chunk list handed back, in order
    int failedCalls = 0;  // kOutputNoMemory, or an open or set-up that failed
    std::vector<std::string> faults;
};

// Runs the job as a host that meets memory exhaustion by repeating the call:
// a failed OutputOpen is repeated, a failed job set-up makes it close the
// job and start it again (set-up leaves what it obtained), and a producing
// call or page end answered with kOutputNoMemory is repeated as it was.
class ScriptedHost {
public:
    ScriptedHost(const JobScript &script, const RunOptions &options) : script_(script), options_(options) {}

    JobRun Run() {
        if (!OpenAndSetUp()) return std::move(run_);
        for (std::size_t page = 0; page < script_.pages.size() && run_.faults.empty(); ++page) RunPage(page);
        if (script_.alternate && run_.faults.empty()) {
            Repeat(
                "job end", [this](std::uintptr_t *out) { return OutputFlush(&context_, out); }, false, false);
        }
        if (OutputClose(&context_) != kOutputDone) Fault("close");
        return std::move(run_);
    }

private:
    void Fault(const std::string &what) { run_.faults.push_back(script_.name + ": " + what); }

    bool OpenAndSetUp() {
        const OutputSettings settings = MakeSettings(script_.fields);
        for (int failures = 0; failures <= options_.maxRepeats; ++failures) {
            if (failures > 0) options_.beforeRepeat(failures);
            const std::int16_t opened = OutputOpen(&context_);
            if (opened != kOutputOpened) {
                if (opened != kOutputNotOpened || context_ != 0) Fault("open: " + std::to_string(opened));
                ++run_.failedCalls;
                continue;
            }
            if (OutputInitTwo(&context_, &settings, script_.variant) == kOutputDone) {
                if (LockContext(&context_)->planeCount != script_.planeCount)
                    Fault("plane count of the mode");
                return run_.faults.empty();
            }
            ++run_.failedCalls;
            OutputClose(&context_);
        }
        Fault("open and set-up still failing");
        return false;
    }

    void RunPage(std::size_t pageIndex) {
        const ScriptPage &page = script_.pages[pageIndex];
        SettingsFields pageFields;
        pageFields.pageModeCode = page.pageMode;
        const OutputSettings pageSettings = MakeSettings(pageFields);
        const std::string where = "page " + std::to_string(pageIndex + 1);
        if (OutputInitPart(&context_, &pageSettings) != kOutputDone) return Fault(where + " set-up");
        for (const ScriptLine &line : page.lines) {
            if (line.stepBefore && (OutputProduce(&context_, 0, 0) != kOutputDone ||
                                    OutputComplete(&context_, 0) != kOutputDone)) {
                return Fault(where + " step");
            }
            const BandInput input = MakeInput(line.lineNumber, line.planes);
            const bool done = Repeat(
                where + " line " + std::to_string(line.lineNumber),
                [&](std::uintptr_t *out) { return OutputProduceTwo(&context_, &input, out); }, false,
                line.spills);
            if (!done) return;
        }
        if (script_.alternate) {
            Repeat(
                where + " form feed",
                [this](std::uintptr_t *out) { return OutputFormFeed(&context_, out, 0); }, true,
                page.endSpills);
        } else {
            Repeat(
                where + " flush", [this](std::uintptr_t *out) { return OutputFlush(&context_, out); }, false,
                page.endSpills);
        }
    }

    // Makes the call until it succeeds, then takes what it handed back and
    // completes it. False when it failed otherwise or too often. A call that
    // the script says spills must list more than one chunk, or the job
    // misses what it was made for.
    template <typename Call>
    bool Repeat(const std::string &where, Call call, bool handsBackRecord, bool spills) {
        constexpr std::uintptr_t kUntouched = 0x5A5A;
        for (int failures = 0;;) {
            ObservedJob before;
            std::int64_t liveBefore = 0;
            if (options_.checkUnchanged) {
                before = ObserveJob(context_);
                liveBefore = LiveBlocks();
            }
            std::uintptr_t out = kUntouched;
            const std::int16_t result = call(&out);
            if (result == kOutputDone) {
                if (spills && ListedCount(HeaderOf(out, handsBackRecord)) < 2)
                    Fault(where + ": fits one chunk");
                TakeHandback(out, handsBackRecord);
                if (OutputComplete(&context_, 0) != kOutputDone) Fault(where + ": completion");
                return run_.faults.empty();
            }
            if (result != kOutputNoMemory) {
                Fault(where + ": result " + std::to_string(result));
                return false;
            }
            ++run_.failedCalls;
            if (out != kUntouched) Fault(where + ": a failed call wrote the host's variable");
            if (options_.checkUnchanged && !(ObserveJob(context_) == before))
                Fault(where + ": a failed call changed the job");
            if (options_.checkUnchanged && LiveBlocks() != liveBefore)
                Fault(where + ": a failed call kept blocks");
            if (++failures > options_.maxRepeats) Fault(where + ": still failing");
            if (!run_.faults.empty()) return false;
            options_.beforeRepeat(failures);
        }
    }

    static std::uintptr_t HeaderOf(std::uintptr_t out, bool handsBackRecord) {
        if (!handsBackRecord) return out;
        HandoffRecord record;
        std::memcpy(&record, reinterpret_cast<const void *>(out), sizeof record);
        return record.headerBlock;
    }

    void TakeHandback(std::uintptr_t out, bool handsBackRecord) {
        const Bytes piece = ListedStream(HeaderOf(out, handsBackRecord));
        run_.stream.insert(run_.stream.end(), piece.begin(), piece.end());
    }

    const JobScript &script_;
    const RunOptions &options_;
    std::uintptr_t context_ = 0;
    JobRun run_;
};

inline JobRun RunJob(const JobScript &script, const RunOptions &options = RunOptions{}) {
    return ScriptedHost(script, options).Run();
}

}  // namespace qz::test
