#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Black and grey through a real queue (a cupsd of the test's own,
# tests/cups/cups_sandbox.sh, with the PPD): the renderer hands RGB to the
# filter, which separates it as qzout print does.
#
#   colour_test.sh --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR --stats PLANE_STATS [--dpi N]
#
# The filter converts that RGB to CMYK as Ghostscript does plainly, the
# conversion qzout print renders documents with. Two A4 PDFs are printed
# with lp at N dpi in the PPD's default mode (Auto: standard, six inks) and
# decoded plane by plane (qz_plane_stats):
#   - RGB black text and rules: black ink alone, no pixel of it with a
#     colour ink; and the stream equals byte for byte qzout print's of the
#     same PDF at the same resolution, mode and placement (actual size on
#     A4): both render the page alike, black and white only;
#   - a ramp of eight RGB greys i / 7, black to white, one band each: black
#     ink alone, as qzout print prints greys, each band lighter than the one
#     before (the preview's ink model), and the stream equal to qzout
#     print's. (Ghostscript rounds an exact half grey to 127 in RGB and to
#     black 127 in CMYK, one step apart: the ramp's greys fall between
#     steps, where the two render alike.)
# Then colour pages through the queue and through qzout print, each plane's
# ink over the page (qz_plane_stats's sum of level / top, wherever the page
# is placed) within 10 % of the other's (or within 0.1 % of the page's
# pixels for a plane nearly empty on both): a photograph (rocket.jpg of
# python3-skimage, fetched with apt-get download into a cache beside DIR)
# 560 x 420 pt in the middle of an A4 PDF page (on a page of its own size
# CUPS turns it and qzout print cuts it at the margins), and a dark green (0.1, 0.4, 0.1) with two grey
# patches, whose green must print with cyan ink (the filter once turned
# its grey component into black alone) and whose greys, alone on a page,
# black ink alone on both paths.
# Then the same black text page at 1200 dpi with the PPD's Auto mode, which
# must print (the standard mode's black plane cannot take A4 at 1200 dpi)
# when N is 600 or more. DIR is removed at the end (QZ_KEEP_SANDBOX=1 keeps
# it); cupsd is stopped by its pid. Exit 77 when the CUPS packages are
# missing and cannot be installed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/cups_sandbox.sh"

dpi=600
while (($# > 0)); do
  if take_tool_option "$@"; then
    shift 2
    continue
  fi
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --stats) stats="$(realpath "$2")"; shift 2 ;;
    *) echo "usage: $0 --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR --stats PLANE_STATS [--dpi N]" >&2; exit 2 ;;
  esac
done
absolute_tool_paths
sandbox_packages_present || exit $?

fail() {
  echo "FAIL: $*" >&2
  if [[ -f "${SANDBOX:-}/log/error_log" ]]; then
    grep -E '\[Job [0-9]+\]' "$SANDBOX/log/error_log" | grep -E 'ERROR|rastertoqz|gstoraster' | tail -n 30 >&2
  fi
  exit 1
}
trap sandbox_cleanup EXIT

queue=qzcolour
sandbox_start_queue "$queue" "$ppd"

cat >"$work/black.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
0 0 0 setrgbcolor
/Helvetica findfont 14 scalefont setfont
0 1 39 { /i exch def 54 780 i 18 mul sub moveto (Black RGB text: the quick brown fox jumps over 0123456789) show } for
3 setlinewidth 54 40 moveto 540 40 lineto stroke
showpage
PS
cat >"$work/ramp.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
0 1 7 { /i exch def i 7 div dup dup setrgbcolor 0 842 i 1 add 842 mul 8 div sub 595 842 8 div rectfill } for
showpage
PS
for name in black ramp; do
  ps2pdf "$work/$name.ps" "$work/$name.pdf" || fail "ps2pdf could not make $name.pdf"
done

# Waits until job $1 has left the queue (at most $2 s), checks that it
# completed and sets `output` to its stream.
finish() {
  wait_done "$1" "$2"
  grep -q "\[Job $1\] Job completed\." "$SANDBOX/log/error_log" || fail "job $1 did not complete"
  output="$(job_output "$1")" || exit 1
}
# The value of field $2 of qz_plane_stats line $1 ("plane C inked N coverage X").
field() { awk -v key="$1" -v at="$2" '$0 ~ "^" key " " { print $at; exit }'; }

