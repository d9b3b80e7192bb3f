#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# cups-filters' driverless makes a PPD from each printer of the shared
# server (from its Get-Printer-Attributes answer), and cupstestppd checks
# it: its ModelName and NickName come from the driver's make and model,
# its sizes, margins, resolutions and colour models from what the printer
# advertises, its default colour model from print-color-mode-default (RGB
# for the colour printer's auto: a CUPS queue whose PPD defaults to another
# model gives every job monochrome).
#
# One fault of cupstestppd's is the client's and passes here: for the
# sizes whose English name in CUPS's own catalogue ends in the inch mark
# U+2033 ("5 x 7″", "11 x 17″"), driverless writes that name as the
# default translation of an ISOLatin1 PPD, and cupstestppd refuses its
# 8-bit bytes. The printer cannot name them otherwise: driverless reads
# the printer's strings file only from printer-strings-uri, which PAPPL
# 1.3.1 leaves out of an answer to "all". Each such fault must name a
# choice whose text holds that mark; any other fault fails the test.
#
#   driverless_ppd_test.sh DIR WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ipp_server.sh"
(($# == 2)) || fail "usage: $0 DIR WORK"
for program in driverless cupstestppd; do
  command -v "$program" >/dev/null || {
    echo "skipped: no $program (cups-filters, cups-client)"
    exit 77
  }
done
server_load "$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
inch_mark=$'\u2033'
# The default ColorModel of each printer's PPD.
default_colour_model() {
  case "$1" in
    qz) echo RGB ;;
    qzmono) echo Gray ;;
  esac
}
client_fault='^ +\*\*FAIL\*\* +Default translation string for option (PageSize|PageRegion) choice ([^ ]+) contains 8-bit characters\.$'

for entry in "${server_printers[@]}"; do
  printer="${entry%%,*}"
  ppd="$work/$printer.ppd"
  timeout 60 driverless "$(printer_uri "$printer")" >"$ppd" 2>"$work/$printer.log" ||
    fail "driverless made no PPD of $printer: $(tail -n 5 "$work/$printer.log")"
  model="$(sed -n 's/^\*ModelName: "\(.*\)"$/\1/p' "$ppd")"
  [[ "$model" == "Qzoutput Inkjet "* ]] || fail "the PPD of $printer has the ModelName '$model'"
  colour_model="$(sed -n 's/^\*DefaultColorModel: *//p' "$ppd")"
  want="$(default_colour_model "$printer")"
  [[ -z "$want" || "$colour_model" == "$want" ]] ||
    fail "the PPD of $printer defaults to the ColorModel '$colour_model', not $want"
  echo "the driverless PPD of $printer: ModelName \"$model\", $(grep -m1 '^\*NickName' "$ppd"), DefaultColorModel $colour_model"
  verdict="$(cupstestppd "$ppd" 2>&1)"
  status=$?
  others=()
  client=()
  while IFS= read -r line; do
    [[ "$line" == *'**FAIL**'* || "$line" == *WARN* ]] || continue
    if [[ "$line" =~ $client_fault ]]; then
      option="${BASH_REMATCH[1]}" choice="${BASH_REMATCH[2]}"
      text="$(grep -m1 "^\*$option $choice/" "$ppd" | sed 's/^[^/]*\/\([^:]*\):.*/\1/')"
      if [[ "$text" == *"$inch_mark" ]]; then
        client+=("$option $choice \"$text\"")
        continue
      fi
    fi
    others+=("$line")
  done <<<"$verdict"
  ((${#others[@]} == 0)) || fail "cupstestppd finds faults in the driverless PPD of $printer:
$(printf '%s\n' "${others[@]}")"
  ((status == 0 || ${#client[@]} > 0)) || fail "cupstestppd fails the driverless PPD of $printer: $verdict"
  echo "cupstestppd passes the driverless PPD of $printer but for CUPS's inch-mark names: ${client[*]:-none}"
done
echo "driverless PPD test passed"
