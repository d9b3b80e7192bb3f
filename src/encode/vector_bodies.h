// SPDX-License-Identifier: Apache-2.0
// Which vector bodies this build has, by processor:
//   - x86 (64- and 32-bit, ELF and PE alike): SSE2, AVX2 and AVX-512 bodies
//     in x86/, each function compiled for its instruction set by its own
//     target attribute, so that no file needs instruction-set flags and
//     nothing compiled for one set can stand in for code of another;
//     dispatch.cpp runs a body only on processors that have its set;
//   - 64-bit ARM: NEON bodies in arm/ (NEON is part of the base
//     instruction set there, so they need no attribute);
//   - elsewhere the scalar bodies alone; the vector sources compile to
//     nothing.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QZ_ENCODE_X86_VECTOR_BODIES 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#define QZ_ENCODE_NEON_BODIES 1
#endif