# 1. Black text: black ink alone.
submit -o Resolution="${dpi}dpi" "$work/black.pdf"
finish "$job" 180
black_stream="$output"
"$stats" "$black_stream" standard >"$work/black.stats" || fail "the black page's stream: $(cat "$work/black.stats")"
cat "$work/black.stats"
for plane in C M Y c m; do
  inked="$(field "plane $plane" 4 <"$work/black.stats")"
  [[ "$inked" == 0 ]] || fail "black text carries colour ink: plane $plane has $inked inked pixels"
done
black="$(field black 2 <"$work/black.stats")"
with_colour="$(field black 4 <"$work/black.stats")"
((black > 10000)) || fail "the black text page has only $black black pixels"
[[ "$with_colour" == 0 ]] || fail "$with_colour black pixels also carry colour ink"
echo "black text: $black black pixels, none with colour ink"

# The same page through qzout print at its actual size, as CUPS places an
# A4 page on A4 (qzout print's default, print-scaling auto, fits a page
# larger than the printable area): the same stream.
"$qzout" print "$work/black.pdf" --scaling none --dpi "$dpi" --quiet -o "$work/direct.bin" || fail "qzout print failed"
cmp "$black_stream" "$work/direct.bin" ||
  fail "the queue's stream of the black page differs from qzout print's ($(stat -c %s "$black_stream") and $(stat -c %s "$work/direct.bin") bytes)"
echo "the queue's stream of the black page equals qzout print's ($(stat -c %s "$black_stream") bytes)"

# 2. The grey ramp: black ink alone in every band, as qzout print prints
# greys, darker in the darker bands; and the same stream as qzout print's.
submit -o Resolution="${dpi}dpi" "$work/ramp.pdf"
finish "$job" 180
ramp_stream="$output"
"$stats" "$ramp_stream" standard 8 >"$work/ramp.stats" || fail "the ramp's stream: $(cat "$work/ramp.stats")"
cat "$work/ramp.stats"
for plane in C M Y c m; do
  inked="$(field "plane $plane" 4 <"$work/ramp.stats")"
  [[ "$inked" == 0 ]] || fail "the greys carry colour ink: plane $plane has $inked inked pixels"
done
awk '
  $1 == "band" {
    light = $4
    if ($4 != $5 && ($4 - $5 > 0.0001 || $5 - $4 > 0.0001)) { printf "band %d is not neutral\n", $2; bad = 1 }
    if ($2 > 1 && light <= last) { printf "band %d is not lighter than band %d\n", $2, $2 - 1; bad = 1 }
    last = light
  }
  END { exit bad }
' "$work/ramp.stats" || fail "the grey ramp is not a ramp of black ink"
echo "greys: black ink alone, eight steps from black to light"
"$qzout" print "$work/ramp.pdf" --scaling none --dpi "$dpi" --quiet -o "$work/direct-ramp.bin" || fail "qzout print failed"
cmp "$ramp_stream" "$work/direct-ramp.bin" ||
  fail "the queue's stream of the ramp differs from qzout print's"
echo "the queue's stream of the ramp equals qzout print's ($(stat -c %s "$ramp_stream") bytes)"

