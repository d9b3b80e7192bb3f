#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The packaged unit's confinement, as systemd rates it: the overall
# exposure of `systemd-analyze security --offline=yes` (which needs no
# running systemd) at most 2.5, and the settings the server relies on in
# place (its own user, notify with a watchdog, its state, spool and socket
# folders). Skipped (77) without systemd-analyze.
#
#   unit_exposure_test.sh UNIT
set -uo pipefail
(($# == 1)) || { echo "usage: $0 UNIT" >&2; exit 1; }
unit="$1" limit=2.5
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze (Debian systemd)"; exit 77; }
[[ -f "$unit" ]] || fail "no unit at $unit"
report="$(systemd-analyze security --offline=yes --no-pager "$unit" 2>&1)" || true
exposure="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")"
[[ -n "$exposure" ]] || fail "systemd-analyze gave no exposure level: $(tail -n 5 <<<"$report")"
awk -v got="$exposure" -v most="$limit" 'BEGIN { exit !(got <= most) }' ||
  fail "the unit's exposure is $exposure, above $limit; what counts most: $(grep '✗' <<<"$report" | sort -t' ' -k2 | tail -n 8)"
while read -r setting; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done <<'SETTINGS'
Type=notify
User=qzprinter
NoNewPrivileges=yes
ProtectSystem=strict
PrivateTmp=yes
UMask=0077
DevicePolicy=closed
StateDirectory=qzprinter
RuntimeDirectory=qzprinter
ReadWritePaths=/var/spool/qzprinter
SETTINGS
grep -qE '^WatchdogSec=[1-9]' "$unit" || fail "the unit sets no watchdog"
grep -q -- '--socket /run/qzprinter/qzprinter.sock' "$unit" || fail "the unit's server has no local socket"
echo "unit exposure test passed: $exposure (at most $limit)"
