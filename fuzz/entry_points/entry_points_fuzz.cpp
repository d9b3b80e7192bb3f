// Drives the ten entry points with call sequences, settings, raster lines
// and allocation failures drawn from the fuzz input, as a careless or
// hostile host might: any order, any codes, huge and wrapping line numbers,
// lines up to 32767 pixels, null records. The library must never crash,
// overrun, leak or hand back a chunk list that does not hold up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <qzoutput/output_api.h>
#include "tests/support/alloc_control.h"

namespace {

// Reads the fuzz input front to back; 0 once it is used up.
class InputReader {
public:
    InputReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return offset_ >= size_; }
    std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::uint32_t Long() {
        return static_cast<std::uint32_t>(Word() | (static_cast<std::uint32_t>(Word()) << 16));
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Codes that reach print modes with planes, and a few that do not.
constexpr std::int16_t kGroupCodes[] = {0, 28, 16, 26, 29, 22, 7, 27, 18, 1, 8, 31, 32, 33, 103, 36, 37, 99};
constexpr std::int16_t kGradeCodes[] = {0, 5, 10, 15, 20, 30, 7};

OutputSettings SettingsFrom(InputReader &in) {
    OutputSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.groupCode = kGroupCodes[in.Byte() % std::size(kGroupCodes)];
    settings.optionCode = static_cast<std::int16_t>(in.Byte() % 3);
    settings.gradeCode = kGradeCodes[in.Byte() % std::size(kGradeCodes)];
    const std::uint8_t flags = in.Byte();
    settings.bandSelector = (flags & 1) ? 300 : 0;
    settings.alternateMode = (flags & 2) ? 1 : 0;
    settings.fourPlaneFlag = (flags & 4) ? 1 : 0;
    settings.pageModeCode = static_cast<std::int16_t>(in.Byte() % 12);
    return settings;
}

std::int16_t SmallOrAny(InputReader &in, int small) {
    const std::uint8_t pick = in.Byte();
    if (pick < 200) return static_cast<std::int16_t>(pick % small);
    return static_cast<std::int16_t>(in.Word());
}

// One plane's line: a buffer as long as its width needs at the widest
// pixel format, filled with blank bytes, noise or runs.
struct HostLine {
    std::vector<std::uint8_t> bytes;
    PlaneLine line;
};

HostLine LineFrom(InputReader &in) {
    HostLine host{};
    const std::uint8_t kind = in.Byte();
    host.line.width = (kind & 0x80) ? static_cast<std::int16_t>(in.Word() & 0x7FFF)
                                    : static_cast<std::int16_t>(in.Byte() * 8);
    host.line.left = SmallOrAny(in, 40);
    host.line.right = SmallOrAny(in, 40);
    if ((kind & 3) == 0 || host.line.width <= 0) return host;  // no data
    host.bytes.assign(static_cast<std::size_t>(host.line.width) / 2 + 1, 0);
    const std::uint8_t fill = in.Byte();
    for (std::size_t index = 0; index < host.bytes.size(); ++index) {
        switch (kind & 0x0C) {
            case 0x00:
                host.bytes[index] = (index % 64 == fill % 64) ? fill : 0;
                break;  // sparse
            case 0x04:
                host.bytes[index] = static_cast<std::uint8_t>(fill * 37 + index * 101 + (index >> 3));
                break;
            case 0x08:
                host.bytes[index] = static_cast<std::uint8_t>(((index / (fill % 7 + 1)) % 6) * 0x11);
                break;
            default:
                host.bytes[index] = in.Byte();
                break;
        }
    }
    host.line.data = reinterpret_cast<std::uintptr_t>(host.bytes.data());
    return host;
}

// Reads every listed chunk byte so that the sanitizer sees each one.
void CheckList(std::uintptr_t headerRef) {
    ChunkListHeader header;
    std::memcpy(&header, reinterpret_cast<const void *>(headerRef), sizeof header);
    if (header.count == 0) return;
    const auto *entries = reinterpret_cast<const std::uint8_t *>(header.list);
    unsigned sum = 0;
    for (unsigned index = 0; index < header.count; ++index) {
        ChunkEntry entry;
        std::memcpy(&entry, entries + index * sizeof(ChunkEntry), sizeof entry);
        if (entry.length > 32767 || entry.chunk == 0) std::abort();
        const auto *chunk = reinterpret_cast<const volatile std::uint8_t *>(entry.chunk);
        for (unsigned byte = 0; byte < entry.length; ++byte) sum += chunk[byte];
    }
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using qz::test::LiveBlocks;
    const std::int64_t liveAtStart = LiveBlocks();
    InputReader in(data, size);
    std::uintptr_t context = 0;
    std::int32_t lineNumber = 0;
    for (int step = 0; step < 400 && !in.Done(); ++step) {
        std::uintptr_t out = 0;
        switch (in.Byte() % 13) {
            case 0:
                if (context == 0) OutputOpen(&context);
                break;
            case 1: {
                const OutputSettings settings = SettingsFrom(in);
                OutputInitTwo(&context, &settings, 236 + in.Byte() % 4);
                break;
            }
            case 2: {
                const OutputSettings settings = SettingsFrom(in);
                OutputInitPart(&context, &settings);
                break;
            }
            case 3:
            case 4: {
                const std::uint8_t jump = in.Byte();
                lineNumber = jump < 240 ? lineNumber + jump % 20 - 2 : static_cast<std::int32_t>(in.Long());
                BandInput input;
                std::memset(&input, 0, sizeof input);
                input.lineNumber = lineNumber;
                std::vector<HostLine> lines;
                lines.reserve(kOutputMaxPlanes);
                for (int plane = 0; plane < kOutputMaxPlanes; ++plane) {
                    lines.push_back(LineFrom(in));
                    std::memcpy(reinterpret_cast<std::uint8_t *>(input.planes) + plane * sizeof(PlaneLine),
                                &lines.back().line, sizeof(PlaneLine));
                }
                if (OutputProduceTwo(&context, &input, &out) == kOutputDone) CheckList(out);
                break;
            }
            case 5:
                OutputProduce(&context, in.Long(), in.Long());
                break;
            case 6:
                OutputComplete(&context, 0);
                break;
            case 7:
                if (OutputFlush(&context, &out) == kOutputDone) CheckList(out);
                break;
            case 8:
                if (OutputFormFeed(&context, &out, 0) == kOutputDone) {
                    HandoffRecord record;
                    std::memcpy(&record, reinterpret_cast<const void *>(out), sizeof record);
                    CheckList(record.headerBlock);
                }
                break;
            case 9:
                OutputClose(&context);
                break;
            case 10:
                qz::test::FailAllocationNumber(in.Byte() % 6 + 1);
                break;
            case 11:
                OutputInit(&context, in.Long());
                break;
            default:  // null records and out-parameters
                OutputInitTwo(&context, nullptr, 237);
                OutputInitPart(&context, nullptr);
                OutputProduceTwo(&context, nullptr, &out);
                OutputFlush(&context, nullptr);
                OutputFormFeed(&context, nullptr, 0);
                break;
        }
    }
    qz::test::FailAllocationNumber(0);
    OutputClose(&context);
    if (context != 0 || LiveBlocks() != liveAtStart) std::abort();
    return 0;
}
