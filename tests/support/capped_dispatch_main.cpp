// SPDX-License-Identifier: Apache-2.0
// The main of every library test: GoogleTest's, after capping the encoders'
// bodies to the level named by the environment variable QZOUTPUT_SIMD
// (scalar, sse2, avx2 or avx512 on x86, scalar or neon on 64-bit ARM), so that the whole suite can run once
// per path. The library itself reads no environment; only this test main does. Unset or empty: the bodies the
// processor supports. An unknown name fails the run, so that a misspelt CI leg cannot pass untested.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encode/dispatch.h"

namespace {

constexpr const char *kCapVariable = "QZOUTPUT_SIMD";
constexpr int kBadCap = 2;

}  // namespace

int main(int argc, char **argv) {
    // Unbuffered, so that a test that crashes the program leaves every line
    // written before it, the name of the crashing test included, even where
    // the output goes to a file (as under wine, cmake/wine_run.sh).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const char *cap = std::getenv(kCapVariable);
    if (cap != nullptr && *cap != '\0') {
        bool known = false;
        for (const qz::InstructionSet level : qz::kInstructionSets) {
            if (std::strcmp(cap, qz::InstructionSetName(level)) == 0) {
                qz::CapInstructionSet(level);
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "%s=%s: not one of this build's levels:", kCapVariable, cap);
            for (const qz::InstructionSet level : qz::kInstructionSets) {
                std::fprintf(stderr, " %s", qz::InstructionSetName(level));
            }
            std::fprintf(stderr, "\n");
            return kBadCap;
        }
        if (std::strcmp(cap, qz::InstructionSetName(qz::ActiveInstructionSet())) != 0) {
            std::fprintf(stderr, "%s=%s: this build and processor run %s at most\n", kCapVariable, cap,
                         qz::InstructionSetName(qz::ActiveInstructionSet()));
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
