#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Colour through driverless queues, every time: a sandboxed cupsd
# (tests/cups/cups_sandbox.sh) adds queues for the shared server's
# standard printer with `lpadmin -m everywhere`, and `lp` prints a small
# colour page (a red, a green and a blue square on A6) JOBS times with the
# queues' defaults, then a grey page. Each colour job's stream must be in
# colour: the printer's six planes with ink on cyan, magenta and yellow,
# never the mono mode's black alone; the grey page black ink alone.
#
# What made colour jobs print in black: a job sent as soon as its queue was
# added, before the scheduler had made the queue's PPD from the printer,
# took the queue's default of that moment, monochrome
# (driverless_queue.sh). So the jobs go two to a queue, each queue made
# just before its jobs and its first job sent the moment
# driverless_queue_add returns, as a script would; the queues are made
# while the printer prints the jobs of the ones before.
#
#   colour_queue_test.sh QZOUT RASTERTOQZ PLANE_STATS DIR CACHE WORK [JOBS]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ipp_server.sh"
source "$here/../cups/cups_sandbox.sh"
source "$here/driverless_queue.sh"
(($# == 6 || $# == 7)) || fail "usage: $0 QZOUT RASTERTOQZ PLANE_STATS DIR CACHE WORK [JOBS]"
qzout="$1" filter="$(realpath "$2")" stats="$3" jobs="${7:-20}"
jobs_per_queue=2
sandbox_packages_present || exit $?
test_begin "$4" "$5" "$6"
trap sandbox_stop EXIT

# The pages first: nothing but lp comes between a queue and its jobs.
page() {
  cat >"$work/$1.ps" <<PS
%!PS
<< /PageSize [297 420] >> setpagedevice
$2
showpage
PS
  ps2pdf "$work/$1.ps" "$work/$1.pdf" || fail "ps2pdf could not make the $1 page"
}
page colour '1 0 0 setrgbcolor 40 300 60 60 rectfill
0 1 0 setrgbcolor 120 300 60 60 rectfill
0 0 1 setrgbcolor 200 300 60 60 rectfill'
page grey '0 setgray 40 300 60 60 rectfill
0.5 setgray 120 300 60 60 rectfill
0.8 0.8 0.8 setrgbcolor 200 300 60 60 rectfill'

sandbox_make "$work/cups" "$filter" "$here/../cups/qzfile"
sandbox_start || fail "cupsd did not start"

# Submits FILE to QUEUE with lp's defaults; adds the CUPS job to cups_jobs.
cups_jobs=()
queue_job() {
  local answer cups_job
  answer="$(sandbox_lp -d "$1" -t "qzoutput $3" "$2")" || fail "lp refused $3 on $1"
  cups_job="$(sed -n 's/^request id is [^-]*-\([0-9]*\) .*/\1/p' <<<"$answer")"
  [[ -n "$cups_job" ]] || fail "no job number in: $answer"
  cups_jobs+=("$cups_job")
}

before="$(ls "$SERVER_DIR/out")"
queues=$(((jobs + jobs_per_queue - 1) / jobs_per_queue))
sent=0
for ((q = 1; q <= queues; q++)); do
  queue="qzcolour$q"
  driverless_queue_add "$queue" "$(printer_uri qz)"
  for ((n = 1; n <= jobs_per_queue && sent < jobs; n++)); do
    sent=$((sent + 1))
    queue_job "$queue" "$work/colour.pdf" "colour $sent"
  done
  mode="$(queue_default "$queue" print-color-mode)"
  [[ "$mode" == color ]] || fail "the queue $queue's default print-color-mode is ${mode:-none}, not color"
done
# The scheduler makes monochrome the default of every job of a queue whose
# PPD defaults to a ColorModel other than RGB or CMYK: the printer's
# print-color-mode-default (auto) must become RGB.
model="$(sed -n 's/^\*DefaultColorModel: *//p' "$SANDBOX/conf/ppd/qzcolour1.ppd")"
[[ "$model" == RGB ]] || fail "the queue's PPD defaults to the ColorModel ${model:-none}, not RGB"
echo "queues: $queues, DefaultColorModel $model, print-color-mode=$(queue_default qzcolour1 print-color-mode) by default"
queue_job "$queue" "$work/grey.pdf" grey

start="$(now_ms)"
while [[ -n "$(sandbox_lpstat -W not-completed -o)" ]]; do
  (($(now_ms) - start < 240000)) || fail "the queues' jobs did not finish within 240 s"
  sleep 0.2
done
# What each job asked the printer for, as the scheduler handed it to the
# filters.
asked=()
for cups_job in "${cups_jobs[@]}"; do
  grep -q "\[Job $cups_job\] Job completed\." "$SANDBOX/log/error_log" ||
    fail "the CUPS job $cups_job did not complete"
  job_mode="$(grep "\[Job $cups_job\] argv\[5\]" "$SANDBOX/log/error_log" | grep -o 'print-color-mode=[a-z]*' | sort -u)"
  asked+=("${job_mode:-no-print-color-mode}")
done
echo "CUPS's jobs asked for: $(printf '%s\n' "${asked[@]}" | sort | uniq -c | xargs)"

# The inks of each stream, in the order the printer wrote them: C, M and Y
# inked pixels, and K's.
inked() { awk -v key="plane $2" '$0 ~ "^" key " " { print $4; exit }' <<<"$1"; }
colour=0 grey=0
for new in $(comm -13 <(echo "$before") <(ls "$SERVER_DIR/out")); do
  stream="$SERVER_DIR/out/$new"
  summary="$("$qzout" inspect "$stream" | sed -n 1p)" || fail "$new does not decode: $summary"
  if ! grep -q ' 6 planes CMYKcm' <<<"$summary"; then
    echo "$new printed without colour: $summary" >&2
    continue
  fi
  planes="$("$stats" "$stream" standard)" || fail "$new: $planes"
  cmy="$(inked "$planes" C) $(inked "$planes" M) $(inked "$planes" Y)"
  if [[ "$cmy" != "0 0 0" ]]; then
    colour=$((colour + 1))
  elif (($(inked "$planes" K) > 0)); then
    grey=$((grey + 1))
  else
    echo "$new has no ink: $planes" >&2
  fi
done
echo "driverless jobs of a colour page: $colour of $jobs printed in colour; $grey grey page in black ink alone"
((grey == 1)) || fail "the grey page did not print in black ink alone ($grey streams in black ink alone, $colour with colour)"
((colour == jobs)) || fail "$((jobs - colour)) of $jobs colour jobs printed without colour ink"
echo "colour queue test passed in $(seconds_since "$test_start") s"
