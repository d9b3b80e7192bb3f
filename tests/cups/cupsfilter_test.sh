#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The filter chain without a scheduler: cupsfilter runs pdftopdf,
# gstoraster and rastertoqz on the test document (made for Letter) for the
# PPD, with a cups-files.conf whose ServerBin is a tree of links with the
# filter under test (tests/cups/cups_sandbox.sh). With options other than
# the PPD's defaults: Letter, 300 dpi, Gray (so Auto prints with mono),
# ordered dither, 2 copies.
#
#   cupsfilter_test.sh --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR --cache DIR
#
# Checks: the stream is well formed, one plane, 8 pages (each page twice,
# the copies made by rastertoqz from the header's NumCopies), no ink beyond
# the printable width of Letter at 300 dpi, and each page equal byte for
# byte to the page of rastertoqz on the raster of gs -sDEVICE=cups with the
# same page device settings. cupsfilter is in Debian's cups package, whose
# installation would write into /etc/cups; when it is not installed, the
# test takes it from that package, downloaded and unpacked into the cache
# DIR of the build tree (kept between runs). Exit 77 (skipped) when it
# cannot.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/cups_sandbox.sh"

while (($# > 0)); do
  if take_tool_option "$@"; then
    shift 2
    continue
  fi
  case "$1" in
    --cache) cache="$2"; shift 2 ;;
    *) echo "usage: $0 --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR --cache DIR" >&2; exit 2 ;;
  esac
done
absolute_tool_paths

sandbox_packages_present || exit $?

# cupsfilter from the system, or unpacked from the cups package into the cache.
find_cupsfilter() {
  local program
  for program in "$(command -v cupsfilter)" /usr/sbin/cupsfilter "$cache/root/usr/sbin/cupsfilter"; do
    [[ -n "$program" && -x "$program" ]] && { echo "$program"; return 0; }
  done
  mkdir -p "$cache" && rm -f "$cache"/cups_*.deb
  (cd "$cache" && apt-get download cups >/dev/null 2>&1) ||
    { [[ "$(id -u)" -eq 0 ]] && apt-get update -qq && (cd "$cache" && apt-get download cups >/dev/null 2>&1); } ||
    return 1
  dpkg-deb -x "$cache"/cups_*.deb "$cache/root" && rm -f "$cache"/cups_*.deb || return 1
  echo "$cache/root/usr/sbin/cupsfilter"
}
cupsfilter="$(find_cupsfilter)" || { echo "skipped: no cupsfilter, and the cups package could not be fetched" >&2; exit 77; }
echo "cupsfilter: $cupsfilter"

fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
sandbox_make "$work/cups" "$filter" "$here/qzfile"
ps2pdf -dPageWidth=612 -dPageHeight=792 "$here/document.ps" "$work/document.pdf" ||
  fail "ps2pdf could not make the document"

# cupsfilter names the PPD's cupsFilter2 destination printer/vnd.qzoutput;
# -e takes the PPD's filters.
"$cupsfilter" -c "$SANDBOX/conf/cups-files.conf" -p "$ppd" -e -m printer/vnd.qzoutput -n 2 \
  -o PageSize=Letter -o Resolution=300dpi -o ColorModel=Gray -o Dither=ordered \
  "$work/document.pdf" >"$work/chain.bin" 2>"$work/chain.log" ||
  fail "cupsfilter failed: $(grep -E 'ERROR|cupsfilter:' "$work/chain.log")"
grep -q 'PAGE: 4 2$' "$work/chain.log" || fail "rastertoqz reported no 'PAGE: 4 2': $(grep PAGE: "$work/chain.log")"
printable_width=2475  # Letter less 1/4 inch at 300 dpi
summary="$("$qzout" inspect --mode mono --width "$printable_width" "$work/chain.bin" | sed -n 1p)" ||
  fail "the chain's stream is not well formed: $summary"
echo "chain: $summary"
grep -q ' 8 pages, 1 plane K, bands of 16 lines' <<<"$summary" || fail "expected 8 pages of one plane in bands of 16 lines"

PPD="$ppd" gs -dQUIET -dSAFER -dNOPAUSE -dBATCH -dNOINTERPOLATE -dNOMEDIAATTRS -dShowAcroForm \
  -sstdout=%stderr -sDEVICE=cups -r300x300 -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 \
  -dcupsBitsPerColor=8 -dcupsColorOrder=0 -dcupsColorSpace=0 \
  -scupsString0=Auto -scupsString1=ordered -scupsString2=16 -scupsPageSizeName=Letter \
  -sOutputFile="$work/direct.ras" -c '<</.HWMargins[9 9 9 9] /Margins[0 0]>>setpagedevice' \
  -f "$work/document.pdf" 2>"$work/gs.log" || fail "gs failed: $(cat "$work/gs.log")"
PPD="$ppd" "$filter" 1 "$(id -un)" direct 1 "" "$work/direct.ras" >"$work/direct.bin" 2>"$work/direct.log" ||
  fail "rastertoqz failed on the direct raster: $(grep ERROR "$work/direct.log")"

# Each page of the direct stream twice: the pages start at the offsets of
# their band headers.
mapfile -t starts < <("$qzout" inspect --mode mono --list "$work/direct.bin" | awk '$2 == "I" { print $1 }')
((${#starts[@]} == 4)) || fail "expected 4 pages in the direct stream, found ${#starts[@]}"
starts+=("$(stat -c %s "$work/direct.bin")")
: >"$work/expected.bin"
for ((page = 0; page < 4; page++)); do
  for copy in 1 2; do
    tail -c +$((starts[page] + 1)) "$work/direct.bin" | head -c $((starts[page + 1] - starts[page])) >>"$work/expected.bin"
  done
done
cmp "$work/chain.bin" "$work/expected.bin" || fail "the chain's stream is not each direct page twice"
echo "the chain's stream is each page of the direct path twice, byte for byte ($(stat -c %s "$work/chain.bin") bytes)"
echo "cupsfilter test passed"
