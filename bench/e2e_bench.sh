#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The end-to-end benchmark of the host: what a person printing waits for.
#
#   qzout print of real PDF pages (10 pages of GS9_Color_Management.pdf,
#   a text-heavy page of the libtasn1 manual) at 300 and 600 dpi, against
#   Ghostscript alone rendering the same pages with the exact arguments
#   qzout passes it (output to /dev/null; one run over all the pages, the
#   arguments of qzout print --gs-processes 1, also where qzout print
#   shares the pages among several runs), in the same run, interleaved,
#   best of N; photographs (python3-skimage) fitted to A4;
#   rastertoqz alone on one core (taskset) on the raster Ghostscript gave,
#   against Ghostscript's own time on that core; a photograph filling A4
#   at 600 dpi on one core, through qzout print (fitting included) and
#   through rastertoqz as 8-bit RGB raster (bench/picture_raster.cpp), on
#   each separation body; rastertoqz on one core on the 10 pages as
#   8-bit RGB raster (what the CUPS renderer hands over: the same run of
#   gs asking for RGB) and as 8-bit grey raster (the PPD's Gray model)
#   against the same pages' CMYK raster; and qzout's own peak memory for
#   the 10 pages at 600 dpi with one run and one thread, and with the
#   defaults against their stated bound (the pages in flight).
# Wall and CPU seconds, pages per minute and the ratios go to a table on
# standard output; with E2E_PROFILE=1 the one-core rastertoqz run of the
# document is also sampled by perf and its time split by stage.
#
# With E2E_BASELINE=QZOUT2 (another build's qzout, for example main's), the
# documents' rows also time it, interleaved with the rest, in a column of
# its own, so that a change is measured against its baseline in one run.
#
# usage: e2e_bench.sh QZOUT RASTERTOQZ WORK_DIR [REPETITIONS]
#   WORK_DIR: a folder of the build tree (material and rasters are cached
#   there, never committed); REPETITIONS: best of how many (default 3).
set -euo pipefail

