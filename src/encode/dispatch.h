// SPDX-License-Identifier: Apache-2.0
// The choice of the encoders' bodies: once per process, the best
// instruction set that both this build and the processor have.
#pragma once

#include "encode/encode_kernels.h"
#include "encode/vector_bodies.h"

namespace qz {

// kAvx512 stands for AVX-512 F and BW with BMI2, kNeon for the 64-bit ARM
// vectors.
enum class InstructionSet : int { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3, kNeon = 4 };

// The levels of this build's processor family, lowest first: each level's
// processors run every earlier level's bodies. On x86 a level this build
// or processor lacks runs the best one it has; every 64-bit ARM processor
// has NEON; elsewhere there is the scalar body alone.
#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::kScalar, InstructionSet::kSse2,
                                                      InstructionSet::kAvx2, InstructionSet::kAvx512};
#elif defined(QZ_ENCODE_NEON_BODIES)
inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::kScalar, InstructionSet::kNeon};
#else
inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::kScalar};
#endif

// "scalar", "sse2", "avx2", "avx512", "neon".
const char *InstructionSetName(InstructionSet level);

// The highest level that this build has bodies for and that this processor
// (and its operating system, for the AVX registers) supports.
InstructionSet SupportedInstructionSet();

// The bodies of the highest supported level at or below `level`.
const EncodeKernels &KernelsFor(InstructionSet level);

// The bodies every encoder call uses: those of SupportedInstructionSet(),
// fixed at the first call, unless a test capped them.
const EncodeKernels &ActiveKernels();
InstructionSet ActiveInstructionSet();

// For tests and benchmarks only; the library never calls it: makes
// ActiveKernels() the bodies of KernelsFor(level) from now on, so that a
// whole test suite can run on each path. Call it before encoding starts;
// a change while another thread encodes gives that call either body.
void CapInstructionSet(InstructionSet level);

}  // namespace qz
