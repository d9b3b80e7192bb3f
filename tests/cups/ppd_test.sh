#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The PPD of rastertoqz: cupstestppd finds no error in it (its filters
# looked for in a root of links beside the built filters), it names the
# filter as CUPS raster to the printer's stream and the PDF prefilter
# qzorientpdf, and it offers what the
# filter takes: the print modes of `qzout modes` (and Auto), RGB and Gray,
# 300, 600 and 1200 dpi, A4 and Letter among its sizes, both dithers and
# both band heights.
#
#   ppd_test.sh --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/cups_sandbox.sh"

while (($# > 0)); do
  take_tool_option "$@" || { echo "usage: $0 --qzout QZOUT --filter RASTERTOQZ --prefilter QZORIENTPDF --ppd PPD --work DIR" >&2; exit 2; }
  shift 2
done
absolute_tool_paths
command -v cupstestppd >/dev/null || { echo "skipped: cupstestppd is missing (cups-client)" >&2; exit 77; }

failures=0
check() {  # description, then the command that must succeed
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
trap 'rm -rf "$work"' EXIT
rm -rf "$work"
mkdir -p "$work/root/usr/lib/cups/filter"
ln -s "$filter" "$work/root/usr/lib/cups/filter/rastertoqz"
ln -s "$prefilter" "$work/root/usr/lib/cups/filter/qzorientpdf"

cupstestppd -W all -R "$work/root" "$ppd" >"$work/report" 2>&1
status=$?
cat "$work/report"
check "cupstestppd passes with no errors or warnings (status $status)" \
  bash -c "[[ $status == 0 ]] && ! grep -q -E 'FAIL|WARN' '$work/report'"

# The choices of option $1, one per line.
choices() { sed -n "s/^\*$1 \([^/:]*\)[/:].*/\1/p" "$ppd"; }
same() { [[ "$1" == "$2" ]] || { printf 'expected:\n%s\ngot:\n%s\n' "$1" "$2" >&2; return 1; }; }

check "the filter: CUPS raster to the printer's stream through rastertoqz" \
  grep -q -x '\*cupsFilter2: "application/vnd.cups-raster application/vnd.qzoutput 0 rastertoqz"' "$ppd"
check "the PDF prefilter before pdftopdf: qzorientpdf" \
  grep -q -x '\*cupsPreFilter: "application/pdf 0 qzorientpdf"' "$ppd"
modes="$(printf 'Auto\n%s' "$("$qzout" modes | sed -n 's/^\([a-z0-9]\+\) .*/\1/p')")"
check "PrintMode offers Auto and every mode of qzout modes, in its order" same "$modes" "$(choices PrintMode)"
check "ColorModel offers RGB and Gray" same $'RGB\nGray' "$(choices ColorModel)"
check "Resolution offers 300, 600 and 1200 dpi" same $'300dpi\n600dpi\n1200dpi' "$(choices Resolution)"
check "Dither offers diffusion and ordered" same $'diffusion\nordered' "$(choices Dither)"
check "BandHeight offers 16 and 8" same $'16\n8' "$(choices BandHeight)"
check "A4 and Letter are among the sizes" bash -c "grep -q '^\*PageSize A4/' '$ppd' && grep -q '^\*PageSize Letter/' '$ppd'"
check "every size's imageable area leaves 9 points (1/8 inch) on every side" bash -c "
  paste <(sed -n 's/^\*ImageableArea [^:]*: \"\(.*\)\"/\1/p' '$ppd') \
        <(sed -n 's/^\*PaperDimension [^:]*: \"\(.*\)\"/\1/p' '$ppd') |
  awk '{ if (\$1 != 9 || \$2 != 9 || \$5 - \$3 != 9 || \$6 - \$4 != 9) bad = 1 } END { exit bad }'"
check "the defaults: A4, 600 dpi, RGB, Auto, diffusion, 16" bash -c "
  grep -q '^\*DefaultPageSize: A4$' '$ppd' && grep -q '^\*DefaultResolution: 600dpi$' '$ppd' &&
  grep -q '^\*DefaultColorModel: RGB$' '$ppd' && grep -q '^\*DefaultPrintMode: Auto$' '$ppd' &&
  grep -q '^\*DefaultDither: diffusion$' '$ppd' && grep -q '^\*DefaultBandHeight: 16$' '$ppd'"
check "no copies made by the filters before: the filter repeats pages (cupsManualCopies False)" \
  grep -q '^\*cupsManualCopies: False$' "$ppd"

((failures == 0)) && echo "ppd test passed" || { echo "$failures checks failed" >&2; exit 1; }