if (($# < 3 || $# > 4)); then
  echo "usage: $0 QZOUT RASTERTOQZ WORK_DIR [REPETITIONS]" >&2
  exit 2
fi
qzout="$(realpath "$1")"
filter="$(realpath "$2")"
work="$3"
repetitions="${4:-3}"
here="$(dirname "$(realpath "$0")")"
mkdir -p "$work"
work="$(realpath "$work")"
if ! "$here/material.sh" "$work"; then
  echo "[  SKIPPED ] the material could not be fetched (apt-get download)"
  exit 0
fi
data="$work/root/usr/lib/python3/dist-packages/skimage/data"
pdf="$work/root/usr/share/doc/ghostscript/GS9_Color_Management.pdf"
manual="$work/root/usr/share/doc/libtasn1-doc/libtasn1.pdf"
real_gs="$(command -v gs)"
# The transport floor: gs's raster through a pipe like qzout's, read and
# discarded (bench/pipe_reader.cpp, built beside qzout).
pipe_reader="$(dirname "$qzout")/pipe_reader"
# A photograph fitted to A4 at 600 dpi as 8-bit RGB CUPS raster.
picture_raster="$(dirname "$qzout")/picture_raster"
core="${E2E_CORE:-0}"
baseline="${E2E_BASELINE:+$(realpath "$E2E_BASELINE")}"

# A gs on PATH that writes down the arguments qzout gives it, then runs gs.
shim="$work/shim"
mkdir -p "$shim"
cat >"$shim/gs" <<SHIM
#!/bin/sh
case "\$*" in *-sDEVICE=cups*) printf '%s\n' "\$@" >"$shim/last-arguments" ;; esac
exec "$real_gs" "\$@"
SHIM
chmod +x "$shim/gs"

# Seconds of wall, user and system time of a command, as "wall cpu".
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>"$work/time"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

# The same with standard input from file $1: qzout may hand gs the document
# on its standard input (/dev/fd/0 among the arguments), so gs alone gets it
# there too.
timed_from() {
  local input="$1" TIMEFORMAT='%R %U %S'
  shift
  { time "$@" <"$input" >/dev/null 2>&1; } 2>"$work/time"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

# The best (lowest wall) of "wall cpu" lines.
best() { sort -n | head -1; }

# The arguments qzout gives gs for a document, with the output to $1.
gs_arguments() {
  local output="$1"
  mapfile -t arguments <"$shim/last-arguments"
  for i in "${!arguments[@]}"; do
    [[ "${arguments[$i]}" == -sOutputFile=* ]] && arguments[i]="-sOutputFile=$output"
  done
  printf '%s\n' "${arguments[@]:1}"
}

# Writes down the arguments of one Ghostscript run over the document that
# ends qzout print's arguments "$@", as qzout gives them. They are those of
# the document printed a second time: a job's first PDF is counted by its
# first run itself, which takes its pages and placement through pipes of
# its own; a later document's run has them on its command line.
record_gs_arguments() {
  PATH="$shim:$PATH" "$qzout" print --quiet --gs-processes 1 "$@" "${*: -1}" -o "$work/out.qz"
}

rows=()
# Case $1: label; $2: pages; the rest: qzout print's arguments.
measure_document() {
  local label="$1" pages="$2" document="${*: -1}"
  shift 2
  # One run renders the whole selection: its arguments are the baseline,
  # also where qzout print shares the pages among several runs.
  record_gs_arguments "$@"
  mapfile -t gs_args < <(gs_arguments /dev/null)
  mapfile -t pipe_args < <(gs_arguments %stdout)
  local qz_times=() gs_times=() pipe_times=() base_times=()
  # A baseline that cannot print would time its failure: it runs once first.
  if [[ -n "$baseline" ]]; then "$baseline" print --quiet "$@" -o "$work/out.qz"; fi
  for ((rep = 0; rep < repetitions; ++rep)); do
    qz_times+=("$(timed "$qzout" print --quiet "$@" -o "$work/out.qz")")
    [[ -n "$baseline" ]] && base_times+=("$(timed "$baseline" print --quiet "$@" -o "$work/out.qz")")
    gs_times+=("$(timed_from "$document" "$real_gs" "${gs_args[@]}")")
    pipe_times+=("$(timed_from "$document" "$pipe_reader" "$real_gs" "${pipe_args[@]}")")
  done
  local qz gs pipe base=""
  qz="$(printf '%s\n' "${qz_times[@]}" | best)"
  gs="$(printf '%s\n' "${gs_times[@]}" | best)"
  pipe="$(printf '%s\n' "${pipe_times[@]}" | best)"
  [[ -n "$baseline" ]] && base="$(printf '%s\n' "${base_times[@]}" | best)"
  rows+=("$(awk -v l="$label" -v p="$pages" -v q="$qz" -v g="$gs" -v f="$pipe" -v r="$base" 'BEGIN {
    split(q, a, " "); split(g, b, " "); split(f, c, " "); split(r, d, " ");
    printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.2fx | %.2fx |", l, p, a[1], a[2], b[1], b[2], c[1], p * 60 / a[1], a[1] / b[1], c[1] / b[1];
    if (r != "") printf " %.2f | %.2fx |", d[1], d[1] / b[1] }')")
}

# Case $1: label; $2: pages; the rest: qzout print's arguments (pictures).
measure_pictures() {
  local label="$1" pages="$2"
  shift 2
  local times=()
  for ((rep = 0; rep < repetitions; ++rep)); do
    times+=("$(timed "$qzout" print --quiet "$@" -o "$work/out.qz")")
  done
  local qz
  qz="$(printf '%s\n' "${times[@]}" | best)"
  rows+=("$(awk -v l="$label" -v p="$pages" -v q="$qz" -v r="$baseline" 'BEGIN {
    split(q, a, " "); printf "| %s | %d | %.2f | %.2f | - | - | - | %.1f | - | - |", l, p, a[1], a[2], p * 60 / a[1];
    if (r != "") printf " - | - |" }')")
}

pages10=(--pages 1-10 "$pdf")
measure_document "GS9 pages 1-10, 600 dpi" 10 --dpi 600 "${pages10[@]}"
measure_document "GS9 pages 1-10, 300 dpi" 10 --dpi 300 "${pages10[@]}"
measure_document "libtasn1 manual page 15 (text), 600 dpi" 1 --dpi 600 --pages 15 "$manual"
measure_document "libtasn1 manual page 15 (text), 300 dpi" 1 --dpi 300 --pages 15 "$manual"
photos=("$data/astronaut.png" "$data/coffee.png" "$data/chelsea.png" "$data/motorcycle_left.png")
measure_pictures "4 photographs fitted to A4, 600 dpi" 4 --dpi 600 "${photos[@]}"
measure_pictures "4 photographs fitted to A4, 300 dpi" 4 --dpi 300 "${photos[@]}"

echo "qzout print, default threads ($(nproc) cores), best of $repetitions; seconds:"
echo
if [[ -n "$baseline" ]]; then
  echo "Baseline: $baseline"
  echo
  echo "| Job | pages | qzout wall | qzout CPU | gs wall | gs CPU | gs into a pipe, wall | qzout pages/min | qzout wall x gs | pipe wall x gs | baseline wall | baseline wall x gs |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
else
  echo "| Job | pages | qzout wall | qzout CPU | gs wall | gs CPU | gs into a pipe, wall | qzout pages/min | qzout wall x gs | pipe wall x gs |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
fi
printf '%s\n' "${rows[@]}"

# One core: rastertoqz on the raster gs gave for the 10 pages at 600 dpi,
# against gs writing that raster on the same core.
raster="$work/gs9-600.ras"
record_gs_arguments --dpi 600 "${pages10[@]}"
mapfile -t raster_args < <(gs_arguments "$raster")
[[ -f "$raster" ]] || "$real_gs" "${raster_args[@]}" <"$pdf" 2>/dev/null
# The same pages as RGB raster: gs's CUPS renderer's colour space.
rgb_raster="$work/gs9-600-rgb.ras"
if [[ ! -f "$rgb_raster" ]]; then
  mapfile -t rgb_args < <(gs_arguments "$rgb_raster")
  for i in "${!rgb_args[@]}"; do
    [[ "${rgb_args[$i]}" == -dcupsColorSpace=* ]] && rgb_args[i]="-dcupsColorSpace=1"
  done
  "$real_gs" "${rgb_args[@]}" <"$pdf" 2>/dev/null
fi
grey_raster="$work/gs9-600-grey.ras"
if [[ ! -f "$grey_raster" ]]; then
  mapfile -t grey_args < <(gs_arguments "$grey_raster")
  for i in "${!grey_args[@]}"; do
    [[ "${grey_args[$i]}" == -dcupsColorSpace=* ]] && grey_args[i]="-dcupsColorSpace=18"
  done
  "$real_gs" "${grey_args[@]}" <"$pdf" 2>/dev/null
fi
mapfile -t null_args < <(gs_arguments /dev/null)
photo_options=(--threads 1 --dpi 600 "$data/astronaut.png")
photo_raster="$work/photo-600.ras"
[[ -f "$photo_raster" ]] || "$picture_raster" "$data/astronaut.png" "$photo_raster"
filter_times=() rgb_times=() rgb_scalar_times=() grey_times=() gs_times=() photo_times=() scalar_times=() photo_filter_times=() photo_scalar_times=()
for ((rep = 0; rep < repetitions; ++rep)); do
  filter_times+=("$(timed taskset -c "$core" "$filter" 1 user title 1 "" "$raster")")
  rgb_times+=("$(timed taskset -c "$core" "$filter" 1 user title 1 "" "$rgb_raster")")
  rgb_scalar_times+=("$(timed env QZOUT_RENDER_SIMD=scalar taskset -c "$core" "$filter" 1 user title 1 "" "$rgb_raster")")
  grey_times+=("$(timed taskset -c "$core" "$filter" 1 user title 1 "" "$grey_raster")")
  gs_times+=("$(timed_from "$pdf" taskset -c "$core" "$real_gs" "${null_args[@]}")")
  photo_times+=("$(timed taskset -c "$core" "$qzout" print --quiet "${photo_options[@]}" -o "$work/out.qz")")
  scalar_times+=("$(timed env QZOUT_RENDER_SIMD=scalar taskset -c "$core" "$qzout" print --quiet "${photo_options[@]}" -o "$work/out.qz")")
  photo_filter_times+=("$(timed taskset -c "$core" "$filter" 1 user title 1 "" "$photo_raster")")
  photo_scalar_times+=("$(timed env QZOUT_RENDER_SIMD=scalar taskset -c "$core" "$filter" 1 user title 1 "" "$photo_raster")")
done
filter_best="$(printf '%s\n' "${filter_times[@]}" | best)"
rgb_best="$(printf '%s\n' "${rgb_times[@]}" | best)"
rgb_scalar_best="$(printf '%s\n' "${rgb_scalar_times[@]}" | best)"
grey_best="$(printf '%s\n' "${grey_times[@]}" | best)"
gs_best="$(printf '%s\n' "${gs_times[@]}" | best)"
photo_best="$(printf '%s\n' "${photo_times[@]}" | best)"
scalar_best="$(printf '%s\n' "${scalar_times[@]}" | best)"
photo_filter_best="$(printf '%s\n' "${photo_filter_times[@]}" | best)"
photo_scalar_best="$(printf '%s\n' "${photo_scalar_times[@]}" | best)"
echo
echo "One core (taskset -c $core), best of $repetitions; seconds:"
echo
echo "| Job | wall | CPU | CPU per page | x gs CPU |"
echo "|---|---|---|---|---|"
awk -v f="$filter_best" -v g="$gs_best" -v p="$photo_best" -v s="$scalar_best" \
  -v pf="$photo_filter_best" -v ps="$photo_scalar_best" -v r="$rgb_best" -v rs="$rgb_scalar_best" -v gr="$grey_best" 'BEGIN {
  split(f, a, " "); split(g, b, " "); split(p, c, " "); split(s, d, " "); split(pf, e, " "); split(ps, h, " ");
  split(r, m, " "); split(rs, n, " "); split(gr, o, " ");
  printf "| rastertoqz, GS9 pages 1-10 at 600 dpi (saved raster) | %.2f | %.2f | %.3f | %.2fx |\n", a[1], a[2], a[2] / 10, a[2] / b[2];
  printf "| rastertoqz, the same pages as 8-bit RGB raster (%.2fx the CMYK raster'"'"'s CPU) | %.2f | %.2f | %.3f | %.2fx |\n", m[2] / a[2], m[1], m[2], m[2] / 10, m[2] / b[2];
  printf "| the same, QZOUT_RENDER_SIMD=scalar (%.2fx the CMYK raster'"'"'s CPU) | %.2f | %.2f | %.3f | %.2fx |\n", n[2] / a[2], n[1], n[2], n[2] / 10, n[2] / b[2];
  printf "| rastertoqz, the same pages as 8-bit grey raster (%.2fx the CMYK raster'"'"'s CPU) | %.2f | %.2f | %.3f | %.2fx |\n", o[2] / a[2], o[1], o[2], o[2] / 10, o[2] / b[2];
  printf "| gs alone, the same pages to /dev/null | %.2f | %.2f | %.3f | 1.00x |\n", b[1], b[2], b[2] / 10;
  printf "| qzout print --threads 1, a photograph filling A4 at 600 dpi | %.2f | %.2f | %.3f | - |\n", c[1], c[2], c[2];
  printf "| the same, QZOUT_RENDER_SIMD=scalar | %.2f | %.2f | %.3f | - |\n", d[1], d[2], d[2];
  printf "| rastertoqz, the photograph as 8-bit RGB raster filling A4 at 600 dpi | %.2f | %.2f | %.3f | - |\n", e[1], e[2], e[2];
  printf "| the same, QZOUT_RENDER_SIMD=scalar | %.2f | %.2f | %.3f | - |\n", h[1], h[2], h[2] }'

