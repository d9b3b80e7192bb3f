// SPDX-License-Identifier: Apache-2.0
// The portable body of the ink span trimmer's search for nonzero bytes:
// eight bytes at a time, then byte by byte.
#include <cstring>

#include "encode/encode_kernels.h"

namespace qz {
namespace {

inline constexpr int kWordBytes = 8;

inline std::uint64_t LoadWord(const std::uint8_t *bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace

const std::uint8_t *FirstNonzeroByteScalar(const std::uint8_t *begin, const std::uint8_t *end) {
    const std::uint8_t *at = begin;
    while (end - at >= kWordBytes && LoadWord(at) == 0) at += kWordBytes;
    while (at < end && *at == 0) ++at;
    return at;
}

const std::uint8_t *LastNonzeroByteScalar(const std::uint8_t *lowest, const std::uint8_t *last) {
    const std::uint8_t *at = last;
    while (at - lowest >= kWordBytes - 1 && LoadWord(at - (kWordBytes - 1)) == 0) at -= kWordBytes;
    while (*at == 0) --at;
    return at;
}

}  // namespace qz
