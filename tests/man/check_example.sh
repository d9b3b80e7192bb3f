#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The first example under EXAMPLES in qzoutput(3) is the C host that the
# install test builds and runs; this checks that the page shows it as it is.
#
#   tests/man/check_example.sh MAN_PAGE HOST_SOURCE
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 MAN_PAGE HOST_SOURCE" >&2
  exit 2
fi
page="$1"
source="$2"

# roff escapes of the example: \- for a minus, \(aq for an apostrophe, \&
# before a leading dot, \e for a backslash (last, since it makes the others).
shown="$(awk '
    /^\.SH / { in_examples = ($2 == "EXAMPLES"); next }
    in_examples && /^\.EX/ { if (done) exit; inside = 1; next }
    in_examples && /^\.EE/ { if (inside) { done = 1; exit } }
    inside { print }
  ' "$page" | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/^\\&//' -e 's/\\e/\\/g')"

if [[ "$shown" != "$(cat "$source")" ]]; then
  echo "check_example: the first example of $page differs from $source:" >&2
  diff <(echo "$shown") "$source" >&2 || true
  echo "check_example: paste this between .EX and .EE in $page:" >&2
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/'/\\\\(aq/g" -e 's/^\([.]\)/\\\&\1/' "$source" >&2
  exit 1
fi
echo "check_example: $page shows $source as it is ($(wc -l <"$source") lines)"
