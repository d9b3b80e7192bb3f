#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A restart with the state kept, on a server of the test's own: a job
# printed, the server stopped by its pid and started again on the same
# state folder without any --printer: the printers are there, the finished
# job is in their history, a new job gets a new number and a file of its
# own, and the first job's file is untouched.
#
#   restart_test.sh QZPRINTER QZOUT WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 4)) || fail "usage: $0 QZPRINTER QZOUT WORK CACHE"
qzprinter="$1" qzout="$2" work="$3" dpi=300
material "$4"
trap server_stop EXIT
rm -rf "$work"
test_start="$(now_ms)"

server_start "$work" "$qzprinter"
print_file qz "$photo" image/jpeg
first="$job"
wait_job qz "$first" 120
[[ "$job_state" == completed ]] || fail "job $first ended $job_state: $job_message"
first_output="$(job_output qz "$first")"
first_sum="$(sha256sum <"$first_output")"
server_stop

# Started again with the kept state and no printers asked for.
server_printers_kept=("${server_printers[@]}")
server_printers=()
SERVER_DIR="$work"
mkdir -p "$work/log"
SERVER_PORT="$(free_port)"
server_try_start "$qzprinter" || fail "the server did not start again on its kept state"
server_printers=("${server_printers_kept[@]}")
echo "restarted (pid $SERVER_PID) on 127.0.0.1:$SERVER_PORT"
ipp qz printer-state.test -q || fail "the printer qz is gone after the restart"
ipp qzmono printer-state.test -q || fail "the printer qzmono is gone after the restart"
job_attributes qz "$first"
[[ "$job_state" == completed ]] || fail "job $first is not in the history after the restart (state ${job_state:-none})"

print_file qz "$photo" image/jpeg
((job > first)) || fail "the new job's number $job is not after $first"
wait_job qz "$job" 120
[[ "$job_state" == completed ]] || fail "job $job ended $job_state: $job_message"
cmp "$(job_output qz "$job")" "$first_output" || fail "the same photograph printed differently after the restart"
[[ "$(sha256sum <"$first_output")" == "$first_sum" ]] || fail "job $first's file changed"
echo "restart test passed in $(seconds_since "$test_start") s: job $first kept, job $job printed into its own file"
