// SPDX-License-Identifier: Apache-2.0
// The choice of the encoders' bodies.
#include "encode/dispatch.h"

#include <atomic>

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
#include <cpuid.h>
#endif

namespace qz {
namespace {

// clang-format off
constexpr EncodeKernels kScalarKernels = {
    PackRunsScalar, PackRunsBoundedScalar, FirstNonzeroByteScalar, LastNonzeroByteScalar,
    PackSixLevelGroupsScalar};
#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
constexpr EncodeKernels kSse2Kernels = {
    PackRunsSse2, PackRunsBoundedSse2, FirstNonzeroByteSse2, LastNonzeroByteSse2,
    PackSixLevelGroupsScalar};
constexpr EncodeKernels kAvx2Kernels = {
    PackRunsAvx2, PackRunsBoundedAvx2, FirstNonzeroByteAvx2, LastNonzeroByteAvx2,
    PackSixLevelGroupsAvx2};
constexpr EncodeKernels kAvx512Kernels = {
    PackRunsAvx512, PackRunsBoundedAvx512, FirstNonzeroByteAvx512, LastNonzeroByteAvx512,
    PackSixLevelGroupsAvx2};
#elif defined(QZ_ENCODE_NEON_BODIES)
constexpr EncodeKernels kNeonKernels = {
    PackRunsNeon, PackRunsBoundedNeon, FirstNonzeroByteNeon, LastNonzeroByteNeon,
    PackSixLevelGroupsNeon};
#endif
// clang-format on

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
inline constexpr unsigned kCpuidSse2 = 1u << 26;      // leaf 1, edx
inline constexpr unsigned kCpuidOsxsave = 1u << 27;   // leaf 1, ecx
inline constexpr unsigned kCpuidAvx = 1u << 28;       // leaf 1, ecx
inline constexpr unsigned kCpuidAvx2 = 1u << 5;       // leaf 7, ebx
inline constexpr unsigned kCpuidBmi2 = 1u << 8;       // leaf 7, ebx
inline constexpr unsigned kCpuidAvx512f = 1u << 16;   // leaf 7, ebx
inline constexpr unsigned kCpuidAvx512bw = 1u << 30;  // leaf 7, ebx
// XCR0 bits: the operating system saves the SSE and the upper AVX halves;
// for AVX-512 also the mask registers and the upper 256 bits of all 32 vectors.
inline constexpr unsigned kXcr0SseAndAvx = 0x6;
inline constexpr unsigned kXcr0Avx512 = 0xE6;

[[gnu::target("xsave")]] unsigned ReadXcr0() {
    return static_cast<unsigned>(__builtin_ia32_xgetbv(0));
}

InstructionSet ProcessorLevel() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Every x86-64 processor has SSE2, not every 32-bit one.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & kCpuidSse2) == 0)
        return InstructionSet::kScalar;
    if ((ecx & kCpuidOsxsave) == 0 || (ecx & kCpuidAvx) == 0) return InstructionSet::kSse2;
    const unsigned xcr0 = ReadXcr0();
    if ((xcr0 & kXcr0SseAndAvx) != kXcr0SseAndAvx) return InstructionSet::kSse2;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return InstructionSet::kSse2;
    if ((ebx & kCpuidAvx2) == 0) return InstructionSet::kSse2;
    constexpr unsigned kAvx512Bits = kCpuidBmi2 | kCpuidAvx512f | kCpuidAvx512bw;
    if ((ebx & kAvx512Bits) == kAvx512Bits && (xcr0 & kXcr0Avx512) == kXcr0Avx512)
        return InstructionSet::kAvx512;
    return InstructionSet::kAvx2;
}
#endif

InstructionSet DetectInstructionSet() {
#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
    return ProcessorLevel();
#elif defined(QZ_ENCODE_NEON_BODIES)
    return InstructionSet::kNeon;
#else
    return InstructionSet::kScalar;
#endif
}

// The one piece of writable state of the encoders: which table is in use.
// It is set at the first call (thread-safe initialisation) and changed only
// by the test hook.
std::atomic<const EncodeKernels *> &ActiveTable() {
    static std::atomic<const EncodeKernels *> table{&KernelsFor(SupportedInstructionSet())};
    return table;
}

}  // namespace

const char *InstructionSetName(InstructionSet level) {
    switch (level) {
        case InstructionSet::kSse2:
            return "sse2";
        case InstructionSet::kAvx2:
            return "avx2";
        case InstructionSet::kAvx512:
            return "avx512";
        case InstructionSet::kNeon:
            return "neon";
        case InstructionSet::kScalar:
            break;
    }
    return "scalar";
}

InstructionSet SupportedInstructionSet() {
    static const InstructionSet supported = DetectInstructionSet();
    return supported;
}

const EncodeKernels &KernelsFor(InstructionSet level) {
    const InstructionSet chosen = level < SupportedInstructionSet() ? level : SupportedInstructionSet();
#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
    if (chosen == InstructionSet::kAvx512) return kAvx512Kernels;
    if (chosen == InstructionSet::kAvx2) return kAvx2Kernels;
    if (chosen == InstructionSet::kSse2) return kSse2Kernels;
#elif defined(QZ_ENCODE_NEON_BODIES)
    if (chosen == InstructionSet::kNeon) return kNeonKernels;
#endif
    static_cast<void>(chosen);
    return kScalarKernels;
}

const EncodeKernels &ActiveKernels() {
    return *ActiveTable().load(std::memory_order_relaxed);
}

InstructionSet ActiveInstructionSet() {
    const EncodeKernels *active = &ActiveKernels();
    for (const InstructionSet level : kInstructionSets) {
        if (&KernelsFor(level) == active) return level;
    }
    return InstructionSet::kScalar;
}

void CapInstructionSet(InstructionSet level) {
    ActiveTable().store(&KernelsFor(level), std::memory_order_relaxed);
}

}  // namespace qz