# 3. Colour: the same inks both ways.
cache="$(dirname "$work")/colour-material"
if [[ ! -f "$cache/root/.extracted" ]]; then
  mkdir -p "$cache/debs" "$cache/root"
  (cd "$cache/debs" && { apt-get download python3-skimage >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get download python3-skimage >/dev/null; }; }) ||
    fail "cannot fetch python3-skimage with apt-get download"
  for deb in "$cache"/debs/*.deb; do dpkg-deb -x "$deb" "$cache/root" || fail "cannot unpack $deb"; done
  rm -f "$cache"/debs/*.deb
  touch "$cache/root/.extracted"
fi
photo="$cache/root/usr/lib/python3/dist-packages/skimage/data/rocket.jpg"
[[ -f "$photo" ]] || fail "python3-skimage holds no $photo"
cp "$photo" "$work/photo.jpg"
cat >"$work/photo.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
/DeviceRGB setcolorspace
17.5 211 translate 560 420 scale
<< /ImageType 1 /Width 640 /Height 427 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]
   /ImageMatrix [640 0 0 -427 0 427] /DataSource (photo.jpg) (r) file /DCTDecode filter >> image
showpage
PS
cat >"$work/green.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
0.1 0.4 0.1 setrgbcolor 100 500 395 300 rectfill
0.5 0.5 0.5 setrgbcolor 100 300 395 150 rectfill
0.8 0.8 0.8 setrgbcolor 100 100 395 150 rectfill
showpage
PS
cat >"$work/greys.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
0.5 0.5 0.5 setrgbcolor 100 300 395 150 rectfill
0.8 0.8 0.8 setrgbcolor 100 100 395 150 rectfill
showpage
PS
(cd "$work" && ps2pdf -dNOSAFER photo.ps photo.pdf) || fail "ps2pdf could not make photo.pdf"
for name in green greys; do
  ps2pdf "$work/$name.ps" "$work/$name.pdf" || fail "ps2pdf could not make $name.pdf"
done

# Prints $1.pdf both ways and compares each plane's ink.
same_inks() {
  local name="$1"
  submit -o Resolution="${dpi}dpi" "$work/$name.pdf"
  finish "$job" 180
  "$stats" "$output" standard >"$work/$name-queue.stats" || fail "the queue's $name stream: $(cat "$work/$name-queue.stats")"
  "$qzout" print "$work/$name.pdf" --dpi "$dpi" --quiet -o "$work/$name-direct.bin" || fail "qzout print of $name failed"
  "$stats" "$work/$name-direct.bin" standard >"$work/$name-direct.stats" ||
    fail "qzout print's $name stream: $(cat "$work/$name-direct.stats")"
  # The page's pixels at this resolution: A4's printable area, about.
  awk -v name="$name" -v pixels="$((dpi * dpi * 93))" '
    FNR == NR && $1 == "plane" { queue[$2] = $8; next }
    $1 == "plane" {
      direct = $8; through = queue[$2]; larger = direct > through ? direct : through
      difference = direct > through ? direct - through : through - direct
      change = larger > 0 ? 100 * (through - direct) / (direct > 0 ? direct : larger) : 0
      printf "%s: plane %s ink %.0f through the queue, %.0f through qzout print (%+.2f %%)\n", name, $2, through, direct, change
      ++planes
      if (difference > 0.10 * larger && difference > 0.001 * pixels) { printf "%s: plane %s differs by more than 10 %%\n", name, $2; bad = 1 }
    }
    END { if (planes != 6) { printf "%s: %d planes compared, not 6\n", name, planes; bad = 1 }; exit bad }
  ' "$work/$name-queue.stats" "$work/$name-direct.stats" || fail "the $name page prints other inks through the queue"
}
same_inks photo
same_inks green
# Cyan's dark ink under nine tenths of the green's 395 x 300 pt: its cyan
# taken into black (0.3 cyan is light cyan alone).
green_cyan="$(field "plane C" 4 <"$work/green-queue.stats")"
green_pixels="$((395 * 300 * dpi * dpi / 5184))"
((green_cyan * 10 >= green_pixels * 9)) ||
  fail "the dark green prints cyan ink on $green_cyan of its $green_pixels pixels through the queue"
same_inks greys
for path in queue direct; do
  for plane in C M Y c m; do
    inked="$(field "plane $plane" 4 <"$work/greys-$path.stats")"
    [[ "$inked" == 0 ]] || fail "the grey patches carry colour ink ($path): plane $plane has $inked inked pixels"
  done
done
echo "colour: the photograph, the dark green and the greys print the same inks through the queue and qzout print"

# 4. Auto at 1200 dpi prints a mode whose lines fit A4.
if ((dpi >= 600)); then
  submit -o Resolution=1200dpi "$work/black.pdf"
  finish "$job" 300
  summary="$("$qzout" inspect "$output" | sed -n 2p)" || fail "the 1200 dpi stream is not well formed: $summary"
  echo "Auto at 1200 dpi: $summary"
  grep -q 'print mode photo6' <<<"$summary" || fail "expected Auto to print photo6 at 1200 dpi on A4"
fi
echo "colour test passed"
