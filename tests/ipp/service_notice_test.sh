#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the server tells systemd (the unit is Type=notify with a watchdog),
# heard on a notification socket of the test's own as systemd would hear
# it: READY=1 once it serves, then WATCHDOG=1 again and again at half the
# watchdog period while its main loop runs; and nothing of it makes the
# server misbehave (it prints a job meanwhile).
#
#   service_notice_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2" dpi=300
material "$3"
listener=""
cleanup() {
  server_stop
  if [[ -n "$listener" ]]; then
    kill "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null
  fi
}
trap cleanup EXIT
rm -rf "$work" && mkdir -p "$work"
test_start="$(now_ms)"

# The listener: every datagram on the socket, one line each, into a file.
notices="$work/notices.txt" notify_socket="$work/notify.sock"
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
with open(sys.argv[2], "a", buffering=1) as out:
    while True:
        out.write(s.recv(4096).decode(errors="replace").replace("\n", " ") + "\n")
' "$notify_socket" "$notices" &
listener=$!
for ((tries = 0; tries < 100; tries++)); do
  [[ -S "$notify_socket" ]] && break
  sleep 0.1
done
[[ -S "$notify_socket" ]] || fail "the notification socket did not appear"

# A 2 s watchdog: a notice every second.
export NOTIFY_SOCKET="$notify_socket" WATCHDOG_USEC=2000000
server_start "$work" "$qzprinter"
unset NOTIFY_SOCKET WATCHDOG_USEC
print_file qz "$photo" image/jpeg
wait_job qz "$job" 120
[[ "$job_state" == completed ]] || fail "job $job ended $job_state: $job_message"

# Wait for the state: READY once, then at least three watchdog notices.
for ((tries = 0; tries < 300; tries++)); do
  (($(grep -c 'WATCHDOG=1' "$notices" 2>/dev/null) >= 3)) && break
  sleep 0.1
done
grep -q 'READY=1' "$notices" || fail "the server never said READY=1: $(head -n 3 "$notices")"
(($(grep -c 'READY=1' "$notices") == 1)) || fail "the server said READY=1 more than once"
watchdogs="$(grep -c 'WATCHDOG=1' "$notices")"
((watchdogs >= 3)) || fail "only $watchdogs watchdog notices within 30 s"
[[ "$(grep -n 'READY=1' "$notices" | cut -d: -f1)" -le "$(grep -n 'WATCHDOG=1' "$notices" | head -n 1 | cut -d: -f1)" ]] ||
  fail "a watchdog notice came before READY=1"
echo "service notice test passed in $(seconds_since "$test_start") s: READY=1 once, $watchdogs watchdog notices, job $job printed"
