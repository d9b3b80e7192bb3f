#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Bad input on the shared server: each job must end in the right state with
# a message that says why, the server must answer after each, and no
# Ghostscript may be left running.
#
#   case                     ends     its message says
#   damaged PDF              aborted  Ghostscript cannot read it
#   PWG wider than its paper aborted  the raster is larger than its paper
#   16-bit PWG raster        aborted  (PAPPL refuses it itself: its "Job aborted.")
#   cancelled mid-page       canceled (no stream file is left for it)
#   two jobs at once         completed, each in a file of its own
#
#   bad_input_test.sh QZOUT DIR CACHE WORK DPI
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 5)) || fail "usage: $0 QZOUT DIR CACHE WORK DPI"
qzout="$1" dpi="$5"
test_begin "$2" "$3" "$4"

gs_pwg() { # OUT gs-options...: page 3 of the document as PWG raster
  local out="$1"
  shift
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dFirstPage=3 -dLastPage=3 -dPDFFitPage "$@" \
    -sOutputFile="$out" "$document" >/dev/null || fail "gs could not make $out"
}
# Sets the first page header's PageSize (points) of PWG raster $1.
set_page_size() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray(open(path, "rb").read())
data[4 + 352:4 + 360] = struct.pack(">II", width, height)  # after "RaS2": cupsPageHeader2 PageSize
open(path, "wb").write(data)
PY
}
no_ghostscript_left() {
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [[ -z "$(gs_children)" ]] && return 0
    sleep 0.1
  done
  fail "$1: Ghostscript is still running (pids $(gs_children | tr '\n' ' '))"
}
# Prints FILE FORMAT on qz and expects STATE with a message matching REGEX.
expect_job() {
  local label="$1" file="$2" format="$3" state="$4" regex="$5"
  print_file qz "$file" "$format"
  wait_job qz "$job" 120
  [[ "$job_state" == "$state" ]] || fail "$label: job $job ended $job_state ($job_message), expected $state"
  grep -Eq -- "$regex" <<<"$job_message" || fail "$label: job $job's message does not say why: $job_message"
  [[ ! -e "$(job_output qz "$job")" ]] || fail "$label: job $job left a stream file"
  server_alive || fail "$label: the server no longer answers"
  no_ghostscript_left "$label"
  echo "$label: job $job $job_state: $job_message"
}

head -c 3000 "$document" >"$work/damaged.pdf"
expect_job "damaged PDF" "$work/damaged.pdf" application/pdf aborted 'Ghostscript'

gs_pwg "$work/wide.pwg" -dcupsColorSpace=19 -dcupsBitsPerColor=8 -r300 -g3000x3508 -dFIXEDMEDIA
set_page_size "$work/wide.pwg" 595 842
expect_job "PWG wider than its paper" "$work/wide.pwg" image/pwg-raster aborted 'larger than its paper'

gs_pwg "$work/deep.pwg" -dcupsColorSpace=19 -dcupsBitsPerColor=16 -r300 -sPAPERSIZE=a4 -dFIXEDMEDIA
expect_job "16-bit PWG raster" "$work/deep.pwg" image/pwg-raster aborted 'gave no page|Job aborted'

# Cancelled while Ghostscript renders: pages 3 to 9 take long enough that
# the job is cancelled inside a page once its first page is done (before
# that, the Ghostscript seen may be the short run that counts the pages).
print_file qz "$document" application/pdf ranges=3-9
cancelled="$job"
rendering() {
  job_attributes qz "$cancelled"
  [[ "$job_state" == processing && "${job_pages:-0}" -ge 1 && -n "$(gs_children)" ]]
}
for ((tries = 0; tries < 1200; tries++)); do
  rendering && break
  sleep 0.1
done
[[ "$job_state" == processing && "${job_pages:-0}" -ge 1 ]] ||
  fail "cancelled job: job $cancelled was not rendering after its first page within 120 s (state $job_state)"
ipp qz cancel-job.test -q -d job="$cancelled" || fail "Cancel-Job of job $cancelled refused"
wait_job qz "$cancelled" 60
[[ "$job_state" == canceled ]] || fail "cancelled job: job $cancelled ended $job_state ($job_message)"
[[ ! -e "$(job_output qz "$cancelled")" ]] || fail "cancelled job: job $cancelled left a stream file"
server_alive || fail "cancelled job: the server no longer answers"
no_ghostscript_left "cancelled job"
echo "cancelled job: job $cancelled canceled after $job_pages pages: $job_message"

# Two jobs at once, of the same name, on the two printers and twice on one.
pids=()
for printer in qz qz qzmono; do
  colour=auto
  [[ "$printer" == qzmono ]] && colour=monochrome
  (print_file "$printer" "$document" application/pdf ranges=3-3 jobname=same colormode="$colour" &&
    echo "$printer $job" >>"$work/two.jobs") &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "two jobs at once: a Print-Job failed"; done
outputs=()
while read -r printer id; do
  wait_job "$printer" "$id" 300
  [[ "$job_state" == completed ]] || fail "two jobs at once: job $id on $printer ended $job_state ($job_message)"
  outputs+=("$(job_output "$printer" "$id")")
  "$qzout" inspect "${outputs[-1]}" --mode "$([[ $printer == qzmono ]] && echo mono || echo standard)" >/dev/null ||
    fail "two jobs at once: the stream of job $id on $printer does not decode"
done <"$work/two.jobs"
((${#outputs[@]} == 3)) || fail "two jobs at once: expected 3 jobs, got ${#outputs[@]}"
[[ "$(printf '%s\n' "${outputs[@]}" | sort -u | wc -l)" == 3 ]] || fail "two jobs at once: jobs share a file"
qz_outputs=($(grep '^qz ' "$work/two.jobs" | while read -r printer id; do job_output "$printer" "$id"; done))
cmp "${qz_outputs[0]}" "${qz_outputs[1]}" || fail "two jobs at once: the same document gave two streams"
echo "two jobs at once: 3 jobs completed, each in its own file (${outputs[*]##*/})"
server_alive || fail "the server no longer answers"

echo "bad input test passed in $(seconds_since "$test_start") s"
