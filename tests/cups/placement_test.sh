#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Where the PPD queue puts a page: a cupsd of the test's own
# (tests/cups/cups_sandbox.sh) with a queue of the PPD prints the corner
# pages (tests/support/corner_pages: a square in each corner, the top right
# one red), made into PDFs with ps2pdf (pages as their PostScript sets them,
# not turned by ps2pdf), with lp through the PPD's prefilter qzorientpdf,
# pdftopdf, gstoraster and rastertoqz at 300 dpi, A4, the standard mode.
# CUPS places the pages itself (pdftopdf); checked by the corner marks of
# each stream (qz_corner_marks): ink at each corner of the ink's box, the
# box as wide as A4's printable page (or, at actual size, as the page),
# wider than tall or taller than wide, and the red square where the page's
# turn puts its top right corner. IPP's
# landscape (orientation-requested=4, and lp -o landscape) turns the
# content a quarter anticlockwise, reverse landscape (5) clockwise:
#
#   an A4-landscape page, the defaults   turned a quarter, actual size    red top-left
#   a Letter page, the defaults          fitted                           red top-right
#   Letter, -o orientation-requested=6   upside down                      red bottom-left
#   portrait A4 or Letter, the defaults  as it is                         red top-right
#     -o landscape, orientation 4        turned anticlockwise, fitted     red top-left
#     orientation 5                      turned clockwise, fitted         red bottom-right
#   A4-landscape, -o landscape or 4      turned anticlockwise             red top-left
#     orientation 5                      turned clockwise                 red bottom-right
#   portrait A6, -o landscape            turned anticlockwise, actual size red top-left
#     orientation 5                      turned clockwise, actual size    red bottom-right
#   portrait A4 as PostScript,           as the PDF (gstopdf hands the
#     -o landscape, orientation 5        prefilter a PDF on standard input)
#
# (Without the prefilter, pdftopdf's automatic rotation turns a portrait
# page a second time for 4 and 5: upside down, or not turned at all.)
#
#   placement_test.sh --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR --corners QZ_CORNER_MARKS
#
# DIR is removed at the end (QZ_KEEP_SANDBOX=1 keeps it); cupsd is stopped
# by its pid whatever happens. Exit 77 (skipped) when the CUPS packages are
# missing and cannot be installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/cups_sandbox.sh"

while (($# > 0)); do
  if take_tool_option "$@"; then
    shift 2
    continue
  fi
  case "$1" in
    --corners) corners="$2"; shift 2 ;;
    *) echo "usage: $0 --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR --corners QZ_CORNER_MARKS" >&2; exit 2 ;;
  esac
done
absolute_tool_paths
corners="$(realpath "$corners")"

sandbox_packages_present || exit $?

fail() {
  echo "FAIL: $*" >&2
  if [[ -f "${SANDBOX:-}/log/error_log" ]]; then
    echo "---- error_log, the jobs' lines ----" >&2
    grep -E '\[Job [0-9]+\]' "$SANDBOX/log/error_log" | grep -v cupsdWriteClient | tail -n 60 >&2
  fi
  exit 1
}
trap sandbox_cleanup EXIT

queue=qzplace
start="$(date +%s)"
sandbox_start_queue "$queue" "$ppd"

pages="$here/../support/corner_pages"
for page in a4_landscape a4_portrait a6_portrait letter; do
  ps2pdf -dAutoRotatePages=/None "$pages/$page.ps" "$work/$page.pdf" || fail "ps2pdf could not make $page.pdf"
done
cp "$pages/a4_portrait.ps" "$work/"

# A4's printable width at 300 dpi: 577 points; A6's long side 420 points.
printable_width=2404
a6_long_side=1750
# Each row: the document, lp's options (| between them), the red corner,
# the shape of the ink's box (wide or tall), and its width: the printable
# width when the page is fitted, the page's own when at actual size.
rows=(
  "a4_landscape.pdf||top-left|tall|$printable_width"
  "letter.pdf||top-right|tall|$printable_width"
  "letter.pdf|-o orientation-requested=6|bottom-left|tall|$printable_width"
  "a4_portrait.pdf||top-right|tall|$printable_width"
  "a4_portrait.pdf|-o landscape|top-left|wide|$printable_width"
  "a4_portrait.pdf|-o orientation-requested=4|top-left|wide|$printable_width"
  "a4_portrait.pdf|-o orientation-requested=5|bottom-right|wide|$printable_width"
  "letter.pdf|-o landscape|top-left|wide|$printable_width"
  "letter.pdf|-o orientation-requested=5|bottom-right|wide|$printable_width"
  "a4_landscape.pdf|-o landscape|top-left|tall|$printable_width"
  "a4_landscape.pdf|-o orientation-requested=5|bottom-right|tall|$printable_width"
  "a6_portrait.pdf|-o landscape|top-left|wide|$a6_long_side"
  "a6_portrait.pdf|-o orientation-requested=5|bottom-right|wide|$a6_long_side"
  "a4_portrait.ps|-o landscape|top-left|wide|$printable_width"
  "a4_portrait.ps|-o orientation-requested=5|bottom-right|wide|$printable_width"
)
for row in "${rows[@]}"; do
  IFS='|' read -r document options red shape expected_width <<<"$row"
  what="$document ${options:-(defaults)}"
  # shellcheck disable=SC2086 # the options are words
  submit -t "placement $document $options" -o Resolution=300dpi -o PageSize=A4 -o PrintMode=standard $options "$work/$document"
  wait_done "$job" 120
  output="$(job_output "$job")"
  marks="$("$corners" "$output" standard)" || fail "$what: $marks"
  echo "$what: $marks"
  read -r _ _ _ _ _ _ width _ height _ inked _ found <<<"$marks"
  [[ "$inked" == 4 ]] || fail "$what: ink at $inked of the page's four corners"
  [[ "$found" == "$red" ]] || fail "$what: the red corner at the $found, expected at the $red"
  ((width >= expected_width * 97 / 100 && width <= expected_width + 2)) ||
    fail "$what: $width pixels wide, expected about $expected_width"
  if [[ "$shape" == wide ]]; then
    ((width > height)) || fail "$what: $width x $height pixels, expected wider than tall (turned a quarter)"
  else
    ((height > width)) || fail "$what: $width x $height pixels, expected taller than wide"
  fi
done
echo "placement test passed in $(($(date +%s) - start)) s"
