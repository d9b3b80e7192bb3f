// SPDX-License-Identifier: Apache-2.0
// The run-length encoder with 16-byte SSE2 vectors.
// The exported bodies compile for the baseline; what they call, for the
// lanes' instruction set (see lanes_sse2.h).
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)

#include "encode/x86/lanes_sse2.h"

#include "encode/encode_kernels.h"
#include "encode/pack_runs_vector.h"

namespace qz {

std::int32_t PackRunsSse2(std::uint8_t *destination, const std::uint8_t *source, int count) {
    return EncodeRunsVector<Sse2Lanes>(destination, source, count, UnlimitedRoom{});
}

std::int32_t PackRunsBoundedSse2(std::uint8_t *destination, const std::uint8_t *limit,
                                 const std::uint8_t *source, int count) {
    return EncodeRunsVector<Sse2Lanes>(destination, source, count, LimitedRoom{limit});
}

}  // namespace qz

#endif
