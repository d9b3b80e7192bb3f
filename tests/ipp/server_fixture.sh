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
    # A server built with the sanitizers reports what it found on its way out.
    if grep -q 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$SERVER_DIR/log/server.out"; then
      grep -A 20 'ERROR: \(Address\|Leak\)Sanitizer\|runtime error:' "$SERVER_DIR/log/server.out" | head -n 60 >&2
      fail "the sanitizers found faults in the server"
    fi
    ;;
  *) fail "usage: $0 start QZPRINTER DIR CACHE | stop DIR" ;;
esac
