// SPDX-License-Identifier: Apache-2.0
// Fuzzes both pixel packers: the output stays within the stated bound,
// nothing is written past the returned length or read past the stretch,
// and it equals the per-pixel formulation. Aborts on any mismatch.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encode/pack_five_level.h"
#include "encode/five_level_codes.h"
#include "encode/pack_six_level.h"
#include "encode/six_level_codes.h"
#include "tests/encode/reference_formulations.h"

namespace {

constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kGuardBytes = 16;
constexpr std::size_t kHeaderBytes = 5;
constexpr int kLongestStretch = 32765;

void Fail(const char *what)
{
    std::fprintf(stderr, "packers fuzz: %s\n", what);
    std::abort();
}

using Packer = decltype(&qz::PackFiveLevel);
using PerPixel = qz::reference::Bytes (*)(const std::uint8_t *, int, const std::uint8_t *, int);

void Check(Packer packer, PerPixel perPixel, const std::vector<std::uint8_t> &source,
           const std::uint8_t *edges, int start)
{
    const int count = static_cast<int>(source.size());
    const int bound = 2 * ((count + start % 3 + 2) / 3);
    std::vector<std::uint8_t> output(static_cast<std::size_t>(bound + kGuardBytes), kGuardByte);
    const std::int32_t written = packer(output.data(), source.data(), static_cast<std::int16_t>(count),
                                        edges, static_cast<std::int16_t>(start));
    if (written < 0 || written > bound) {
        Fail("length outside the stated bound");
    }
    if (std::any_of(output.begin() + written, output.end(), [](std::uint8_t byte) { return byte != kGuardByte; })) {
        Fail("wrote past the returned length");
    }
    output.resize(static_cast<std::size_t>(written));
    if (output != perPixel(source.data(), count, edges, start)) {
        Fail("output differs from the per-pixel formulation");
    }
}

}  // namespace

// Input: two bytes of start (taken as 0..32767), the two edge bytes, one
// byte choosing the packer, then the stretch (at least one byte).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size <= kHeaderBytes) {
        return 0;
    }
    const int start = (data[0] | data[1] << 8) & 0x7FFF;
    const std::uint8_t edges[2] = {data[2], data[3]};
    const bool sixLevel = (data[4] & 1) != 0;
    const int count = static_cast<int>(std::min<std::size_t>(size - kHeaderBytes, kLongestStretch));
    // An exact-size heap copy: a read past the stretch is caught.
    const std::vector<std::uint8_t> source(data + kHeaderBytes, data + kHeaderBytes + count);
    if (sixLevel) {
        Check(qz::PackSixLevel, qz::reference::PackSixLevelPerPixel, source, edges, start);
    } else {
        Check(qz::PackFiveLevel, qz::reference::PackFiveLevelPerPixel, source, edges, start);
    }
    return 0;
}
