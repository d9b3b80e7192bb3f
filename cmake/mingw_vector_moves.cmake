# SPDX-License-Identifier: Apache-2.0
# For both mingw-w64 toolchains: GCC keeps the Windows stack aligned to 16
# bytes only, yet may spill a 32- or 64-byte vector of the AVX2 and AVX-512
# bodies with an aligned move, which faults where the slot is not aligned
# to the vector. The assembler writes every aligned vector move as an
# unaligned one (as fast on aligned data). This is no instruction-set flag:
# the code runs on the same processors.
string(APPEND CMAKE_C_FLAGS_INIT " -Wa,-muse-unaligned-vector-move")
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wa,-muse-unaligned-vector-move")