# qzout's own peak resident size (VmHWM, read from /proc while it runs) for
# the 10 pages at 600 dpi, in KB.
own_peak() {
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
    [[ -n "$now" ]] && ((now > peak)) && peak="$now"
  done
  wait "$pid" || true
  echo "$peak"
}
one_run_peak="$(own_peak "$qzout" print --quiet --gs-processes 1 --threads 1 --dpi 600 "${pages10[@]}" -o "$work/out.qz")"
one_run_threads_peak="$(own_peak "$qzout" print --quiet --gs-processes 1 --dpi 600 "${pages10[@]}" -o "$work/out.qz")"
default_peak="$(own_peak "$qzout" print --quiet --dpi 600 "${pages10[@]}" -o "$work/out.qz")"
# The stated bound of the default run: the pages read ahead (a page per run
# and one per page in flight, at most 1 GB), and per page in flight its
# packed lines (planes x lines x packed line bytes), beside the one run's
# peak.
echo
echo "Memory, GS9 pages 1-10 at 600 dpi (qzout's own peak resident size; Ghostscript's runs apart):"
echo
echo "| Run | qzout peak, MB |"
echo "|---|---|"
# A page's 8-bit CMYK from the saved raster of the 10 pages (headers aside);
# its packed lines in the standard mode, 6 planes of 4 bits: 3 bytes a pixel.
page_bytes=$(($(stat -c %s "$raster") / 10))
awk -v a="$one_run_peak" -v b="$one_run_threads_peak" -v c="$default_peak" -v page="$page_bytes" 'BEGIN {
  mb = 1024 * 1024; packed = page / 4 * 3;
  printf "| --gs-processes 1 --threads 1 | %.1f |\n", a / 1024;
  printf "| --gs-processes 1, default threads | %.1f |\n", b / 1024;
  printf "| defaults (pages read ahead from several runs, 2 pages in flight) | %.1f |\n", c / 1024;
  printf "| the defaults bound: 1024 MB read ahead + 2 pages in flight x %.1f MB packed + the first row | %.1f |\n", packed / mb, 1024 + 2 * packed / mb + a / 1024 }'

if [[ "${E2E_PROFILE:-0}" == 1 ]]; then
  echo
  echo "Stage split of rastertoqz on one core (perf samples by function):"
  perf record -q -o "$work/perf.data" -- taskset -c "$core" "$filter" 1 user title 1 "" "$raster" >/dev/null 2>&1
  "$here/stage_split.sh" "$work/perf.data"
fi
