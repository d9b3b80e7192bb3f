#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a Windows program under wine, headless, in a wine prefix of the build
# tree's own: the cross-compiling emulator of the mingw32 and mingw64
# presets. A 32-bit program (PE machine i386) runs under the 32-bit wine
# (Debian package wine32:i386), a 64-bit one (x86-64) under wine64.
#
#   cmake/wine_run.sh PREFIX PROGRAM [ARGUMENT...]
#   cmake/wine_run.sh PREFIX --prepare
#   cmake/wine_run.sh PREFIX --wait
#
# The prefix is made on first use (wineboot, a few seconds), once even when
# several programs start at the same time; --prepare only makes it. It is a
# 64-bit prefix where wine64 is installed (which runs 32-bit programs too,
# with wine32), a 32-bit one otherwise. --wait waits until the prefix's
# wine server, which outlives the last program by a few seconds, has
# ended. No display is needed for console programs.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | PREFIX --prepare | PREFIX --wait" >&2
  exit 2
fi
prefix="$(realpath -m "$1")"
shift

# The first of the candidates that exists, or nothing.
find_program() {
  local candidate
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null; then
      command -v "$candidate"
      return
    fi
  done
}

wine64="$(find_program wine64 /usr/lib/wine/wine64)"
wine32="$(find_program /usr/lib/wine/wine wine)"

# The machine field of a PE file's header: 014c (i386) or 8664 (x86-64).
pe_machine() {
  local header
  header="$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')"
  od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' '
}

# The wine that runs the given program, or the one that makes prefixes.
wine_for() {
  local machine="" wine package
  [[ -n "${1:-}" && -f "$1" ]] && machine="$(pe_machine "$1")"
  case "$machine" in
    014c) wine="$wine32" package="wine32:i386 (after dpkg --add-architecture i386)" ;;
    *) wine="${wine64:-$wine32}" package=wine64 ;;
  esac
  if [[ -z "$wine" ]]; then
    echo "wine_run: no wine for ${1:-the prefix} (Debian package $package)" >&2
    exit 1
  fi
  echo "$wine"
}

export WINEPREFIX="$prefix"
# Of wine's own messages only the loader's errors, which name a DLL that a
# program needs and wine cannot find.
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
# No mono or gecko: the programs are plain console programs, and wineboot
# would otherwise offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

if [[ "$1" == "--wait" ]]; then
  [[ -d "$prefix" ]] || exit 0
  exec "$(find_program wineserver64 /usr/lib/wine/wineserver64 wineserver /usr/lib/wine/wineserver32)" -w
fi

ready="$prefix/.qz_prefix_ready"
if [[ ! -f "$ready" ]]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [[ ! -f "$ready" ]]; then
      rm -rf "$prefix"
      "$(wine_for)" wineboot --init </dev/null >"$prefix.log" 2>&1 ||
        { echo "wine_run: wineboot failed, see $prefix.log" >&2; exit 1; }
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi

if [[ "$1" == "--prepare" ]]; then
  exit 0
fi
wine="$(wine_for "$1")"

# The wine services that the first program of a session starts inherit its
# output and keep it open for a few seconds after the program ends; a
# caller reading the output through a pipe (CTest, CMake's test discovery)
# would wait for them. So the program writes into files, passed on when it
# ends.
#
# Every program run here writes to its output before it can fail (a test
# program names its tests first). A failure with no output at all is
# wine's, not the program's: wine could not start it, which happens when
# the wine server of the prefix is just shutting down as the program
# starts. Such a run is repeated, up to twice, saying so on stderr.
#
# Wine 8.0 itself now and then dies of a segmentation fault as a program
# exits, after the program wrote its last line (status 139, from the Linux
# signal; a fault in the program's own code ends it with wine's "Unhandled
# page fault" and status 5 instead). Such a run is repeated too, up to
# twice, saying so; a program that takes wine down every time still fails.
output="$(mktemp)"
errors="$(mktemp)"
trap 'rm -f "$output" "$errors"' EXIT
for attempt in 1 2 3; do
  status=0
  "$wine" "$@" >"$output" 2>"$errors" || status=$?
  if ((status == 0 || attempt == 3)); then
    break
  fi
  if [[ ! -s "$output" ]]; then
    echo "wine_run: wine ended with status $status before $1 wrote anything (attempt $attempt); running it again" >&2
  elif ((status == 139)); then
    echo "wine_run: wine died of a segmentation fault (status 139) after $1 wrote:" >&2
    tail -n 3 "$output" >&2
    echo "wine_run: running it again (attempt $attempt)" >&2
  else
    break
  fi
  cat "$errors" >&2
  sleep 1
done
cat "$output"
cat "$errors" >&2
exit "$status"
