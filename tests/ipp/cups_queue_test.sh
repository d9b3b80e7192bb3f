#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The real client path: a sandboxed cupsd (tests/cups/cups_sandbox.sh: its
# own configuration, spool and logs in the build tree, a unix socket only)
# adds a driverless queue for the shared server's standard printer with
# `lpadmin -m everywhere` (driverless_queue.sh: used once the scheduler has
# made its PPD), and `lp` prints three pages of a real PDF. The
# job must complete in CUPS and in the printer application, and its stream
# must arrive whole and equal qzout print's of the same pages, mode, paper
# and resolution byte for byte. The document's pages are Letter: printed
# on Letter at their actual size (print-scaling none), as qzout print
# prints them; CUPS's pdftopdf would otherwise fit them to another paper.
# A driverless queue does not pass a resolution on for PDF: the printer
# prints at its default, 600 dpi.
#
#   cups_queue_test.sh QZOUT RASTERTOQZ DIR CACHE WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ipp_server.sh"
source "$here/../cups/cups_sandbox.sh"
source "$here/driverless_queue.sh"
(($# == 5)) || fail "usage: $0 QZOUT RASTERTOQZ DIR CACHE WORK"
qzout="$1" filter="$(realpath "$2")" dpi=600
sandbox_packages_present || exit $?
test_begin "$3" "$4" "$5"
trap sandbox_stop EXIT

sandbox_make "$work/cups" "$filter" "$here/../cups/qzfile"
sandbox_start || fail "cupsd did not start"
queue=qzdriverless
driverless_queue_add "$queue" "$(printer_uri qz)"
echo "queue $queue: $(grep -m1 '^\*NickName' "$SANDBOX/conf/ppd/$queue.ppd")"

before="$(ls "$SERVER_DIR/out")"
answer="$(sandbox_lp -d "$queue" -t "qzoutput driverless" -o page-ranges=3-5 \
  -o print-color-mode=color -o media=na_letter_8.5x11in -o print-scaling=none "$document")" || fail "lp refused the job"
cups_job="$(sed -n 's/^request id is [^-]*-\([0-9]*\) .*/\1/p' <<<"$answer")"
[[ -n "$cups_job" ]] || fail "no job number in: $answer"
start="$(now_ms)"
while grep -q "^$queue-$cups_job " <<<"$(sandbox_lpstat -W not-completed -o "$queue")"; do
  (($(now_ms) - start < 300000)) || fail "the CUPS job $cups_job did not finish within 300 s"
  sleep 0.2
done
grep -q "\[Job $cups_job\] Job completed\." "$SANDBOX/log/error_log" ||
  fail "the CUPS job $cups_job did not complete: $(grep "\[Job $cups_job\]" "$SANDBOX/log/error_log" | grep -iE 'error|stopped|abort' | tail -n 5)"
new="$(comm -13 <(echo "$before") <(ls "$SERVER_DIR/out"))"
[[ "$(wc -w <<<"$new")" == 1 ]] || fail "expected one new stream file from the queue, got: ${new:-none}"
output="$SERVER_DIR/out/$new"
summary="$("$qzout" inspect "$output" | sed -n 1p)" || fail "the queue's stream does not decode: $summary"
echo "queue: $summary"
grep -q ' 3 pages, ' <<<"$summary" || fail "expected the three pages asked for"
echo "the scheduler's filters: $(grep "\[Job $cups_job\] Started filter" "$SANDBOX/log/error_log" |
  sed 's/.*Started filter \([^ ]*\).*/\1/' | xargs -r -n1 basename | tr '\n' ' ')"

"$qzout" print "$document" --pages 3-5 --dpi "$dpi" --paper letter --mode standard --quiet -o "$work/direct.bin" ||
  fail "qzout print failed on the same pages"
cmp "$output" "$work/direct.bin" || fail "the queue's stream differs from qzout print's"
echo "the queue's stream equals qzout print's byte for byte ($(stat -c %s "$output") bytes)"
echo "CUPS queue test passed in $(seconds_since "$test_start") s"
