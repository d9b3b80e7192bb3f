#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders each man page with every groff warning enabled, as man(1) shows
# it on an 80-column terminal too, and fails on any warning.
#
#   tests/man/check_rendering.sh PAGE...
set -euo pipefail

status=0
for page in "$@"; do
  warnings="$(groff -ww -z -t -man -Tutf8 "$page" 2>&1 >/dev/null)"
  if [[ -z "$warnings" ]] && command -v man >/dev/null; then
    warnings="$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)"
  fi
  if [[ -n "$warnings" ]]; then
    echo "check_rendering: $page: groff warns:" >&2
    echo "$warnings" >&2
    status=1
  else
    echo "check_rendering: $page renders without warnings"
  fi
done
exit "$status"
