// SPDX-License-Identifier: Apache-2.0
// Fuzzes ink span trimming against a pixel-by-pixel scan, on a line buffer
// that holds only the bytes the span may read (AddressSanitizer catches a
// read outside them). Refused spans must change nothing. Aborts on any
// mismatch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encode/ink_span.h"
#include "tests/encode/read_fence.h"
#include "tests/encode/reference_formulations.h"

namespace {

constexpr std::int16_t kDone = 0;
constexpr std::int16_t kRefused = -1;
constexpr std::size_t kHeaderBytes = 5;

void Fail(const char *what)
{
    std::fprintf(stderr, "ink_span fuzz: %s\n", what);
    std::abort();
}

bool IsRefused(int bits, int start, int count)
{
    return (bits != 1 && bits != 2 && bits != 4 && bits != 8) || start < 0 || count < 0 ||
           start + count > 32767;
}

void CheckRefusal(std::int16_t bits, std::int16_t start, std::int16_t count)
{
    const std::uint8_t line[1] = {0xFF};
    std::int16_t startAfter = start;
    std::int16_t countAfter = count;
    std::uint8_t edges[2] = {0x5A, 0x5A};
    if (qz::FindInkSpan(line, bits, &startAfter, &countAfter, edges) != kRefused ||
        startAfter != start || countAfter != count || edges[0] != 0 || edges[1] != 0) {
        Fail("a refused span changed something");
    }
}

}  // namespace

// Input: one byte choosing bits per pixel (any value may come), two bytes of
// start and two of count (signed, little-endian), then the line's bytes
// from byte start / ppb on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeaderBytes) {
        return 0;
    }
    const int bitsChoices[] = {1, 2, 4, 8};
    const std::int16_t bits = static_cast<std::int16_t>(data[0] < 252 ? bitsChoices[data[0] % 4] : data[0] - 250);
    std::int16_t start;
    std::int16_t count;
    std::memcpy(&start, data + 1, 2);
    std::memcpy(&count, data + 3, 2);
    if (IsRefused(bits, start, count)) {
        CheckRefusal(bits, start, count);
        return 0;
    }
    const int perByte = 8 / bits;
    const int firstAllowed = start / perByte;
    const int available = static_cast<int>(size - kHeaderBytes);
    // Shorten the span to the line bytes the input provides.
    const int lastPossiblePixel = (firstAllowed + available) * perByte;
    const int end = std::min(start + count, lastPossiblePixel);
    count = static_cast<std::int16_t>(std::max(end - start, 0));
    const int lastAllowed = count == 0 ? firstAllowed - 1 : (start + count - 1) / perByte;

    qz::test::FencedLine fenced(firstAllowed, lastAllowed);
    std::uint8_t *line = fenced.Line();
    std::memcpy(line + firstAllowed, data + kHeaderBytes,
                static_cast<std::size_t>(lastAllowed - firstAllowed + 1));
    const qz::reference::InkedPixels ink = qz::reference::ScanInkPixels(line, bits, start, count);
    const qz::reference::InkSpan expected = qz::reference::ExpectedInkSpan(line, bits, start, count);
    fenced.Fence();

    std::int16_t pixelStart = start;
    std::int16_t pixelCount = count;
    if (qz::FindInkPixels(line, bits, &pixelStart, &pixelCount) != kDone ||
        pixelStart != (ink.Any() ? ink.first : start) ||
        pixelCount != (ink.Any() ? ink.last - ink.first + 1 : 0)) {
        Fail("FindInkPixels differs from the pixel scan");
    }
    std::int16_t byteStart = start;
    std::int16_t byteCount = count;
    std::uint8_t edges[2] = {0x5A, 0x5A};
    if (qz::FindInkSpan(line, bits, &byteStart, &byteCount, edges) != kDone ||
        byteStart != expected.start || byteCount != expected.count ||
        edges[0] != expected.edges[0] || edges[1] != expected.edges[1]) {
        Fail("FindInkSpan differs from the pixel scan");
    }
    return 0;
}
