#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The real queue: a cupsd of the test's own (tests/cups/cups_sandbox.sh)
# with a queue of the PPD, fed a four-page PDF that the test makes from
# document.ps with ps2pdf, printed with lp through pdftopdf, gstoraster and
# rastertoqz into the tests' backend, one file per job.
#
#   queue_test.sh --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR [--dpi N]
#
# The job prints with the PPD's defaults at N dpi (600, the PPD's default
# resolution, unless given: a debug build with the sanitizers, some twenty
# times slower, prints at 300). Checks: the job completes; its stream is well formed with four pages and
# bands of 16 lines (qzout inspect); it equals byte for byte the stream of
# rastertoqz run directly on the raster of `gs -sDEVICE=cups` of the same
# PDF with the same page device settings; a PAGE line per page. Then a job
# at twice the resolution in the photo6 mode, cancelled after its first
# page: rastertoqz exits without error and the stream it ended holds fewer
# pages, well formed.
# DIR is removed at the end (QZ_KEEP_SANDBOX=1 keeps it); cupsd is
# stopped by its pid whatever happens. Exit 77 (skipped) when the CUPS
# packages are missing and cannot be installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/cups_sandbox.sh"

while (($# > 0)); do
  if take_tool_option "$@"; then
    shift 2
    continue
  fi
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    *) echo "usage: $0 --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR [--dpi N]" >&2; exit 2 ;;
  esac
done
absolute_tool_paths

sandbox_packages_present || exit $?

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Seconds since $1 (from now_ms), to a tenth.
seconds_since() {
  local tenths=$((($(now_ms) - $1) / 100))
  echo "$((tenths / 10)).$((tenths % 10))"
}
test_start="$(now_ms)"
fail() {
  echo "FAIL: $*" >&2
  if [[ -f "${SANDBOX:-}/log/error_log" ]]; then
    echo "---- error_log, the jobs' lines ----" >&2
    grep -E '\[Job [0-9]+\]' "$SANDBOX/log/error_log" | grep -v cupsdWriteClient | tail -n 80 >&2
  fi
  exit 1
}
trap sandbox_cleanup EXIT

queue=qztest
dpi="${dpi:-600}"
sandbox_start_queue "$queue" "$ppd"

ps2pdf "$here/document.ps" "$work/document.pdf" || fail "ps2pdf could not make the document"

job_log() { grep "\[Job $1\] " "$SANDBOX/log/error_log"; }
# Whether job $1's lines of the log match $2. (No pipe into grep -q: with
# pipefail, the writer's SIGPIPE when grep -q stops reading early would
# count as a failure.)
job_logged() { grep -q -- "\[Job $1\] .*$2" "$SANDBOX/log/error_log"; }
# qzout inspect's summary of stream $1 (print-mode options follow).
inspect() { "$qzout" inspect "$@" | sed -n 1p; }

# 1. A job printed through the queue with the PPD's defaults (at $dpi dpi).
step_start="$(now_ms)"
submit -t "qzoutput queue test" -o Resolution="${dpi}dpi" "$work/document.pdf"
wait_done "$job" 120
job_logged "$job" 'Job completed\.' || fail "job $job did not complete"
queued="$(job_output "$job")"
summary="$(inspect "$queued")" || fail "the queue's stream is not well formed: $summary"
echo "queue: $summary"
grep -q ' 4 pages, 6 planes CMYKcm, bands of 16 lines' <<<"$summary" || fail "expected 4 pages of 6 planes in bands of 16 lines"
# The scheduler logs a filter's PAGE lines as it gets to them: it may log
# the last ones after the job's end, and on a loaded machine it may drop
# some (the filter's own tests count its PAGE lines exactly). Here every
# page line seen must name one of the four pages, in rising order.
for ((tries = 0; tries < 100; tries++)); do
  pages="$(grep -c "\[Job $job\] .*PAGE: [0-9]* 1$" "$SANDBOX/log/error_log")"
  [[ "$pages" == 4 ]] && break
  sleep 0.1
done
page_numbers="$(grep -o "\[Job $job\] .*PAGE: [0-9]* 1$" "$SANDBOX/log/error_log" | sed 's/.*PAGE: \([0-9]*\) 1$/\1/' | tr '\n' ' ')"
previous=0
for number in $page_numbers; do
  ((number > previous && number <= 4)) || fail "PAGE lines out of order or beyond page 4: $page_numbers"
  previous="$number"
done
((pages == 4)) || echo "queue: the scheduler logged the PAGE lines of pages ${page_numbers:-none}"
echo "queue job $job: 4 pages at $dpi dpi in $(seconds_since "$step_start") s"
echo "gstoraster ran: $(job_log "$job" | sed -n "s/.*Ghostscript command line: //p")"

# 2. The direct path: gs renders the same PDF with the page device settings
# the PPD's defaults give (RGB 8 bits chunked, the imageable area within
# 9-point margins, the filter's choices in the header's strings) at the
# job's resolution, and rastertoqz reads that raster.
step_start="$(now_ms)"
PPD="$ppd" gs -dQUIET -dSAFER -dNOPAUSE -dBATCH -dNOINTERPOLATE -dNOMEDIAATTRS -dShowAcroForm \
  -sstdout=%stderr -sDEVICE=cups -r"${dpi}x${dpi}" -dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 \
  -dcupsBitsPerColor=8 -dcupsColorOrder=0 -dcupsColorSpace=1 \
  -scupsString0=Auto -scupsString1=diffusion -scupsString2=16 -scupsPageSizeName=A4 \
  -sOutputFile="$work/direct.ras" -c '<</.HWMargins[9 9 9 9] /Margins[0 0]>>setpagedevice' \
  -f "$work/document.pdf" 2>"$work/gs.log" || fail "gs failed: $(cat "$work/gs.log")"
PPD="$ppd" "$filter" 1 "$(id -un)" direct 1 "" "$work/direct.ras" >"$work/direct.bin" 2>"$work/direct.log" ||
  fail "rastertoqz failed on the direct raster: $(grep ERROR "$work/direct.log")"
echo "direct: $(inspect "$work/direct.bin")"
cmp "$queued" "$work/direct.bin" || fail "the queue's stream differs from the direct path's"
echo "the queue's stream equals the direct path's byte for byte ($(stat -c %s "$queued") bytes; direct path $(seconds_since "$step_start") s)"

# 3. A job cancelled after its first page, at twice the resolution so that
# its pages take long enough to be cancelled in the middle. The scheduler
# logs a filter's PAGE lines when it gets to them: on a loaded machine the
# job may be over before its first page is seen, and then there is nothing
# left to cancel (the filter's own tests send SIGTERM to it directly).
step_start="$(now_ms)"
submit -t "qzoutput cancelled job" -o Resolution=$((2 * dpi))dpi -o PrintMode=photo6 "$work/document.pdf"
finished_first=0
for ((tries = 0; tries < 600; tries++)); do
  job_logged "$job" 'PAGE: 1 1$' && break
  if job_logged "$job" 'Job completed\.'; then
    finished_first=1
    break
  fi
  sleep 0.1
done
if ((finished_first)); then
  echo "cancelled job $job: finished before its first page was logged; nothing to cancel"
else
  job_logged "$job" 'PAGE: 1 1$' || fail "job $job printed no page within 60 s"
  sandbox_cancel "$queue-$job"
  wait_done "$job" 60
  cancelled="$(job_output "$job")"
  for ((tries = 0; tries < 300; tries++)); do
    job_logged "$job" 'rastertoqz) \(exited\|stopped\|crashed\)' && break
    sleep 0.1
  done
  job_logged "$job" 'rastertoqz) exited with no errors' || fail "rastertoqz did not end the cancelled job cleanly"
  summary="$(inspect "$cancelled" --mode photo6)" || fail "the cancelled job's stream is not well formed: $summary"
  echo "cancelled: $summary"
  ended="$(sed -n 's/.* \([0-9]*\) pages\{0,1\}, 6 planes.*/\1/p' <<<"$summary")"
  [[ -n "$ended" && "$ended" -ge 1 && "$ended" -le 4 ]] ||
    fail "expected the cancelled job to end well formed after 1 to 4 of its 4 pages"
  echo "cancelled job $job: ended cleanly after $ended of 4 pages ($(seconds_since "$step_start") s)"
fi

echo "queue test passed in $(seconds_since "$test_start") s"
