// SPDX-License-Identifier: Apache-2.0
// The encoders' hot loops as a table of functions, one table per instruction
// set. Every table computes exactly the same results; the portable scalar
// one is the reference the others are tested against. Internal to the
// encoders: band production calls PackRuns and FindInkSpan, which use the
// table that dispatch.h chooses.
#pragma once

#include <cstdint>

namespace qz {

struct EncodeKernels {
    // PackRuns for count >= 1 (see pack_runs.h).
    std::int32_t (*packRuns)(std::uint8_t *destination, const std::uint8_t *source, int count);
    // PackRuns writing nothing at or beyond limit; -1 when the code does
    // not fit below it.
    std::int32_t (*packRunsBounded)(std::uint8_t *destination, const std::uint8_t *limit,
                                    const std::uint8_t *source, int count);
    // The first byte of [begin, end) that is not 0, or end. Reads nothing
    // outside [begin, end).
    const std::uint8_t *(*firstNonzeroByte)(const std::uint8_t *begin, const std::uint8_t *end);
    // The last byte of [lowest, last] that is not 0; the caller knows that
    // *lowest is not 0. Reads nothing outside [lowest, last].
    const std::uint8_t *(*lastNonzeroByte)(const std::uint8_t *lowest, const std::uint8_t *last);
    // Codes groupCount (>= 0) whole six-level groups of three source bytes
    // at groups into two output bytes each at out; returns the end of what
    // it wrote. Reads only the 3 x groupCount bytes there.
    std::uint8_t *(*packSixLevelGroups)(std::uint8_t *out, const std::uint8_t *groups, int groupCount);
};

// The bodies, by instruction set. The SSE2, AVX2 and AVX-512 ones (x86/)
// and the NEON ones (arm/) exist only where vector_bodies.h says so.
std::int32_t PackRunsScalar(std::uint8_t *destination, const std::uint8_t *source, int count);
std::int32_t PackRunsBoundedScalar(std::uint8_t *destination, const std::uint8_t *limit,
                                   const std::uint8_t *source, int count);
const std::uint8_t *FirstNonzeroByteScalar(const std::uint8_t *begin, const std::uint8_t *end);
const std::uint8_t *LastNonzeroByteScalar(const std::uint8_t *lowest, const std::uint8_t *last);
std::uint8_t *PackSixLevelGroupsScalar(std::uint8_t *out, const std::uint8_t *groups, int groupCount);

std::int32_t PackRunsSse2(std::uint8_t *destination, const std::uint8_t *source, int count);
std::int32_t PackRunsBoundedSse2(std::uint8_t *destination, const std::uint8_t *limit,
                                 const std::uint8_t *source, int count);
const std::uint8_t *FirstNonzeroByteSse2(const std::uint8_t *begin, const std::uint8_t *end);
const std::uint8_t *LastNonzeroByteSse2(const std::uint8_t *lowest, const std::uint8_t *last);

std::int32_t PackRunsAvx2(std::uint8_t *destination, const std::uint8_t *source, int count);
std::int32_t PackRunsBoundedAvx2(std::uint8_t *destination, const std::uint8_t *limit,
                                 const std::uint8_t *source, int count);
const std::uint8_t *FirstNonzeroByteAvx2(const std::uint8_t *begin, const std::uint8_t *end);
const std::uint8_t *LastNonzeroByteAvx2(const std::uint8_t *lowest, const std::uint8_t *last);
std::uint8_t *PackSixLevelGroupsAvx2(std::uint8_t *out, const std::uint8_t *groups, int groupCount);

std::int32_t PackRunsAvx512(std::uint8_t *destination, const std::uint8_t *source, int count);
std::int32_t PackRunsBoundedAvx512(std::uint8_t *destination, const std::uint8_t *limit,
                                   const std::uint8_t *source, int count);
const std::uint8_t *FirstNonzeroByteAvx512(const std::uint8_t *begin, const std::uint8_t *end);
const std::uint8_t *LastNonzeroByteAvx512(const std::uint8_t *lowest, const std::uint8_t *last);

std::int32_t PackRunsNeon(std::uint8_t *destination, const std::uint8_t *source, int count);
std::int32_t PackRunsBoundedNeon(std::uint8_t *destination, const std::uint8_t *limit,
                                 const std::uint8_t *source, int count);
const std::uint8_t *FirstNonzeroByteNeon(const std::uint8_t *begin, const std::uint8_t *end);
const std::uint8_t *LastNonzeroByteNeon(const std::uint8_t *lowest, const std::uint8_t *last);
std::uint8_t *PackSixLevelGroupsNeon(std::uint8_t *out, const std::uint8_t *groups, int groupCount);

}  // namespace qz
