#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kill -9 in the middle of a job, on a server of the test's own: once the
# job's hidden stream is being written and its document is in the spool,
# the server is killed; started again on the same folders, it removes the
# spool's job files and the hidden stream, the job is aborted in the
# history (or gone from it, when the server had not saved it yet) and never
# left processing, and a new job prints whole.
#
#   recovery_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2"
material "$3"
trap server_stop EXIT
rm -rf "$work"
test_start="$(now_ms)"
server_start "$work" "$qzprinter"

leftovers() { find "$work/spool" "$work/out" -maxdepth 1 -type f \( -name 'p*j*-*' -o -name '.qzjob-*' \) | sort; }
# The 42-page PDF at 600 dpi takes seconds: time enough to find it midway.
dpi=600 print_file qz "$document" application/pdf
killed="$job"
# The server saves its state once no job has been taken in or ended for a
# second (state_saver.h): the kill waits for the job to be in the saved
# state as well, as it is a second or two into its printing.
in_saved_state() { grep -q "^Job .* id=\"$killed\"" "$work/state/qzprinter.state" 2>/dev/null; }
for ((tries = 0; tries < 600; tries++)); do
  compgen -G "$work/out/.qzjob-*" >/dev/null && compgen -G "$work/spool/p*j*-*" >/dev/null && in_saved_state && break
  job_attributes qz "$killed"
  [[ "$job_state" == completed || "$job_state" == aborted ]] && fail "job $killed ended ($job_state) before it could be caught midway"
  sleep 0.05
done
before="$(leftovers)"
[[ -n "$before" ]] || fail "job $killed left no stream or document to find"
kill -KILL "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null
echo "killed the server midway through job $killed, leaving:"
sed 's/^/  /' <<<"$before"
rm -f "$work/pid"

SERVER_PORT="$(free_port)"
server_try_start "$qzprinter" || fail "the server did not start again after kill -9"
echo "$SERVER_PID" >"$work/pid"
after="$(leftovers)"
[[ -z "$after" ]] || fail "the leftovers are still there after the start: $after"
job_attributes qz "$killed"
case "$job_state" in
  aborted) recovered="marked aborted" ;;
  "") recovered="gone from the history, never saved" ;;
  *) fail "job $killed is $job_state after the start, not aborted or gone" ;;
esac
grep -qE "did not finish|left by a job that did not finish" "$work/log/qzprinter.log" ||
  fail "the log says nothing of the recovery"

dpi=300 print_file qz "$photo" image/jpeg
((job > killed)) || fail "the new job's number $job is not after $killed"
wait_job qz "$job" 120
[[ "$job_state" == completed ]] || fail "job $job after the recovery ended $job_state: $job_message"
[[ -s "$(job_output qz "$job")" ]] || fail "job $job wrote no stream"
echo "recovery test passed in $(seconds_since "$test_start") s: job $killed $recovered ($(wc -l <<<"$before") leftovers removed), job $job printed"
