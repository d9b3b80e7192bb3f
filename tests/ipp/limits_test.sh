#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The operator's limits reach the jobs, on a server of the test's own:
# with --max-memory 20 the PDF's Ghostscript run cannot hold its pages and
# the job is aborted with a message that names the limit and its option;
# with --max-pages 2 the 42-page PDF stops at the page limit. The server
# answers after each.
#
#   limits_test.sh QZPRINTER WORK CACHE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 QZPRINTER WORK CACHE"
qzprinter="$1" work="$2" dpi=300
material "$3"
trap server_stop EXIT
test_start="$(now_ms)"
while read -r option value says; do
  [[ -n "$option" ]] || continue
  rm -rf "$work"
  server_extra_args=("$option" "$value")
  server_start "$work" "$qzprinter"
  print_file qz "$document" application/pdf
  wait_job qz "$job" 300
  [[ "$job_state" == aborted ]] || fail "with $option $value the PDF's job ended $job_state: $job_message"
  [[ "$job_message" == *"$says"* ]] || fail "with $option $value the job's message does not say $says: $job_message"
  echo "$option $value: job $job aborted: $job_message"
  server_alive || fail "the server is gone after the job over its limit"
  server_stop
done <<'CASES'
--max-memory 20 --max-memory
--max-pages 2 pages
CASES
echo "limits test passed in $(seconds_since "$test_start") s"
