#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the host in host/ against a qzoutput installed under PREFIX, twice:
# with CMake's find_package and with a plain compiler call fed by
# pkg-config. Each build runs a one-page job through the installed library,
# and the installed qzout inspect checks the stream it wrote.
#
#   tests/consumer/check_consumer.sh PREFIX WORKDIR
#
# PREFIX is a temporary install prefix or /usr (the Debian packages).
# WORKDIR is emptied and receives a copy of the host's sources (so that
# nothing of the source tree is on any include path), both builds and the
# streams. CC, CFLAGS and LDFLAGS choose the compiler and its flags (a
# sanitizer build passes its own).
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 PREFIX WORKDIR" >&2
  exit 2
fi
prefix="$(realpath "$1")"
workdir="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cc="${CC:-cc}"
read -r -a cflags <<<"${CFLAGS:-}"
read -r -a ldflags <<<"${LDFLAGS:-}"

fail() {
  echo "check_consumer: FAILED: $*" >&2
  exit 1
}

# The library's folder: lib, lib64 or lib/<multiarch>.
library="$(find "$prefix"/lib* -maxdepth 2 -name libqzoutput.so.1 -print -quit 2>/dev/null || true)"
[[ -n "$library" ]] || fail "no libqzoutput.so.1 under $prefix"
libdir="$(dirname "$library")"
qzout="$prefix/bin/qzout"
[[ -x "$qzout" ]] || fail "$qzout is missing"

rm -rf "$workdir"
mkdir -p "$workdir/src"
workdir="$(realpath "$workdir")"
cp "$here/host/host.c" "$here/host/CMakeLists.txt" "$workdir/src/"

# Checks that PROGRAM (run with the environment given before it) loads
# libqzoutput.so.1 from the installed folder.
expect_installed_library() {
  local program="$1"
  shift
  local resolved
  resolved="$(env "$@" ldd "$program" | awk '$1 == "libqzoutput.so.1" { print $3 }')"
  [[ -n "$resolved" && "$(realpath "$resolved")" == "$(realpath "$library")" ]] ||
    fail "$program loads libqzoutput.so.1 from '${resolved:-nowhere}', not from $libdir"
}

# Runs HOST (with the environment given after it) and checks its stream with
# the installed qzout. The page has ink on lines 32 to 79 (bands 2 to 4 of
# 16 lines) and 200 to 215 (bands 12 and 13): two blank bands before the
# first band with data, seven between, and the last line of ink is the
# page's last line.
run_host() {
  local name="$1" host="$2"
  shift 2
  local stream="$workdir/$name.bin"
  env "$@" "$host" "$stream" || fail "$name: the host failed"
  local summary listing
  summary="$("$qzout" inspect "$stream" --mode mono)" || fail "$name: qzout inspect refused the stream: $summary"
  [[ "$summary" == *"1 page, 1 plane K, bands of 16 lines, 5 bands with data, 9 blank bands skipped"* ]] ||
    fail "$name: unexpected stream summary: $summary"
  listing="$("$qzout" inspect "$stream" --mode mono --list)" || fail "$name: qzout inspect --list failed"
  local skips bands
  skips="$(grep -o 'skip [0-9]* blank bands' <<<"$listing" | tr '\n' ' ')"
  bands="$(grep -o 'band from line [0-9]*' <<<"$listing" | awk '{ print $4 }' | tr '\n' ' ')"
  [[ "$skips" == "skip 2 blank bands skip 7 blank bands " ]] || fail "$name: skip commands: $skips"
  [[ "$bands" == "32 48 64 192 208 " ]] || fail "$name: bands with data start at lines: $bands"
  echo "check_consumer: $name: ${summary%%$'\n'*}"
}

expect_installed_library "$qzout"

# 1. find_package(qzoutput 1.0 CONFIG REQUIRED) and qzoutput::qzoutput.
configure_log="$workdir/find_package.log"
cmake -S "$workdir/src" -B "$workdir/find_package" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="${CFLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${LDFLAGS:-}" \
  >"$configure_log" 2>&1 || fail "find_package: configuring failed:
$(cat "$configure_log")"
grep -q "qzoutput [0-9.]* from $prefix/" "$configure_log" ||
  fail "find_package found another qzoutput: $(grep 'qzoutput .* from' "$configure_log" || true)"
cmake --build "$workdir/find_package" >"$workdir/find_package_build.log" 2>&1 ||
  fail "find_package: building failed:
$(cat "$workdir/find_package_build.log")"
expect_installed_library "$workdir/find_package/host"
run_host find_package "$workdir/find_package/host"

# 2. pkg-config --cflags --libs qzoutput, one compiler call.
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
pkg_flags="$(pkg-config --cflags --libs qzoutput)" || fail "pkg-config does not know qzoutput"
read -r -a pkg_flag_list <<<"$pkg_flags"
mkdir -p "$workdir/pkg_config"
"$cc" "${cflags[@]}" -std=c11 -Wall -Wextra -Wpedantic -Werror "$workdir/src/host.c" \
  "${pkg_flag_list[@]}" "${ldflags[@]}" -o "$workdir/pkg_config/host" ||
  fail "pkg-config: $cc $pkg_flags failed"
expect_installed_library "$workdir/pkg_config/host" LD_LIBRARY_PATH="$libdir"
run_host pkg_config "$workdir/pkg_config/host" LD_LIBRARY_PATH="$libdir"

echo "check_consumer: the host builds with find_package and with pkg-config ($pkg_flags) against $prefix and prints"
