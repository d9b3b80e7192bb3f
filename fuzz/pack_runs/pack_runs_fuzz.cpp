// SPDX-License-Identifier: Apache-2.0
// Fuzzes the run-length encoders: the code of any input decodes back to it,
// holds no 0x80 control byte, stays within the stated worst case, and the
// bounded encoder either writes the same code or refuses without writing
// at or past its capacity. Aborts on any mismatch.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "encode/pack_runs.h"
#include "tests/encode/reference_formulations.h"

namespace {

constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kGuardBytes = 32;
constexpr int kLongestInput = 32767;

int WorstLength(int count) { return count == 0 ? 0 : count + std::max(1, (count + 124) / 126); }

void Fail(const char *what)
{
    std::fprintf(stderr, "pack_runs fuzz: %s\n", what);
    std::abort();
}

}  // namespace

// Input: two bytes choosing the bounded encoder's capacity, then the bytes
// to encode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int capacityChoice = data[0] | data[1] << 8;
    const int count = static_cast<int>(std::min<std::size_t>(size - 2, kLongestInput));
    const std::vector<std::uint8_t> input(data + 2, data + 2 + count);

    std::vector<std::uint8_t> code(static_cast<std::size_t>(WorstLength(count)) + kGuardBytes, kGuardByte);
    const std::int32_t written = qz::PackRuns(code.data(), input.data(), static_cast<std::int16_t>(count));
    if (written < 0 || written > WorstLength(count)) {
        Fail("length outside the stated bound");
    }
    if (std::any_of(code.begin() + written, code.end(), [](std::uint8_t byte) { return byte != kGuardByte; })) {
        Fail("wrote past the returned length");
    }
    code.resize(static_cast<std::size_t>(written));
    const auto decoded = qz::reference::DecodeRuns(code.data(), code.size());
    if (!decoded.has_value()) {
        Fail("invalid code (0x80 control byte or a cut record)");
    }
    if (*decoded != input) {
        Fail("code does not decode to the input");
    }

    const int capacity = capacityChoice % (written + 2);
    std::vector<std::uint8_t> bounded(static_cast<std::size_t>(capacity) + kGuardBytes, kGuardByte);
    const std::int32_t boundedWritten =
        qz::PackRunsBounded(bounded.data(), capacity, input.data(), static_cast<std::int16_t>(count));
    if (std::any_of(bounded.begin() + capacity, bounded.end(), [](std::uint8_t byte) { return byte != kGuardByte; })) {
        Fail("bounded encoder wrote at or past its capacity");
    }
    if (capacity >= written) {
        if (boundedWritten != written || !std::equal(code.begin(), code.end(), bounded.begin())) {
            Fail("bounded encoder differs although the code fits");
        }
    } else if (boundedWritten != -1) {
        Fail("bounded encoder did not refuse a code that does not fit");
    }
    return 0;
}
