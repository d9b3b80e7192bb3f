#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Where the printer application puts a page that does not fit: the corner
# pages (tests/support/corner_pages: a square in each corner, the top right
# one red), made into PDFs with ps2pdf, printed on A4 with the printer's
# defaults (print-scaling auto) through ipptool. The A4-landscape page is
# turned a quarter anticlockwise and fitted, the Letter page fitted; each
# stream shows ink at the four corners of the ink's box, as wide as A4's
# printable page, the red square where the turn puts the page's top right
# corner (qz_corner_marks), and equals qzout print's stream of the page
# with its defaults byte for byte: one placement for both.
#
#   placement_test.sh QZOUT QZ_CORNER_MARKS DIR CACHE WORK [DPI]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ipp_server.sh"
(($# == 5 || $# == 6)) || fail "usage: $0 QZOUT QZ_CORNER_MARKS DIR CACHE WORK [DPI]"
qzout="$1" corners="$2" dpi="${6:-600}"
test_begin "$3" "$4" "$5"

pages="$here/../support/corner_pages"
# A4's printable width, 577 points, at the resolution.
printable_width=$(((577 * dpi + 36) / 72))
rows=("a4_landscape|top-left" "letter|top-right")
for row in "${rows[@]}"; do
  IFS='|' read -r page red <<<"$row"
  ps2pdf -dAutoRotatePages=/None "$pages/$page.ps" "$work/$page.pdf" || fail "ps2pdf could not make $page.pdf"
  print_file qz "$work/$page.pdf" application/pdf colormode=color jobname="$page"
  wait_job qz "$job" 120
  [[ "$job_state" == completed ]] || fail "$page: job $job ended $job_state: $job_message"
  output="$(job_output qz "$job")"
  marks="$("$corners" "$output" standard)" || fail "$page: $marks"
  echo "$page: $marks"
  read -r _ _ _ _ _ _ width _ height _ inked _ found <<<"$marks"
  [[ "$inked" == 4 ]] || fail "$page: ink at $inked of the page's four corners"
  [[ "$found" == "$red" ]] || fail "$page: the red corner at the $found, expected at the $red"
  ((width >= printable_width - 2 && width <= printable_width)) ||
    fail "$page: $width pixels wide, expected the printable width $printable_width"
  "$qzout" print "$work/$page.pdf" --dpi "$dpi" --mode standard --quiet -o "$work/$page.bin" ||
    fail "qzout print failed on $page.pdf"
  cmp "$output" "$work/$page.bin" || fail "$page: the printer application's stream differs from qzout print's"
done
echo "placement test passed in $(seconds_since "$test_start") s"
