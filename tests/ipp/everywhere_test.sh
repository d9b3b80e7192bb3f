#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# ipptool's IPP Everywhere suite (ipp-everywhere.test from cups-ipp-utils,
# with the IPP/1.1 and 2.0 suites it includes) against the shared server's
# standard printer, printing the photograph where the suites print a file.
#
# Three things stand in the suite's way, and only these may:
#   - the printer lacks overrides-supported (PAPPL 1.3 does not implement
#     page overrides: the attribute would promise what it does not do);
#   - PAPPL 1.3.1 answers a Print-Job held with job-hold-until without
#     job-state-reasons (the job itself is held and released as it should);
#   - the suite's print tests need pwg-raster-samples-*/, which Debian does
#     not ship; ipptool stops at the first of them.
# The suites run from a copy in WORK (unchanged), beside the documents
# ipp-1.1.test and ipp-2.0.test print by name, which Debian does not ship
# either: document-{a4,letter}.{pdf,ps} made here by Ghostscript from two
# pages of the real document, color.jpg the photograph and gray.jpg a page
# of the document in grey.
# Every other check must pass.
#
#   everywhere_test.sh DIR CACHE WORK
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ipp_server.sh"
(($# == 3)) || fail "usage: $0 DIR CACHE WORK"
test_begin "$1" "$2" "$3"
suites=/usr/share/cups/ipptool
[[ -f "$suites/ipp-everywhere.test" ]] || fail "$suites/ipp-everywhere.test is missing (Debian cups-ipp-utils)"
cp "$suites"/ipp-everywhere.test "$suites"/ipp-2.0.test "$suites"/ipp-1.1.test "$work/"
suite="$work/ipp-everywhere.test"
make_document() { # OUT DEVICE PAPER
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$2" -sPAPERSIZE="$3" -dFIXEDMEDIA -dPDFFitPage -dFirstPage=3 \
    -dLastPage=4 -sOutputFile="$work/$1" "$document" >/dev/null 2>&1 || fail "gs could not make $1"
}
make_document document-a4.pdf pdfwrite a4
make_document document-letter.pdf pdfwrite letter
make_document document-a4.ps ps2write a4
make_document document-letter.ps ps2write letter
cp "$photo" "$work/color.jpg"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeggray -r50 -dFirstPage=3 -dLastPage=3 -sOutputFile="$work/gray.jpg" \
  "$document" >/dev/null 2>&1 || fail "gs could not make gray.jpg"
# "test name: what it expected", as the checks below print them.
allowed=('PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes: EXPECTED: overrides-supported'
  'Print-Job with job-hold-until: EXPECTED: job-state-reasons')

# The suite expects printer-up-time above 0, which it is only from the
# server's first second on: wait for that state (bounded in tries).
for ((tries = 0; tries < 300; tries++)); do
  ipp qz printer-up-time.test -q && break
  sleep 0.1
done
ipp qz printer-up-time.test -q || fail "printer-up-time stayed 0"

ipptool -T 30 -t -I -V 2.0 -f "$photo" "$(printer_uri qz)" "$suite" >"$work/result.txt" 2>&1
passed="$(grep -c '\[PASS\]' "$work/result.txt")"
skipped="$(grep -c '\[SKIP\]' "$work/result.txt")"
failed="$(grep -c '\[FAIL\]' "$work/result.txt")"
echo "ipp-everywhere.test: $passed passed, $skipped skipped, $failed failed"
grep '\[SKIP\]' "$work/result.txt" | sed 's/^ */  skipped: /; s/ *\[SKIP\]//'

# Each failed test with what it expected and did not get.
found="$(awk '
  /\[FAIL\]/ { test = $0; sub(/^ */, "", test); sub(/ *\[FAIL\]/, "", test); infail = 1; next }
  /\[(PASS|SKIP)\]/ { infail = 0; next }
  infail && /^ *(EXPECTED|GOT|status-code = [a-z]+-error)/ { line = $0; sub(/^ */, "", line); print test ": " line }
  ' "$work/result.txt" | sort -u)"
unexpected="$(grep -vxF -f <(printf '%s\n' "${allowed[@]}") <<<"$found")"
[[ -z "$unexpected" ]] || fail "ipp-everywhere.test failed beyond what is allowed:
$unexpected"
[[ -z "$found" ]] || sed 's/^/  allowed failure: /' <<<"$found"

# A file the suite needs and Debian lacks: the only way the run may end early.
stop="$(grep -m1 '^ipptool: ' "$work/result.txt")"
if [[ -n "$stop" ]]; then
  missing="$(sed -n 's/.*(mapped to "\([^"]*\)").* cannot be read\./\1/p' <<<"$stop")"
  [[ -n "$missing" && ! -e "$missing" ]] || fail "ipptool stopped: $stop"
  echo "  stopped where the suite needs $missing, which Debian does not ship"
fi
((passed > 0)) || fail "no test passed"
# The suite does not wait for its jobs; the tests after it share the printer.
start="$(now_ms)"
while [[ -n "$(active_jobs qz)" ]]; do
  (($(now_ms) - start < 300000)) || fail "the suite's jobs did not end within 300 s: $(active_jobs qz | tr '\n' ' ')"
  sleep 0.2
done
server_alive || fail "the server no longer answers after the suite"
echo "everywhere test passed"
