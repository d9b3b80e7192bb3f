#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Source-based coverage (clang -fprofile-instr-generate -fcoverage-mapping)
# of the library, src/, by the fuzz corpora: builds the fuzz targets with
# coverage mapping in a build tree of its own, runs every input of every
# corpus once, one process an input (an input that aborts loses only its
# own counts), and prints llvm-cov's report of src/ and the lines of the
# paths the seeds are there to reach.
#
#   bash fuzz/coverage.sh [GROWN]
#
# GROWN: a folder with one corpus folder per target (entry_points, ...),
# for example the copies a longer fuzzing run grew; its inputs run too.
# The report goes to build-coverage/report.txt, the line listing of src/ to
# build-coverage/lines.txt.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
grown="${1:-}"
build=build-coverage
targets=(pack_runs ink_span packers encode_paths entry_points failure_repeat stream_decoder)

tool() {
  command -v "$1" || command -v "$1-14" || { echo "coverage needs $1 (the clang package)" >&2; exit 1; }
}
profdata="$(tool llvm-profdata)"
cov="$(tool llvm-cov)"

flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQZ_BUILD_FUZZ=ON \
  -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=()
for target in "${targets[@]}"; do
  binary="$build/bin/fuzz_$target"
  objects+=(-object "$binary")
  inputs=(fuzz/"$target"/corpus/*)
  if [[ -n "$grown" && -d "$grown/$target" ]]; then inputs+=("$grown/$target"/*); fi
  count=0
  for input in "${inputs[@]}"; do
    [[ -f "$input" ]] || continue
    LLVM_PROFILE_FILE="$build/profiles/$target-$count.profraw" "$binary" -runs=1 "$input" >/dev/null 2>&1 ||
      echo "fuzz_$target: $input ends with a finding (its counts are lost)"
    count=$((count + 1))
  done
  echo "fuzz_$target: $count inputs"
done

find "$build/profiles" -name '*.profraw' >"$build/profiles/list"
"$profdata" merge -sparse -f "$build/profiles/list" -o "$build/merged.profdata"
"$cov" report "${objects[@]:1}" -instr-profile="$build/merged.profdata" src/ | tee "$build/report.txt"
"$cov" show "${objects[@]:1}" -instr-profile="$build/merged.profdata" -show-branches=count src/ >"$build/lines.txt"
