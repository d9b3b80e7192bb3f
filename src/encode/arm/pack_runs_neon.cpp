// SPDX-License-Identifier: Apache-2.0
// The run-length encoder with 16-byte NEON vectors: the generic vector body
// of pack_runs_vector.h, as the SSE2 one.
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_NEON_BODIES)

#include "encode/arm/lanes_neon.h"

#include "encode/encode_kernels.h"
#include "encode/pack_runs_vector.h"

namespace qz {

std::int32_t PackRunsNeon(std::uint8_t *destination, const std::uint8_t *source, int count) {
    return EncodeRunsVector<NeonLanes>(destination, source, count, UnlimitedRoom{});
}

std::int32_t PackRunsBoundedNeon(std::uint8_t *destination, const std::uint8_t *limit,
                                 const std::uint8_t *source, int count) {
    return EncodeRunsVector<NeonLanes>(destination, source, count, LimitedRoom{limit});
}

}  // namespace qz

#endif
