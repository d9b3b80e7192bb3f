#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Printing through the shared server with ipptool: a PDF (pages of a real
# document, by page-ranges), a JPEG photograph, PWG and Apple raster made
# by Ghostscript, each on the standard printer, and sgray_8 PWG raster on
# the mono printer. Each job must complete and its stream decode with
# qzout inspect; the PDF's stream must equal byte for byte qzout print's of
# the same pages in the same mode, paper and resolution.
#
#   print_test.sh QZOUT DIR CACHE WORK DPI
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 5)) || fail "usage: $0 QZOUT DIR CACHE WORK DPI"
qzout="$1" dpi="$5"
test_begin "$2" "$3" "$4"

# Prints and checks one job: PRINTER FILE FORMAT LABEL MODE [NAME=VALUE ...];
# sets `output`.
print_and_inspect() {
  local printer="$1" file="$2" format="$3" label="$4" mode="$5" step_start summary
  shift 5
  step_start="$(now_ms)"
  print_file "$printer" "$file" "$format" "$@"
  wait_job "$printer" "$job" 300
  [[ "$job_state" == completed ]] || fail "$label: job $job ended $job_state: $job_message"
  output="$(job_output "$printer" "$job")"
  [[ -f "$output" ]] || fail "$label: no stream file $output"
  summary="$("$qzout" inspect "$output" --mode "$mode" | sed -n 1p)" || fail "$label: the stream does not decode: $summary"
  echo "$label: job $job, $job_pages pages, $(seconds_since "$step_start") s: $summary"
}

# The PDF: two pages of running text and figures, at $dpi dpi.
print_and_inspect qz "$document" application/pdf "PDF pages 3-4" standard ranges=3-4
"$qzout" print "$document" --pages 3-4 --dpi "$dpi" --paper a4 --mode standard --quiet -o "$work/direct.bin" ||
  fail "qzout print failed on the same pages"
cmp "$output" "$work/direct.bin" || fail "the PDF's stream differs from qzout print's"
echo "the PDF's stream equals qzout print's byte for byte ($(stat -c %s "$output") bytes)"
grep -q ' 2 pages, ' <<<"$("$qzout" inspect "$output")" || fail "expected 2 pages in the PDF's stream"

print_and_inspect qz "$photo" image/jpeg "JPEG photograph" standard

gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 -r"$dpi" \
  -sPAPERSIZE=a4 -dFIXEDMEDIA -dPDFFitPage -dFirstPage=3 -dLastPage=4 -sOutputFile="$work/srgb.pwg" "$document" ||
  fail "gs could not make the srgb_8 raster"
print_and_inspect qz "$work/srgb.pwg" image/pwg-raster "PWG raster srgb_8" standard
grep -q ' 2 pages, ' <<<"$("$qzout" inspect "$output")" || fail "expected 2 pages from the srgb_8 raster"

gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=urf -dcupsColorSpace=19 -dcupsBitsPerColor=8 -r"$dpi" \
  -sPAPERSIZE=a4 -dFIXEDMEDIA -dPDFFitPage -dFirstPage=3 -dLastPage=3 -sOutputFile="$work/page.urf" "$document" ||
  fail "gs could not make the Apple raster"
print_and_inspect qz "$work/page.urf" image/urf "Apple raster sRGB 24" standard

gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=18 -dcupsBitsPerColor=8 -r"$dpi" \
  -sPAPERSIZE=a4 -dFIXEDMEDIA -dPDFFitPage -dFirstPage=3 -dLastPage=3 -sOutputFile="$work/sgray.pwg" "$document" ||
  fail "gs could not make the sgray_8 raster"
print_and_inspect qzmono "$work/sgray.pwg" image/pwg-raster "PWG raster sgray_8" mono colormode=monochrome
# Grey text on the mono printer: most of each line is paper, so most bands
# hold ink but the stream is far smaller than the raster (a page printed
# in inverted or squeezed form would fill every band).
blank="$("$qzout" inspect "$output" --mode mono | sed -n 's/.* \([0-9]*\) blank bands skipped.*/\1/p')"
((blank > 0)) || fail "the mono page has no blank band: the text page did not come out as text"

echo "print test passed in $(seconds_since "$test_start") s"
