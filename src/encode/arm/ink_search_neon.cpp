// SPDX-License-Identifier: Apache-2.0
// The ink span trimmer's search for nonzero bytes with 16-byte NEON vectors.
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_NEON_BODIES)

#include "encode/arm/lanes_neon.h"

#include "encode/encode_kernels.h"
#include "encode/ink_search_vector.h"

namespace qz {

const std::uint8_t *FirstNonzeroByteNeon(const std::uint8_t *begin, const std::uint8_t *end) {
    return FirstNonzero<NeonLanes>(begin, end);
}

const std::uint8_t *LastNonzeroByteNeon(const std::uint8_t *lowest, const std::uint8_t *last) {
    return LastNonzero<NeonLanes>(lowest, last);
}

}  // namespace qz

#endif
