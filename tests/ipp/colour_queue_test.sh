#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Colour through the driverless queue, every time: a sandboxed cupsd
# (tests/cups/cups_sandbox.sh) adds a queue for the shared server's
# standard printer with `lpadmin -m everywhere`, and `lp` prints a small
# colour page (a red, a green and a blue square on A6) JOBS times with the
# queue's defaults. Each job's stream must be in colour: the printer's six
# planes, with ink on the colour planes, never the mono mode's black alone.
#
#   colour_queue_test.sh QZOUT RASTERTOQZ DIR CACHE WORK [JOBS]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ipp_server.sh"
source "$here/../cups/cups_sandbox.sh"
(($# == 5 || $# == 6)) || fail "usage: $0 QZOUT RASTERTOQZ DIR CACHE WORK [JOBS]"
qzout="$1" filter="$(realpath "$2")" jobs="${6:-20}"
sandbox_packages_present || exit $?
test_begin "$3" "$4" "$5"
trap sandbox_stop EXIT

sandbox_make "$work/cups" "$filter" "$here/../cups/qzfile"
sandbox_start || fail "cupsd did not start"
queue=qzcolour
sandbox_lpadmin -p "$queue" -E -v "$(printer_uri qz)" -m everywhere ||
  fail "lpadmin -m everywhere could not make a queue for $(printer_uri qz)"
[[ "$(sandbox_lpstat -p "$queue")" == *enabled* ]] || fail "the queue $queue was not added"
echo "queue $queue: $(grep -m1 '^\*DefaultColorModel' "$SANDBOX/conf/ppd/$queue.ppd")"

cat >"$work/colour.ps" <<'PS'
%!PS
<< /PageSize [297 420] >> setpagedevice
1 0 0 setrgbcolor 40 300 60 60 rectfill
0 1 0 setrgbcolor 120 300 60 60 rectfill
0 0 1 setrgbcolor 200 300 60 60 rectfill
showpage
PS
ps2pdf "$work/colour.ps" "$work/colour.pdf" || fail "ps2pdf could not make the colour page"

# Every job is sent at once, as a user's batch would be: the scheduler's
# backends then ask the printer while it is printing the ones before.
before="$(ls "$SERVER_DIR/out")"
cups_jobs=()
for ((n = 1; n <= jobs; n++)); do
  answer="$(sandbox_lp -d "$queue" -t "qzoutput colour $n" "$work/colour.pdf")" || fail "lp refused job $n"
  cups_job="$(sed -n 's/^request id is [^-]*-\([0-9]*\) .*/\1/p' <<<"$answer")"
  [[ -n "$cups_job" ]] || fail "no job number in: $answer"
  cups_jobs+=("$cups_job")
done
start="$(now_ms)"
while [[ -n "$(sandbox_lpstat -W not-completed -o "$queue")" ]]; do
  (($(now_ms) - start < 240000)) || fail "the queue's jobs did not finish within 240 s"
  sleep 0.2
done
colour=0
for cups_job in "${cups_jobs[@]}"; do
  grep -q "\[Job $cups_job\] Job completed\." "$SANDBOX/log/error_log" ||
    fail "the CUPS job $cups_job did not complete"
  sent="$(grep "\[Job $cups_job\] argv\[5\]" "$SANDBOX/log/error_log" | grep -o 'print-color-mode=[a-z]*' | sort -u | tr '\n' ' ')"
  echo "CUPS job $cups_job: ${sent:-no print-color-mode}"
done
# Each job's stream, in the order the printer wrote them.
for new in $(comm -13 <(echo "$before") <(ls "$SERVER_DIR/out")); do
  summary="$("$qzout" inspect "$SERVER_DIR/out/$new" | sed -n 1p)" || fail "$new does not decode: $summary"
  if grep -q ' 6 planes CMYKcm' <<<"$summary"; then
    colour=$((colour + 1))
  else
    echo "$new printed without colour: $summary" >&2
  fi
done
echo "$colour of $jobs driverless jobs of a colour page printed in colour"
((colour == jobs)) || fail "$((jobs - colour)) of $jobs colour jobs printed in black only"
echo "colour queue test passed in $(seconds_since "$test_start") s"
