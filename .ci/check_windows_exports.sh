#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the export table of the cross-built Windows DLL: exactly the ten
# entry points, each by name with its ordinal, no forwarders, and the three
# version texts in the binary.
#
#   .ci/check_windows_exports.sh [path/to/qzoutput.dll]
#
# OBJDUMP may name another objdump for PE files.
set -euo pipefail

dll="${1:-build-mingw/bin/qzoutput.dll}"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"

# ordinal name, in ordinal order.
expected="1 OutputOpen
2 OutputClose
3 OutputInit
4 OutputInitPart
5 OutputProduce
6 OutputComplete
7 OutputFlush
8 OutputFormFeed
9 OutputInitTwo
10 OutputProduceTwo"

version_texts=(
  "VORTANIX_QZOUTPUT_1,00,01,003"
  "VORTANIX_QZVS_1,31,01,001"
  "VORTANIX_QZPARM_2,70,01,010"
)

fail() {
  echo "check_windows_exports: FAILED: $*" >&2
  exit 1
}

[[ -f "$dll" ]] || fail "$dll does not exist"
headers="$("$objdump" -p "$dll")" || fail "$objdump -p $dll failed"

# objdump prints the export directory as:
#   Ordinal Base            1
#   Export Address Table -- Ordinal Base 1
#     [   0] +base[   1] 16c0 Export RVA
#   [Ordinal/Name Pointer] Table
#     [   1] OutputClose
# where the bracketed number of the name table is the unbiased index into
# the address table; the ordinal is that index plus the ordinal base. (Some
# versions print the biased ordinal as "+base[ n]" in the name table too;
# then that is taken.)
exports="$(awk '
  /^Ordinal Base[ \t]/ { base = $NF }
  /^Export Address Table -- / { section = "eat"; next }
  /^\[Ordinal\/Name Pointer\] Table/ { section = "names"; next }
  /^[ \t]*$/ { section = "" ; next }
  section == "eat" && /Forwarder RVA/ { print "FORWARDER " $0 }
  section == "names" {
    line = $0
    if (match(line, /\+base\[ *[0-9]+\]/)) {
      biased = substr(line, RSTART, RLENGTH); gsub(/[^0-9]/, "", biased)
      ordinal = biased + 0
    } else if (match(line, /\[ *[0-9]+\]/)) {
      index_text = substr(line, RSTART, RLENGTH); gsub(/[^0-9]/, "", index_text)
      ordinal = index_text + base
    } else {
      print "UNREADABLE " line; next
    }
    print ordinal, $NF
  }
' <<<"$headers" | sort -n)"

if grep -q '^FORWARDER\|^UNREADABLE' <<<"$exports"; then
  fail "unexpected lines in the export table:
$(grep '^FORWARDER\|^UNREADABLE' <<<"$exports")"
fi
if [[ "$exports" != "$expected" ]]; then
  fail "the export table of $dll differs from the ten entry points with their ordinals.
expected:
$expected
found:
${exports:-(no exports)}"
fi

address_entries="$(awk '/^Number in:/ { getline; print $NF; exit }' <<<"$headers")"
[[ "$((16#${address_entries:-0}))" -eq 10 ]] ||
  fail "the export address table holds 0x${address_entries:-0} entries, not 10"

for text in "${version_texts[@]}"; do
  LC_ALL=C grep -aqF "$text" "$dll" || fail "the version text \"$text\" is not in $dll"
done

echo "check_windows_exports: $dll exports the ten entry points with ordinals 1 to 10; version texts present"
