#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The CTest fixture of the ipp tests: starts the shared qzprinter server
# (and fetches the documents the tests print) before them, stops it by its
# pid after them.
#
#   server_fixture.sh start QZPRINTER DIR CACHE
#   server_fixture.sh stop DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"

# True when every leak LeakSanitizer reports in FILE was allocated from
# frames of libpappl and libcups alone (the allocator's own frame aside).
only_pappl_leaks() {
  awk '
    /^(Direct|Indirect) leak/ { inleak = 1; next }
    /^$/ { inleak = 0 }
    inleak && /#[0-9]+ / && !/#0 / && !/libpappl\.so|libcups\.so/ { foreign = 1 }
    END { exit foreign }
  ' "$1"
}

case "${1:-}" in
  start)
    (($# == 4)) || fail "usage: $0 start QZPRINTER DIR CACHE"
    material "$4"
    if [[ -f "$3/pid" ]] && kill -0 "$(cat "$3/pid")" 2>/dev/null; then
      echo "stopping the server a previous run left (pid $(cat "$3/pid"))"
      server_load "$3"
      server_stop
    fi
    rm -rf "$3"
    server_start "$3" "$2"
    ;;
  stop)
    (($# == 2)) || fail "usage: $0 stop DIR"
    [[ -f "$2/pid" ]] || exit 0
    server_load "$2"
    server_stop
    echo "qzprinter stopped"
    # A server built with the sanitizers reports what it found on its way
    # out. A leak whose every frame past the allocator lies in PAPPL or
    # libcups is PAPPL's own (its static functions have no names for
    # lsan.supp to match: its socket device keeps a copy of the host name);
    # it is shown, and fails nothing.
    out="$SERVER_DIR/log/server.out"
    if grep -q 'ERROR: AddressSanitizer\|runtime error:' "$out" || ! only_pappl_leaks "$out"; then
      grep -A 20 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$out" | head -n 60 >&2
      fail "the sanitizers found faults in the server"
    fi
    if grep -q 'ERROR: LeakSanitizer' "$out"; then
      echo "PAPPL's own leaks (every frame in libpappl or libcups):"
      grep -E '^(Direct|Indirect) leak|#[0-9]+ ' "$out" | head -n 20
    fi
    ;;
  *) fail "usage: $0 start QZPRINTER DIR CACHE | stop DIR" ;;
esac
