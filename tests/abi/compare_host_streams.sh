#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the consumer's host (tests/consumer/host/host.c) against the Linux
# library of LINUX_BUILD, runs it, and compares its stream byte for byte
# with the one the same host wrote against the 32-bit Windows DLL loaded
# with LoadLibrary under wine (the test abi_load_library_host of
# WINDOWS_BUILD, which must have run).
#
#   tests/abi/compare_host_streams.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 LINUX_BUILD WINDOWS_BUILD" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
linux_build="$(realpath "$1")"
windows_stream="$(realpath -m "$2")/load_library_host.bin"
work="$linux_build/host-streams"
mkdir -p "$work"

if [[ ! -f "$windows_stream" ]]; then
  echo "compare_host_streams: no $windows_stream: run ctest -R abi_load_library_host in $2 first" >&2
  exit 1
fi
"${CC:-cc}" -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$root/include" "$root/tests/consumer/host/host.c" \
  -L"$linux_build/lib" -lqzoutput -Wl,-rpath,"$linux_build/lib" -o "$work/host"
"$work/host" "$work/linux.bin"
if cmp "$work/linux.bin" "$windows_stream"; then
  echo "compare_host_streams: identical, $(stat -c %s "$windows_stream") bytes: $work/linux.bin (Linux library)" \
    "and $windows_stream (Windows DLL under wine)"
else
  exit 1
fi
