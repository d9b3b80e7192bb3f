// SPDX-License-Identifier: Apache-2.0
// The ink span trimmer's search for nonzero bytes with 64-byte AVX-512
// vectors.
// The exported bodies compile for the baseline; what they call, for the
// lanes' instruction set (see lanes_avx512.h).
#include "encode/vector_bodies.h"

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)

#include "encode/x86/lanes_avx512.h"

#include "encode/encode_kernels.h"
#include "encode/ink_search_vector.h"

namespace qz {

const std::uint8_t *FirstNonzeroByteAvx512(const std::uint8_t *begin, const std::uint8_t *end) {
    return FirstNonzero<Avx512Lanes>(begin, end);
}

const std::uint8_t *LastNonzeroByteAvx512(const std::uint8_t *lowest, const std::uint8_t *last) {
    return LastNonzero<Avx512Lanes>(lowest, last);
}

}  // namespace qz

#endif
