#!/usr/bin/env bash
# Runs a Windows program under wine64, headless, in a wine prefix of the
# build tree's own: the cross-compiling emulator of the mingw64 preset.
#
#   cmake/wine_run.sh PREFIX PROGRAM [ARGUMENT...]
#   cmake/wine_run.sh PREFIX --prepare
#   cmake/wine_run.sh PREFIX --wait
#
# The prefix is made on first use (wineboot, a few seconds), once even when
# several programs start at the same time; --prepare only makes it. --wait
# waits until the prefix's wine server, which outlives the last program by
# a few seconds, has ended. No display is needed for console programs.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | PREFIX --prepare | PREFIX --wait" >&2
  exit 2
fi
prefix="$(realpath -m "$1")"
shift

# The first of the candidates that exists.
find_program() {
  local candidate
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null; then
      command -v "$candidate"
      return
    fi
  done
  echo "wine_run: $1 is missing (Debian package wine64)" >&2
  exit 1
}
wine="$(find_program wine64 /usr/lib/wine/wine64 wine)"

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
  exec "$(find_program wineserver64 /usr/lib/wine/wineserver64 wineserver)" -w
fi

ready="$prefix/.qz_prefix_ready"
if [[ ! -f "$ready" ]]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [[ ! -f "$ready" ]]; then
      rm -rf "$prefix"
      "$wine" wineboot --init </dev/null >"$prefix.log" 2>&1 ||
        { echo "wine_run: wineboot failed, see $prefix.log" >&2; exit 1; }
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi

if [[ "$1" == "--prepare" ]]; then
  exit 0
fi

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
output="$(mktemp)"
errors="$(mktemp)"
trap 'rm -f "$output" "$errors"' EXIT
for attempt in 1 2 3; do
  status=0
  "$wine" "$@" >"$output" 2>"$errors" || status=$?
  if ((status == 0)) || [[ -s "$output" ]] || ((attempt == 3)); then
    break
  fi
  echo "wine_run: wine ended with status $status before $1 wrote anything (attempt $attempt); running it again" >&2
  cat "$errors" >&2
  sleep 1
done
cat "$output"
cat "$errors" >&2
exit "$status"
