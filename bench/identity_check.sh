#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The byte-identity check of the host's rendering: a fixed set of jobs
# (every named print mode, both dithers, both band heights, 300, 600 and
# 1200 dpi, the built-in test page, photographs, PDF pages, and CUPS raster
# in every colour space rastertoqz takes) printed by one build is recorded,
# and another build's streams are compared with it byte for byte (cmp).
#
# usage: identity_check.sh record  QZOUT RASTERTOQZ STREAM_DIR [CACHE_DIR]
#        identity_check.sh compare QZOUT RASTERTOQZ STREAM_DIR [CACHE_DIR]
# STREAM_DIR holds the recorded streams (in the build tree, never
# committed); CACHE_DIR (default: beside STREAM_DIR) the material
# (bench/material.sh) and the CUPS rasters made from it with gs. compare
# prints the number of jobs and bytes compared and exits 1 on any
# difference. IDENTITY_JOBS=N runs N jobs at once (default 4).
set -euo pipefail

if (($# < 4 || $# > 5)) || [[ "$1" != record && "$1" != compare ]]; then
  echo "usage: $0 record|compare QZOUT RASTERTOQZ STREAM_DIR [CACHE_DIR]" >&2
  exit 2
fi
action="$1"
qzout="$(realpath "$2")"
filter="$(realpath "$3")"
streams="$4"
cache="${5:-$streams/../material}"
here="$(dirname "$(realpath "$0")")"
mkdir -p "$streams" "$cache"
streams="$(realpath "$streams")"
cache="$(realpath "$cache")"
"$here/material.sh" "$cache"

data="$cache/root/usr/lib/python3/dist-packages/skimage/data"
pdf="$cache/root/usr/share/doc/ghostscript/GS9_Color_Management.pdf"
manual="$cache/root/usr/share/doc/libtasn1-doc/libtasn1.pdf"

# CUPS raster of two pages of the PDF (a text page and a picture page), at
# 300 dpi on A4, in colour space $1 (CUPS number), $2 bits, order $3.
mkdir -p "$cache/raster"
make_raster() {
  local out="$cache/raster/$4.ras"
  [[ -f "$out" ]] && return 0
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=cups -dcupsColorSpace="$1" -dcupsBitsPerColor="$2" \
    -dcupsColorOrder="$3" -r300 -g2480x3508 -dFIXEDMEDIA -dPDFFitPage -sPageList=3,21 \
    -sOutputFile="$out.part" "$pdf" 2>/dev/null
  mv "$out.part" "$out"
}
rasters=(
  "0 8 0 w8" "18 8 0 sw8" "3 8 0 k8" "1 8 0 rgb8" "19 8 0 srgb8" "1 16 0 rgb16" "1 16 1 rgb16-banded"
  "6 8 0 cmyk8" "6 8 1 cmyk8-banded" "6 16 0 cmyk16" "8 8 0 kcmy8"
)
for raster in "${rasters[@]}"; do
  # shellcheck disable=SC2086
  make_raster $raster
done

# Every named print mode, in the mode table's order: the first word of each
# unindented line of `qzout modes`.
mapfile -t modes < <("$qzout" modes | awk '/^[^ ]/ { print $1 }')
if ((${#modes[@]} == 0)); then
  echo "$qzout modes lists no print mode" >&2
  exit 1
fi

# One job a line: its name, then print's arguments, or "filter", the
# raster's name and the filter's options.
jobs_list() {
  local mode dither band dpi
  for mode in "${modes[@]}"; do
    for dither in diffusion ordered; do
      for band in "" --band8; do
        echo "test-$mode-$dither${band}-300 --mode $mode --dither $dither $band --dpi 300"
      done
    done
    echo "test-$mode-600 --mode $mode --dpi 600"
    echo "astronaut-$mode-300 --mode $mode --dpi 300 $data/astronaut.png"
  done
  for dpi in 600 1200; do
    echo "test-cmyk1-ordered-$dpi --mode cmyk1 --dither ordered --dpi $dpi"
    echo "test-mono-$dpi --mode mono --dpi $dpi"
  done
  echo "test-standard-ordered-600 --mode standard --dither ordered --dpi 600"
  echo "test-cmyk1-1200-alternate --mode cmyk1 --dpi 1200 --alternate"
  echo "photos-standard-600 --dpi 600 $data/coffee.png $data/camera.png $data/chelsea.png $data/ihc.png"
  echo "photos-ink8-ordered-600 --mode ink8 --dither ordered --dpi 600 $data/motorcycle_left.png $data/palette_color.png"
  echo "photos-mono-300 --mode mono --dpi 300 $data/camera.png $data/page.png $data/horse.png"
  echo "pdf-standard-300 --dpi 300 --pages 1-3,21 $pdf"
  echo "pdf-standard-600 --dpi 600 --pages 3,21 $pdf"
  echo "pdf-mono-600 --mode mono --dpi 600 --pages 3 $pdf"
  echo "pdf-cmyk6-ordered-300 --mode cmyk6 --dither ordered --dpi 300 --pages 21 $pdf"
  echo "pdf-photo6-1200 --mode photo6 --dpi 1200 --pages 21 $pdf"
  echo "manual-standard-600 --dpi 600 --pages 7 $manual"
  for raster in "${rasters[@]}"; do
    local name="${raster##* }"
    echo "raster-$name-auto filter $name Dither=diffusion"
    echo "raster-$name-ordered8 filter $name PrintMode=standard Dither=ordered BandHeight=8"
  done
  echo "raster-cmyk8-ink8 filter cmyk8 PrintMode=ink8"
  echo "raster-rgb8-cmyk1 filter rgb8 PrintMode=cmyk1"
  echo "raster-w8-level5 filter w8 PrintMode=level5"
}


run_one() {
  local line="$1" out_dir="$2" name args
  read -r name args <<<"$line"
  local out="$out_dir/$name.qz"
  # shellcheck disable=SC2086
  set -- $args
  if [[ "$1" == filter ]]; then
    local raster="$cache/raster/$2.ras"
    shift 2
    env -u PPD "$filter" 1 user title 1 "$*" "$raster" >"$out" 2>/dev/null || { echo "$name: the filter failed" >&2; return 1; }
  else
    "$qzout" print --quiet "$@" -o "$out" || { echo "$name: print failed" >&2; return 1; }
  fi
}
export -f run_one
export qzout filter cache

if [[ "$action" == record ]]; then
  out_dir="$streams"
else
  out_dir="$(mktemp -d "$streams/../compare.XXXXXX")"
  trap 'rm -rf "$out_dir"' EXIT
fi
# shellcheck disable=SC2016 # the job's own shell expands its arguments
jobs_list | xargs -P "${IDENTITY_JOBS:-4}" -I{} bash -c 'run_one "$1" "$2"' _ {} "$out_dir"

count=0
bytes=0
differ=0
while read -r name _; do
  file="$out_dir/$name.qz"
  count=$((count + 1))
  bytes=$((bytes + $(stat -c %s "$file")))
  if [[ "$action" == compare ]] && ! cmp -s "$streams/$name.qz" "$file"; then
    echo "differs: $name ($(cmp "$streams/$name.qz" "$file" 2>&1 | head -1))"
    differ=$((differ + 1))
  fi
done < <(jobs_list)
if [[ "$action" == record ]]; then
  echo "recorded $count jobs, $bytes bytes in $streams"
  exit 0
fi
echo "compared $count jobs, $bytes bytes: $differ differ"
((differ == 0))
