// Which vector bodies this build has. They are x86-64 code for the System V
// targets (GNU/Linux and the like), where SSE2 is part of the base
// instruction set and the compiler keeps 32-byte vectors on the stack
// aligned. Elsewhere (32-bit x86, Windows, other processors) the scalar
// bodies alone are built; the vector sources compile to nothing.
#pragma once

#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define QZ_ENCODE_X86_VECTOR_BODIES 1
#endif

namespace qz {

#if defined(QZ_ENCODE_X86_VECTOR_BODIES)
inline constexpr bool kHasX86VectorBodies = true;
#else
inline constexpr bool kHasX86VectorBodies = false;
#endif

}  // namespace qz
