// SPDX-License-Identifier: Apache-2.0
// The run-length encoder with 32-byte AVX2 vectors, chosen at run time on
// processors that have them.
// The exported bodies compile for the baseline; what they call, for the
// lanes' instruction set (see lanes_avx2.h).
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)

#include "encode/x86/lanes_avx2.h"

#include "encode/encode_kernels.h"
#include "encode/pack_runs_masked.h"

namespace qz {

std::int32_t PackRunsAvx2(std::uint8_t *destination, const std::uint8_t *source, int count) {
    return EncodeRunsMasked<Avx2RunLanes>(destination, source, count, UnlimitedRoom{});
}

std::int32_t PackRunsBoundedAvx2(std::uint8_t *destination, const std::uint8_t *limit,
                                 const std::uint8_t *source, int count) {
    return EncodeRunsMasked<Avx2RunLanes>(destination, source, count, LimitedRoom{limit});
}

}  // namespace qz

#endif
