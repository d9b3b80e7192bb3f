// The choice of the encoders' bodies: once per process, the best
// instruction set that both this build and the processor have.
#pragma once

#include "encode/encode_kernels.h"

namespace qz {

// Ordered: each level's processors run every lower level's bodies. kAvx512
// stands for AVX-512 F and BW with BMI2.
enum class InstructionSet : int { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::kScalar, InstructionSet::kSse2,
                                                      InstructionSet::kAvx2, InstructionSet::kAvx512};

// "scalar", "sse2", "avx2", "avx512".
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
